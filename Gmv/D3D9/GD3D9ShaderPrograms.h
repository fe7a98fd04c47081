// The renderer's programs: four vertex declarations, five vertex shaders
// (in two sets, by the colour type the device reads) and the pixel programs,
// chosen by index.
//
// Vertex constants: c0-c1 the first two rows of the combined matrix, c2-c3
// (0, 0, 1, 0) and (0, 0, 0, 1), c4-c5 and c6-c7 two texture-coordinate
// generators. Pixel constants: c0 the solid colour, c2 the colour-transform
// multipliers, c3 its add terms / 255; samplers s0 and s1.
//
// Pixel slots (whiten(c) = lerp(1, c, c.a), transform(c) = c * c2 + c3):
//   1 solid c0                       8 transform(colour)
//   2 transform(tex0)                9 lerp(colour, tex0, factor.b), transformed, alpha * factor.a
//   3 whiten(transform(tex0))       10 transform(lerp(tex1, tex0, factor.b))
//   4 transform(colour), alpha * the coverage of an alpha texture
//   5 transform(tex0)            11-14 whiten(7-10)
//   6 whiten(transform(tex0))       15 no program
//   7 transform(colour), alpha * factor.a
//   16-29: slot n - 15 with its colour premultiplied by its alpha.
// An alpha texture's coverage is tex0.r * tex0.a: the byte sits in red for
// L8 images loaded from memory and in alpha for the A8L8 and A4R4G4B4
// stand-ins filled by updates, and the other channel is 1 in each case.
//
// Each slot that transforms its colour also has a plain form, the same
// program with transform(c) = c, for draws under the identity transform: a
// software rasteriser pays for the transform's two constants at every pixel.
#pragma once

#include "Platform/D3D9/D3D9Types.h"

namespace GD3D9Programs
{
enum { DeclarationCount = 5, VertexShaderCount = 6, PixelSlotCount = 30, PremultipliedOffset = 15 };

// Element list of declaration 1-4 (ends with D3DDECL_END); colours are
// UBYTE4N or D3DCOLOR elements.
const qv::d3d9::D3DVERTEXELEMENT9* Declaration(int index, bool ubyte4nColors);
// GLSL text of vertex shader 1-5 of a set; null for index 0.
const char* VertexShaderText(int index, bool ubyte4nColors);
// GLSL text of pixel slot 1-14 or 16-29; null for 0 and 15.
const char* PixelShaderText(int slot);
// GLSL text of a slot's plain form; null for the slots without a transform
// (0, 1, 15 and 16).
const char* PlainPixelShaderText(int slot);
}  // namespace GD3D9Programs
