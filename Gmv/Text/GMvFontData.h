// GMvFontData: a font read from the SWF tags DefineFont (10), DefineFont2
// (48) or DefineFont3 (75), completed by DefineFontInfo (13) or
// DefineFontInfo2 (62): glyph outlines, the code table (code -> glyph
// index), the layout (metrics, advances, glyph bounds) and kerning pairs, all
// answered in 1024 glyph units per em.
//
// Malformed tags (glyph counts that disagree with the offset table, offsets
// past the tag, code, layout or kerning tables cut by the tag's end) are
// read as far as they are consistent; what is dropped is logged as an error.
// Nothing is read past the tag.
#pragma once

#include <memory>

#include "Gmv/Kernel/GArray.h"
#include "Gmv/Kernel/GHash.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Loader/GMvFontResource.h"

class GMvLoadProcess;
class GMvPathAllocator;
class GMvStream;
struct GMvTagInfo;
class GMvFontResource;

class GMvFontData : public GMvFont
{
public:
    struct AdvanceEntry
    {
        float Advance;   // glyph units
        SInt16 Left, Top;
        UInt16 Width, Height;  // 1/20 glyph unit
    };
    struct KerningPair
    {
        UInt16 Char1, Char2;
        bool operator==(const KerningPair& o) const { return Char1 == o.Char1 && Char2 == o.Char2; }
    };

    // An empty font (the tag reader fills it).
    GMvFontData();
    // A named font without glyphs, with FF_HasLayout.
    GMvFontData(const char* name, UInt32 flags);
    ~GMvFontData() override;

    // ---- readers (the font id is read already)
    void Read(GMvLoadProcess* p, const GMvTagInfo& info);
    void ReadFontInfo(GMvStream* in, int tagType);

    // ---- GMvFont
    GMvTextureGlyphData* GetTextureGlyphData() const override { return pTextureGlyphData; }
    void SetTextureGlyphData(GMvTextureGlyphData* data) override;
    int GetGlyphIndex(UInt16 code) const override;
    bool IsHintedVectorGlyph(int, unsigned) const override { return false; }
    bool IsHintedRasterGlyph(int, unsigned) const override { return false; }
    GMvShapeBase* GetGlyphShape(int glyphIndex, unsigned glyphSize) override;
    const GMvGlyphRaster* GetGlyphRaster(int, unsigned) override { return nullptr; }
    float GetAdvance(int glyphIndex) const override;
    float GetKerningAdjustment(unsigned lastCode, unsigned thisCode) const override;
    float GetGlyphWidth(int glyphIndex) const override;
    float GetGlyphHeight(int glyphIndex) const override;
    GRectF& GetGlyphBounds(int glyphIndex, GRectF* bounds) const override;
    unsigned GetGlyphShapeCount() const override { return GlyphCount; }
    // The name, or "" for a font without one.
    const char* GetName() const override { return Name.ToCStr(); }
    bool HasVectorOrRasterGlyphs() const override { return !CodeTable.IsEmpty(); }
    GString GetCharRanges() const override;

    // ---- building (tests and font makers)
    void SetName(const char* name);
    void SetGlyphCount(unsigned n);
    // Glyph i's outline (the font takes a reference).
    void SetGlyphShape(unsigned i, GMvShapeBase* shape);
    void AddCode(UInt16 code, UInt16 glyphIndex) { CodeTable.Set(code, glyphIndex); }
    void SetMetrics(float ascent, float descent, float leading) { Ascent = ascent; Descent = descent; Leading = leading; }
    void SetAdvanceTable(const garray<AdvanceEntry>& table) { AdvanceTable = table; }
    void AddKerningPair(UInt16 c1, UInt16 c2, float adjustment) { KerningPairs.Set(KerningPair{c1, c2}, adjustment); }

private:
    struct CodeHash { UInt32 operator()(UInt16 c) const { return c; } };
    struct KerningHash
    {
        UInt32 operator()(const KerningPair& p) const
        {
            const UByte bytes[4] = {(UByte)p.Char1, (UByte)(p.Char1 >> 8), (UByte)p.Char2, (UByte)(p.Char2 >> 8)};
            UInt32 h = 5381;
            for (int i = 3; i >= 0; --i)
                h = h * 65599u + bytes[i];
            return h;
        }
    };

    void ReadDefineFont(GMvLoadProcess* p, const GMvTagInfo& info);
    void ReadDefineFont2(GMvLoadProcess* p, const GMvTagInfo& info);
    bool ReadCodeTable(GMvStream* in, const GMvTagInfo* tagForLog);
    void ReadFlags(UInt32 shiftJis, UInt32 ansi, UInt32 italic, UInt32 bold, UInt32 wideCodes);

    // Reads glyph i's shape record of length bytes at the stream position;
    // with layout, its bounds go to the glyph's advance entry.
    void ReadGlyphShape(GMvLoadProcess* p, int shapeTagType, unsigned i, UInt32 length, bool layout);

    GString Name;
    GPtr<GMvTextureGlyphData> pTextureGlyphData;
    unsigned GlyphCount = 0;
    // The glyph outlines (a slot may be null) and the memory of their records.
    garray<GPtr<GMvShapeBase>> Glyphs;
    std::unique_ptr<GMvPathAllocator> pOutlineMemory;
    GHash<UInt16, UInt16, CodeHash> CodeTable;
    garray<AdvanceEntry> AdvanceTable;
    GHash<KerningPair, float, KerningHash> KerningPairs;
};
