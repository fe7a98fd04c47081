// GMvFont: every font text can be drawn with, whatever its source (SWF font
// tags, compacted fonts, fonts a host supplies). It answers glyph questions
// in one glyph space of 1024 units per em: glyph index of a character code,
// outline, advance, kerning, bounds. Fonts are built once and then only read;
// their reference counts are interlocked (movie data, font resources, font
// handles and caches share them across threads).
//
// The loader keeps fonts by id and binds them into font resources; the text
// library reads them from their tags and lays text out with them.
#pragma once

#include "Gmv/Kernel/GRect.h"
#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Kernel/GString.h"

class GMvShapeBase;
class GMvTextureGlyphData;

// An 8-bit coverage image of one glyph at one pixel size.
struct GMvGlyphRaster
{
    const UByte* pData;  // Height rows of Width bytes
    UInt32 Width, Height;
    SInt32 OriginX, OriginY;  // of the glyph origin, relative to the image's top-left
};

class GMvFont : public GRefCountBase<GMvFont>
{
public:
    enum FontFlags : UInt32
    {
        FF_Italic = 0x1,
        FF_Bold = 0x2,
        FF_Device = 0x10,
        FF_HintedGlyphs = 0x20,  // outlines hinted at given sizes (IsHintedVectorGlyph)
        FF_NotResolved = 0x40,
        FF_CodePage_Mask = 0x300,
        FF_CodePage_Unicode = 0,
        FF_CodePage_Ansi = 0x100,
        FF_CodePage_ShiftJis = 0x200,
        FF_GlyphShapesStripped = 0x1000,
        FF_HasLayout = 0x2000,
        FF_WideCodes = 0x8000,
        FF_Style_Mask = 0x3,
        FF_StyleMask = 0x313,  // matched by style: italic, bold, device, code page
    };
    enum : int { GlyphUnitsPerEm = 1024 };

    explicit GMvFont(UInt32 flags = 0) : Flags(flags) { SetRefCountMode(1); }
    ~GMvFont() override {}

    virtual GMvTextureGlyphData* GetTextureGlyphData() const = 0;
    virtual void SetTextureGlyphData(GMvTextureGlyphData*) {}
    // -1 when the font has no glyph for the code.
    virtual int GetGlyphIndex(UInt16 code) const = 0;
    virtual bool IsHintedVectorGlyph(int glyphIndex, unsigned glyphSize) const = 0;
    virtual bool IsHintedRasterGlyph(int glyphIndex, unsigned glyphSize) const = 0;
    // The outline with one reference for the caller, or null.
    virtual GMvShapeBase* GetGlyphShape(int glyphIndex, unsigned glyphSize) = 0;
    // A bitmap of the glyph at a pixel size, or null when the font has none.
    virtual const GMvGlyphRaster* GetGlyphRaster(int glyphIndex, unsigned glyphSize) = 0;
    virtual float GetAdvance(int glyphIndex) const = 0;
    virtual float GetKerningAdjustment(unsigned lastCode, unsigned thisCode) const = 0;
    virtual float GetGlyphWidth(int glyphIndex) const = 0;
    virtual float GetGlyphHeight(int glyphIndex) const = 0;
    // Glyph space bounds (y down: a glyph above the baseline has a negative Top).
    virtual GRectF& GetGlyphBounds(int glyphIndex, GRectF* bounds) const = 0;
    virtual unsigned GetGlyphShapeCount() const { return 0; }
    virtual const char* GetName() const = 0;
    virtual bool HasVectorOrRasterGlyphs() const { return true; }
    // "0x20-0x7e, 0xa0" of the codes present; empty by default.
    virtual GString GetCharRanges() const { return GString(); }

    UInt32 GetFontFlags() const { return Flags; }
    void SetFontFlags(UInt32 f) { Flags = f; }
    bool IsBold() const { return (Flags & FF_Bold) != 0; }
    bool IsItalic() const { return (Flags & FF_Italic) != 0; }
    bool HasLayout() const { return (Flags & FF_HasLayout) != 0; }
    bool AreWideCodes() const { return (Flags & FF_WideCodes) != 0; }
    float GetAscent() const { return Ascent; }
    float GetDescent() const { return Descent; }
    float GetLeading() const { return Leading; }
    // Same name ignoring case and the same bold and italic.
    bool MatchFont(const char* name, UInt32 matchFlags) const;

protected:
    float Ascent = 0, Descent = 0, Leading = 0;
    UInt32 Flags;
};
