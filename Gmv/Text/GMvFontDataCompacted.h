// Fonts kept in the compact font format: GMvFontDataCompactedSwf compacts a
// DefineFont2/DefineFont3 tag while loading (when the loader has compactor
// parameters); GMvFontDataCompactedGmv reads DefineCompactedFont (1005),
// whose body is a compact font already. Codes and kerning pairs are binary
// searches over the block and outlines are decoded on request; every length
// is scaled from the block's nominal size to 1024 units per em.
//
// A block whose nominal size is 0 is broken data: the font keeps its name
// and default metrics and has no glyphs.
#pragma once

#include "Gmv/Kernel/GPodVector.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Text/GMvCompactedFont.h"
#include "Gmv/Text/GMvFontCompactor.h"

class GMvLoadProcess;
struct GMvTagInfo;

// The GMvFont answers of both kinds, over a compacted font reader.
class GMvCompactedFontBase : public GMvFont
{
public:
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
    const char* GetName() const override { return Font.GetName(); }
    GString GetCharRanges() const override { return Font.GetCharRanges(); }

    const GMvCompactedFont& GetCompactedFont() const { return Font; }

protected:
    bool IsUsable() const { return Font.GetNominalSize() != 0; }
    float Scale() const { return 1024.0f / (float)Font.GetNominalSize(); }
    bool ValidIndex(int i) const { return IsUsable() && i >= 0 && (UInt32)i < Font.GetNumGlyphs(); }

    GMvCompactedFont Font;
    GPtr<GMvTextureGlyphData> pTextureGlyphData;
};

class GMvFontDataCompactedSwf : public GMvCompactedFontBase
{
public:
    void Read(GMvLoadProcess* p, const GMvTagInfo& info);
    unsigned GetGlyphShapeCount() const override { return TagGlyphCount; }
    bool HasVectorOrRasterGlyphs() const override { return TagGlyphCount != 0; }

private:
    GMvCompactFontData Data;
    unsigned TagGlyphCount = 0;
};

class GMvFontDataCompactedGmv : public GMvCompactedFontBase
{
public:
    void Read(GMvLoadProcess* p, const GMvTagInfo& info);
    unsigned GetGlyphShapeCount() const override { return Font.GetNumGlyphs(); }
    bool HasVectorOrRasterGlyphs() const override { return Font.GetNumGlyphs() != 0; }

private:
    GPodVector<UByte> Data;
};
