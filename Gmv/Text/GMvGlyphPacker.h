// The glyph packer: when a host asks for it (font packing parameters on the
// loader's binding states), the glyphs of the fonts a movie binds are
// rasterised once into 8-bit alpha textures at a nominal size, packed with
// the rectangle packer, and the fonts get texture glyph records pointing into
// them, so that text is drawn from those textures instead of the dynamic
// glyph cache. Equal outlines of one font share their place. Fonts that
// already have texture glyphs (from the file, or packed before) are left as
// they are.
//
// The textures of one movie are bounded (GMvGlyphTextureLimits): a font of
// thousands of large glyphs took gigabytes. Glyphs past the bound get no
// texture glyph, with a warning in the movie's log, and are drawn through the
// glyph cache like those of fonts not packed.
#pragma once

#include "Gmv/Kernel/GTypes.h"

class GMvFontResource;
class GMvImageCreator;
class GMvLoadStates;
class GMvState;

struct GMvGlyphTextureLimits
{
    // At most this many textures, and this many bytes of them together.
    static constexpr unsigned MaxTextures = 256;
    static constexpr UInt64 MaxBytes = 64ull << 20;
};

// packParams: a GMvFontPackParams (anything else gives the defaults);
// textureIdGen: the id of the next glyph texture, advanced per texture.
void GMv_GenerateFontBitmaps(GMvState* packParams, GMvFontResource* const* fonts, UPInt count,
                             GMvImageCreator* creator, GMvLoadStates* ls, UInt32* textureIdGen);
