// Static text: the glyph runs of DefineText (11) and DefineText2 (33) as the
// authoring tool laid them out, with fonts, colours, positions and heights
// fixed in the file. The definition is read once; every placement makes a
// static text character that draws the runs as lines (runtime).
#pragma once

#include "Gmv/Kernel/GArray.h"
#include "Gmv/Kernel/GColor.h"
#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GRect.h"
#include "Gmv/Loader/GMvCharacterDef.h"

class GMvLoadProcess;

// One glyph run with the style in force when it was read.
struct GMvStaticTextRecord : public GNewOverrideBase
{
    struct Glyph
    {
        SInt32 GlyphIndex;
        float Advance;  // twips
    };
    garray<Glyph> Glyphs;
    GMvResourceHandle Font;   // by pointer or by binding index
    GColor Color = GColor(0u);
    float OffsetX = 0;        // twips, glyph space: x of the first glyph's origin
    float OffsetY = 0;        // baseline
    float TextHeight = 0;     // twips
    UInt16 FontId = 0;
};

class GMvStaticTextCharacterDef : public GMvCharacterDef
{
public:
    enum FlagBits : UByte { Flag_AAForReadability = 0x1, Flag_ImportChecked = 0x2 };

    GMvStaticTextCharacterDef() = default;
    ~GMvStaticTextCharacterDef() override;

    unsigned GetResourceTypeCode() const override { return RT_TextDef; }

    // Reads the body after the id; tagType 11 or 33.
    void ReadTextRecords(GMvLoadProcess* p, int tagType);

    // Bounds inclusive.
    bool DefPointTestLocal(float x, float y) const
    {
        return x >= TextRect.Left && x <= TextRect.Right && y >= TextRect.Top && y <= TextRect.Bottom;
    }
    const GRectF& GetBounds() const { return TextRect; }

    GRectF TextRect;
    GMatrix2D Matrix;
    garray<GMvStaticTextRecord*> TextRecords;  // owned
    UByte Flags = 0;
};
