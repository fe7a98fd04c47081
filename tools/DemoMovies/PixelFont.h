#pragma once
// A small pixel font for the demo's movies: capitals, digits and common
// punctuation drawn on a 5 x 7 grid, each glyph's lit cells traced into
// outline contours (lower-case letters share the capitals' shapes). Units
// are SWF font units: 1024 to the em, 100 to a cell, baseline at y 0.
#include "tools/SwfWriter/SwfFontTags.h"

#include <string>

namespace qv::demomovies {

// The font, named `name`, as DefineFont2 takes it (codes ascending).
qv::swf::FontDesc pixelFont(const std::string& name);

// The outline of a grid of rows ('#' lit, anything else dark), the first
// row on top, the last resting on the baseline; cells `cell` units wide.
qv::swf::GlyphOutline traceCells(const std::vector<std::string>& rows, int cell);

// Advance of one glyph of pixelFont, in font units.
constexpr int kPixelFontAdvance = 600;

}  // namespace qv::demomovies
