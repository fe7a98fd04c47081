// Text fixtures of the player tests: a font whose one glyph ('a') is a box
// standing on the baseline, so ink below the baseline is never a glyph's,
// and a text field in it, as SWF writer tags.
#pragma once

#include "tools/SwfWriter/SwfFontTags.h"

namespace qvtest {

// Glyph 'a': a box 500 units wide and 700 high on the baseline; the advance
// in units of the 1024 em square.
inline qv::swf::FontDesc BoxGlyphFont(const char* name, uint16_t advance = 560)
{
    qv::swf::FontDesc font;
    font.name = name;
    font.glyphs.resize(1);
    font.glyphs[0].Box(0, -700, 500, 0);
    font.codes = {'a'};
    font.advances = {advance};
    font.ascent = 800;
    font.descent = 200;
    return font;
}

// A field in font 1 over the rectangle (twips), read-only unless editable.
inline qv::swf::tags::EditTextDesc BoxGlyphField(const qv::swf::Rect& bounds, bool editable)
{
    qv::swf::tags::EditTextDesc field;
    field.bounds = bounds;
    field.hasFont = true;
    field.fontId = 1;
    field.readOnly = !editable;
    return field;
}

}  // namespace qvtest
