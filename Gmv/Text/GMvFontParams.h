// Font settings a host installs on the loader's binding states: how fonts
// are packed into glyph textures at bind time (state 16) and how font tags
// are compacted at load time (state 30). Neither is installed by default.
#pragma once

#include "Gmv/Kernel/GMvState.h"

class GMvFontPackParams : public GMvState
{
public:
    GMvFontPackParams() : GMvState(State_FontPackParams) {}

    UInt32 NominalSize = 48;       // pixels for 1536 glyph units (1.5 em)
    UInt32 PadPixels = 3;
    UInt32 TextureWidth = 1024;
    UInt32 TextureHeight = 1024;
    bool SeparateTextures = false; // a font's glyphs never share a texture with another font's
    UInt32 GlyphCountLimit = 0;    // 0: none; fonts with more glyph slots are not packed
};

class GMvFontCompactorParams : public GMvState
{
public:
    GMvFontCompactorParams(UInt32 nominalSize = 256, bool mergeContours = true)
        : GMvState(State_FontCompactorParams), NominalSize(nominalSize), MergeContours(mergeContours) {}

    UInt32 NominalSize;   // units per em of the compacted outlines
    bool MergeContours;   // identical contours and glyphs are stored once
};
