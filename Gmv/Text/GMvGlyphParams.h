// Glyph drawing parameters: the filter of one layer (text or shadow) and the
// 32-byte record a line buffer is displayed with, compared byte for byte
// between displays.
#pragma once

#include "Gmv/Kernel/GTypes.h"

#include <cstring>

struct GMvGlyphFilterParams
{
    enum FlagBits : UByte
    {
        Flag_ExactSize = 0x01,  // snapping: glyphs at their exact pixel size
        Flag_FitToPixels = 0x02,
        Flag_Stretch = 0x04,    // three samples a pixel horizontally
        Flag_Knockout = 0x20,
        Flag_HideObject = 0x40, // shadow only: the text itself is not drawn
        Flag_FineBlur = 0x80,
    };
    UByte Flags = 0;
    UByte BlurX = 0;         // sixteenths of a pixel
    UByte BlurY = 0;
    UByte BlurStrength = 16; // sixteenths (16 = 1.0)
    SByte Outline = 0;       // eighths of a pixel
    UByte Reserved[3] = {0, 0, 0};

    bool HasBlurOrOutline() const { return BlurX || BlurY || Outline; }
};

struct GMvGlyphDisplayParams
{
    GMvGlyphFilterParams Text;
    GMvGlyphFilterParams Shadow;
    UInt32 ShadowColor = 0;  // 0xAARRGGBB; 0: no shadow
    float ShadowOffsetX = 0; // twips
    float ShadowOffsetY = 0;
    UInt32 Reserved = 0;

    GMvGlyphDisplayParams() { Text.Flags = GMvGlyphFilterParams::Flag_FineBlur; Shadow.BlurStrength = 16; }
    bool operator==(const GMvGlyphDisplayParams& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
    bool operator!=(const GMvGlyphDisplayParams& o) const { return !(*this == o); }
    void SetFlagBoth(UByte bit) { Text.Flags |= bit; Shadow.Flags |= bit; }
};
static_assert(sizeof(GMvGlyphDisplayParams) == 32, "glyph parameters are compared as 32 bytes");
