/*
 * Generates the GLSL text of the renderer's vertex and pixel programs and hands it out, together
 * with fixed D3D9 vertex declarations, by index. The vertex texts come in two sets that differ
 * only in which colour inputs get a .bgra swizzle. Each pixel slot's text is a shared prologue, a
 * body chosen by PixelBody, and optional whitening and premultiplying steps. All texts are built
 * once into a function-local static Texts on the first request, and out-of-range or unused indices
 * return null.
 */
#include "Gmv/D3D9/GD3D9ShaderPrograms.h"

#include <string>

using namespace qv::d3d9;

namespace
{

// Indexed [colour type][declaration], and entry 0 is an empty list. Declarations 1-4 have strides
// of 4, 20, 8 and 12 bytes: position only; float position, texcoord and colour; position and one
// colour; position and two colours.
const D3DVERTEXELEMENT9 kDeclarations[2][GD3D9Programs::DeclarationCount][4] = {
    // D3DCOLOR colours
    {{D3DDECL_END},
     {{0, 0, D3DDECLTYPE_SHORT2, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END},
     {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
      {0, 8, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
      {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
      D3DDECL_END},
     {{0, 0, D3DDECLTYPE_SHORT2, 0, D3DDECLUSAGE_POSITION, 0},
      {0, 4, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
      D3DDECL_END},
     {{0, 0, D3DDECLTYPE_SHORT2, 0, D3DDECLUSAGE_POSITION, 0},
      {0, 4, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
      {0, 8, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 1},
      D3DDECL_END}},
    // UBYTE4N colours
    {{D3DDECL_END},
     {{0, 0, D3DDECLTYPE_SHORT2, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END},
     {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
      {0, 8, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
      {0, 16, D3DDECLTYPE_UBYTE4N, 0, D3DDECLUSAGE_COLOR, 0},
      D3DDECL_END},
     {{0, 0, D3DDECLTYPE_SHORT2, 0, D3DDECLUSAGE_POSITION, 0},
      {0, 4, D3DDECLTYPE_UBYTE4N, 0, D3DDECLUSAGE_COLOR, 0},
      D3DDECL_END},
     {{0, 0, D3DDECLTYPE_SHORT2, 0, D3DDECLUSAGE_POSITION, 0},
      {0, 4, D3DDECLTYPE_UBYTE4N, 0, D3DDECLUSAGE_COLOR, 0},
      {0, 8, D3DDECLTYPE_UBYTE4N, 0, D3DDECLUSAGE_COLOR, 1},
      D3DDECL_END}},
};

// Bitmap colours are 0xAARRGGBB words and mesh colours the bytes red,
// green, blue, alpha; each set swizzles whichever of them its colour type
// delivers in the wrong order, so that the pixel stage sees (r, g, b, a).
std::string VertexShader(int index, bool ubyte4n)
{
    const bool bitmapSwizzle = ubyte4n;   // UBYTE4N reads a word's bytes b, g, r, a
    const bool meshSwizzle = !ubyte4n;    // D3DCOLOR reads bytes r, g, b, a as b, g, r, a
    std::string s = "#version 120\n"
                    "uniform vec4 vc[8];\n"
                    "attribute vec4 a_position;\n";
    if (index == 2)
        s += "attribute vec2 a_texcoord0;\n";
    if (index >= 2)
        s += "attribute vec4 a_color0;\n";
    if (index >= 4)
        s += "attribute vec4 a_color1;\n";
    s += "varying vec2 v_texcoord0;\n";
    if (index == 5)
        s += "varying vec2 v_texcoord1;\n";
    if (index >= 2)
        s += "varying vec4 v_color0;\n";
    if (index >= 4)
        s += "varying vec4 v_color1;\n";
    // A SHORT2 or FLOAT2 position reaches the shader as (x, y, 0, 1). Dotting it with c0 and c1,
    // which UploadMatrices fills as (m00, m01, 0, m02) and (m10, m11, 0, m12), therefore yields
    // the transformed x and y.
    s += "void main()\n{\n"
         "    gl_Position = vec4(dot(a_position, vc[0]), dot(a_position, vc[1]), a_position.z, a_position.w);\n";
    // Only shader 2 reads its colour by the bitmap rule. With D3DCOLOR colours, index 2 takes no
    // swizzle while indices 3-5 take .bgra; with UBYTE4N it is the other way round.
    const char* colorSwizzle = (index == 2 ? bitmapSwizzle : meshSwizzle) ? ".bgra" : "";
    // Indices other than 2 have no texcoord attribute and generate texcoord 0 from the position
    // with c4-c5; index 5 also generates texcoord 1 with c6-c7.
    if (index == 2)
        s += "    v_texcoord0 = a_texcoord0;\n";
    else
        s += "    v_texcoord0 = vec2(dot(a_position, vc[4]), dot(a_position, vc[5]));\n";
    if (index == 5)
        s += "    v_texcoord1 = vec2(dot(a_position, vc[6]), dot(a_position, vc[7]));\n";
    if (index >= 2)
        s += std::string("    v_color0 = a_color0") + colorSwizzle + ";\n";
    if (index >= 4)
        s += std::string("    v_color1 = a_color1") + colorSwizzle + ";\n";
    s += "}\n";
    return s;
}

// The body of slots 1-14, computing c.
const char* PixelBody(int slot)
{
    // Slots 11-14 reuse the bodies of 7-10, and PixelShader appends their whitening. Other slots
    // give null, which is never requested because Texts skips 0 and 15.
    switch (slot) {
    case 1: return "    vec4 c = pc[0];\n";
    case 2:
    case 5: return "    vec4 c = transform(texture2D(s0, v_texcoord0));\n";
    case 3:
    case 6: return "    vec4 c = whiten(transform(texture2D(s0, v_texcoord0)));\n";
    case 4:
        // Coverage is red times alpha in this slot and in its premultiplied
        // form: an alpha texture holds it in the colour channels (L8, and
        // images loaded into A8L8) or in alpha (glyph updates written into
        // A8L8 or A4R4G4B4), the other channel being full.
        return "    vec4 t = texture2D(s0, v_texcoord0);\n"
               "    vec4 c = transform(v_color0);\n"
               "    c.a *= t.r * t.a;\n";
    case 7:
    case 11:
        return "    vec4 c = transform(v_color0);\n"
               "    c.a *= v_color1.a;\n";
    case 8:
    case 12: return "    vec4 c = transform(v_color0);\n";
    case 9:
    case 13:
        return "    vec4 c = transform(mix(v_color0, texture2D(s0, v_texcoord0), v_color1.b));\n"
               "    c.a *= v_color1.a;\n";
    case 10:
    case 14:
        return "    vec4 c = transform(mix(texture2D(s1, v_texcoord1), texture2D(s0, v_texcoord0), v_color1.b));\n";
    }
    return nullptr;
}

std::string PixelShader(int slot)
{
    // Slots above 15 map back to base n - 15. Example: slot 26 becomes base 11, so it gets slot
    // 7's body, then whiten(c), then c.rgb *= c.a.
    const bool premultiplied = slot > GD3D9Programs::PremultipliedOffset;
    const int base = premultiplied ? slot - GD3D9Programs::PremultipliedOffset : slot;
    const bool whitened = base >= 11 && base <= 14;
    // Every slot shares this prologue, so each program declares both samplers and all four
    // varyings whether or not its body reads them.
    std::string s = "#version 120\n"
                    "uniform vec4 pc[4];\n"
                    "uniform sampler2D s0;\n"
                    "uniform sampler2D s1;\n"
                    "varying vec2 v_texcoord0;\n"
                    "varying vec2 v_texcoord1;\n"
                    "varying vec4 v_color0;\n"
                    "varying vec4 v_color1;\n"
                    "vec4 transform(vec4 c) { return c * pc[2] + pc[3]; }\n"
                    "vec4 whiten(vec4 c) { return mix(vec4(1.0), c, c.a); }\n"
                    "void main()\n{\n";
    s += PixelBody(base);
    if (whitened)
        s += "    c = whiten(c);\n";
    if (premultiplied)
        s += "    c.rgb *= c.a;\n";
    s += "    gl_FragColor = c;\n}\n";
    return s;
}

struct Texts
{
    std::string Vertex[2][GD3D9Programs::VertexShaderCount];
    std::string Pixel[GD3D9Programs::PixelSlotCount];
    Texts()
    {
        // Index 0 of each vertex set and pixel slots 0 and 15 stay empty strings; the accessors
        // return null before reaching them.
        for (int set = 0; set < 2; ++set)
            for (int i = 1; i < GD3D9Programs::VertexShaderCount; ++i)
                Vertex[set][i] = VertexShader(i, set == 1);
        for (int slot = 1; slot < GD3D9Programs::PixelSlotCount; ++slot)
            if (slot != GD3D9Programs::PremultipliedOffset)
                Pixel[slot] = PixelShader(slot);
    }
};

const Texts& AllTexts()
{
    // Built on the first call and kept until program exit, so the c_str() pointers returned by the
    // accessors stay valid.
    static const Texts texts;
    return texts;
}

}  // namespace

namespace GD3D9Programs
{

const D3DVERTEXELEMENT9* Declaration(int index, bool ubyte4nColors)
{
    if (index < 1 || index >= DeclarationCount)
        return nullptr;
    return kDeclarations[ubyte4nColors ? 1 : 0][index];
}

const char* VertexShaderText(int index, bool ubyte4nColors)
{
    if (index < 1 || index >= VertexShaderCount)
        return nullptr;
    return AllTexts().Vertex[ubyte4nColors ? 1 : 0][index].c_str();
}

const char* PixelShaderText(int slot)
{
    if (slot < 1 || slot >= PixelSlotCount || slot == PremultipliedOffset)
        return nullptr;
    return AllTexts().Pixel[slot].c_str();
}

}  // namespace GD3D9Programs
