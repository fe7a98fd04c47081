// The renderer's state tables seen on a recording device: blend modes, the
// choice among the pixel programs, colour-transform constants, and the depth
// and stencil states of masks.
#include "RecordingFixture.h"

#include "Gmv/Kernel/GImage.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

namespace {

using namespace qvtest;

// The device blend settings each mode must produce, written out from the
// table of modes: plain (op, source, destination) and composing (op,
// source, destination, source alpha, destination alpha).
struct BlendRow {
    // Plain passes use op, source and destination. Composing passes use the composite ones, and
    // the two alpha factors apply only where the device has separate alpha blending.
    DWORD op, source, destination;
    DWORD compositeOp, compositeSource, compositeDestination, sourceAlpha, destinationAlpha;
};
// Modes not listed fall back to normal's row. Mode 8 adds the source by its alpha to the target;
// in its composing form the alpha factors ZERO and ONE leave target alpha as it was.
BlendRow ExpectedBlend(int mode) {
    const BlendRow normal{D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                          D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA};
    switch (mode) {
    // Mode 3 multiplies by the target colour: source factor DESTCOLOR, destination ZERO.
    case 3: return {D3DBLENDOP_ADD, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO,
                    D3DBLENDOP_ADD, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO};
    // Modes 5 and 6 differ only in the op, MAX against MIN.
    case 5: return {D3DBLENDOP_MAX, D3DBLEND_SRCALPHA, D3DBLEND_ONE,
                    D3DBLENDOP_MAX, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLEND_SRCALPHA, D3DBLEND_ONE};
    case 6: return {D3DBLENDOP_MIN, D3DBLEND_SRCALPHA, D3DBLEND_ONE,
                    D3DBLENDOP_MIN, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLEND_SRCALPHA, D3DBLEND_ONE};
    case 8: return {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_ONE,
                    D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLEND_ONE};
    // Mode 9 subtracts the source from the target (REVSUBTRACT).
    case 9: return {D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE,
                    D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLEND_ONE};
    // Modes 11 and 12 share a row. Plainly, source ZERO and destination ONE leave the target
    // colour unchanged; composing also zeroes colour with destination ZERO, while alpha adds
    // source and target.
    case 11:
    case 12: return {D3DBLENDOP_ADD, D3DBLEND_ZERO, D3DBLEND_ONE,
                     D3DBLENDOP_ADD, D3DBLEND_ZERO, D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_ONE};
    default: return normal;  // 0-2, 4, 7, 10, 13, 14 and anything from 15 on
    }
}

// Zeroing all of PrimitiveMiscCaps stands for a device without separate alpha blending, and
// version 0.0 for one without pixel shaders; the other caps keep the recording device's defaults.
RecordingDevice::Options WithCaps(bool separateAlpha, bool pixelShaders) {
    RecordingDevice::Options options;
    if (!separateAlpha) options.caps.PrimitiveMiscCaps = 0;
    if (!pixelShaders) options.caps.PixelShaderVersion = PixelShaderVersion(0, 0);
    return options;
}

// Static arrays, because the renderer reads vertex and index data until new data is set. The
// colour 0xFF336699 is checked later as the texture factor.
void DrawSolidTriangle(GRenderer* renderer) {
    static const SInt16 vertices[] = {0, 0, 200, 0, 0, 200};
    static const UInt16 indices[] = {0, 1, 2};
    renderer->FillStyleColor(GColor(0xFF336699u));
    renderer->SetVertexData(vertices, 3, GRenderer::Vertex_XY16i);
    renderer->SetIndexData(indices, 3, GRenderer::Index_16);
    renderer->DrawIndexedTriangles(0, 0, 3, 0, 1);
}

// Two device kinds times two pass kinds times every mode from 0 to Blend_Count, each on a fresh
// renderer so that no state carries over between cases.
TEST(RendererStates, EveryBlendModeSetsItsRowForEachDeviceAndPassKind) {
    for (bool separate : {true, false}) {
        for (bool composite : {false, true}) {
            // Up to 15: an enumeration without a fixed type holds 0 to 15 only,
            // so a larger number is no BlendType (undefined behaviour).
            for (int mode = 0; mode <= GRenderer::Blend_Count; ++mode) {
                SCOPED_TRACE("mode " + std::to_string(mode) + (separate ? " separate alpha" : "") +
                             (composite ? " composing" : ""));
                RecordingRenderer r(WithCaps(separate, true));
                ASSERT_TRUE(r.ready);
                r.begin(composite ? GViewport::View_AlphaComposite : 0);
                // Pushed onto an empty stack, the mode is current for the draw below.
                r.renderer->PushBlendMode(GRenderer::BlendType(mode));
                DrawSolidTriangle(r.renderer);
                const BlendRow want = ExpectedBlend(mode);
                // Separate alpha on a composing pass: the same op for colour and alpha, the
                // composing colour factors, and the row's alpha factors.
                if (separate && composite) {
                    EXPECT_EQ(r.device->renderState(D3DRS_SEPARATEALPHABLENDENABLE), 1u);
                    EXPECT_EQ(r.device->renderState(D3DRS_BLENDOP), want.compositeOp);
                    EXPECT_EQ(r.device->renderState(D3DRS_BLENDOPALPHA), want.compositeOp);
                    EXPECT_EQ(r.device->renderState(D3DRS_SRCBLEND), want.compositeSource);
                    EXPECT_EQ(r.device->renderState(D3DRS_DESTBLEND), want.compositeDestination);
                    EXPECT_EQ(r.device->renderState(D3DRS_SRCBLENDALPHA), want.sourceAlpha);
                    EXPECT_EQ(r.device->renderState(D3DRS_DESTBLENDALPHA), want.destinationAlpha);
                } else if (composite) {
                    EXPECT_EQ(r.device->renderState(D3DRS_BLENDOP), want.compositeOp);
                    EXPECT_EQ(r.device->renderState(D3DRS_SRCBLEND), want.compositeSource);
                    EXPECT_EQ(r.device->renderState(D3DRS_DESTBLEND), want.compositeDestination);
                    // Without separate alpha the alpha factors cannot apply, so mode 8 masks alpha
                    // writes (0x7 writes only red, green and blue) to keep target alpha. Every
                    // other mode writes all four channels.
                    EXPECT_EQ(r.device->renderState(D3DRS_COLORWRITEENABLE), mode == 8 ? 0x7u : 0xFu);
                } else {
                    EXPECT_EQ(r.device->renderState(D3DRS_BLENDOP), want.op);
                    EXPECT_EQ(r.device->renderState(D3DRS_SRCBLEND), want.source);
                    EXPECT_EQ(r.device->renderState(D3DRS_DESTBLEND), want.destination);
                    if (separate) {
                        // A plain pass on a separate-alpha device turns separate blending off.
                        EXPECT_EQ(r.device->renderState(D3DRS_SEPARATEALPHABLENDENABLE), 0u);
                    }
                }
                // Blending is on once a mode above "layer" is current (modes
                // from 15 on become current, though they blend like none).
                EXPECT_EQ(r.device->renderState(D3DRS_ALPHABLENDENABLE), mode > 2 ? 1u : 0u);
            }
        }
    }
}

TEST(RendererStates, BlendModeStackKeepsTheInnermostModeAboveLayer) {
    RecordingRenderer r;
    r.begin();
    r.renderer->PopBlendMode();  // empty stack: nothing happens
    r.renderer->PushBlendMode(GRenderer::Blend_Multiply);
    r.renderer->PushBlendMode(GRenderer::Blend_Normal);  // "normal" inside "multiply" keeps multiply
    DrawSolidTriangle(r.renderer);
    // DESTCOLOR is mode 3's source factor in ExpectedBlend.
    EXPECT_EQ(r.device->renderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_DESTCOLOR));
    // After both pops the stack is empty again, and the next draw returns to normal's row.
    r.renderer->PopBlendMode();
    r.renderer->PopBlendMode();
    DrawSolidTriangle(r.renderer);
    EXPECT_EQ(r.device->renderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(r.device->renderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
}

// A texture of the renderer filled with a small image of a format.
GPtr<GTexture> MakeTexture(GRenderer* renderer, GImageBase::ImageFormat format) {
    // EXPECT rather than ASSERT, so a failed upload is reported and the texture is still returned.
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(format, 8, 8));
    GPtr<GTexture> texture = GPtr<GTexture>::Adopt(renderer->CreateTexture());
    EXPECT_TRUE(texture->InitTexture(image));
    return texture;
}

// One draw with its style, blend mode and pass kind, and the pixel slot and vertex shader index it
// must bind; slot 0 means no pixel program.
struct ProgramCase {
    const char* name;
    int blendMode;
    bool composite, separateAlpha;
    // Sets the style and draws; returns nothing.
    std::function<void(GRenderer*, GTexture* rgba, GTexture* alpha)> draw;
    int slot, vertexShader;
};

void DrawMesh(GRenderer* renderer, GRenderer::VertexFormat format) {
    // Nine zero words serve as vertex data for every format used here. Only the bound programs are
    // checked, not where the triangle lands.
    static const UInt32 vertices[3 * 3] = {};
    static const UInt16 indices[] = {0, 1, 2};
    renderer->SetVertexData(vertices, 3, format);
    renderer->SetIndexData(indices, 3, GRenderer::Index_16);
    renderer->DrawIndexedTriangles(0, 0, 3, 0, 1);
}

void Gouraud(GRenderer* renderer, GRenderer::GouraudFillType type, GTexture* texture, GRenderer::VertexFormat format) {
    GRenderer::FillTexture fill;
    fill.pTexture = texture;
    // With no texture both fill arguments are null; with one, the same fill serves both.
    renderer->FillStyleGouraud(type, texture ? &fill : nullptr, texture ? &fill : nullptr);
    DrawMesh(renderer, format);
}

void BitmapFill(GRenderer* renderer, GTexture* texture, GTexture*) {
    GRenderer::FillTexture fill;
    fill.pTexture = texture;
    renderer->FillStyleBitmap(&fill);
    DrawMesh(renderer, GRenderer::Vertex_XY16i);
}

void Bitmaps(GRenderer* renderer, GTexture* texture) {
    GRenderer::BitmapDesc bitmap;
    bitmap.Coords = GRectF(0, 0, 100, 100);
    bitmap.TextureCoords = GRectF(0, 0, 1, 1);
    renderer->DrawBitmaps(&bitmap, 1, 0, 1, texture, GMatrix2D::Identity);
}

// Composing on a device without separate alpha moves the solid program from slot 1 to 16 and glyph
// bitmaps from 4 to 19; with separate alpha the solid stays at 1. Multiply (3) and darken (6) move
// bitmap fills from 2 to 3, image bitmaps from 5 to 6, factored colours from 7 to 11 and two
// textures from 10 to 14.
TEST(RendererStates, EachStyleSelectsItsPixelProgram) {
    using R = GRenderer;
    const ProgramCase cases[] = {
        {"solid", 0, false, true, [](R* r, GTexture*, GTexture*) { DrawSolidTriangle(r); }, 1, 1},
        {"solid composing without separate alpha", 0, true, false,
         [](R* r, GTexture*, GTexture*) { DrawSolidTriangle(r); }, 16, 1},
        {"solid composing with separate alpha", 0, true, true,
         [](R* r, GTexture*, GTexture*) { DrawSolidTriangle(r); }, 1, 1},
        {"bitmap", 0, false, true,
         BitmapFill, 2, 1},
        {"bitmap under multiply", 3, false, true,
         BitmapFill, 3, 1},
        {"bitmap under darken", 6, false, true,
         BitmapFill, 3, 1},
        {"bitmap without a texture", 0, false, true,
         [](R* r, GTexture*, GTexture*) {
             // A bitmap fill left without a texture binds no pixel program (slot 0) but still
             // draws once.
             R::FillTexture fill;
             r->FillStyleBitmap(&fill);
             DrawMesh(r, R::Vertex_XY16i);
         }, 0, 1},
        {"vertex colours", 0, false, true,
         [](R* r, GTexture*, GTexture*) { Gouraud(r, R::Gouraud_Color, nullptr, R::Vertex_XY16iC32); }, 8, 3},
        {"vertex colours with factors", 0, false, true,
         [](R* r, GTexture*, GTexture*) { Gouraud(r, R::Gouraud_Color, nullptr, R::Vertex_XY16iCF32); }, 7, 4},
        {"vertex colours with factors under multiply", 3, false, true,
         [](R* r, GTexture*, GTexture*) { Gouraud(r, R::Gouraud_Color, nullptr, R::Vertex_XY16iCF32); }, 11, 4},
        {"one texture with colours", 0, false, true,
         [](R* r, GTexture* t, GTexture*) { Gouraud(r, R::Gouraud_1TextureColor, t, R::Vertex_XY16iCF32); }, 9, 4},
        {"two textures", 0, false, true,
         [](R* r, GTexture* t, GTexture*) { Gouraud(r, R::Gouraud_2Texture, t, R::Vertex_XY16iCF32); }, 10, 5},
        {"two textures under darken", 6, false, true,
         [](R* r, GTexture* t, GTexture*) { Gouraud(r, R::Gouraud_2Texture, t, R::Vertex_XY16iCF32); }, 14, 5},
        {"one texture composing without separate alpha", 0, true, false,
         [](R* r, GTexture* t, GTexture*) { Gouraud(r, R::Gouraud_1Texture, t, R::Vertex_XY16iCF32); }, 24, 4},
        {"glyph bitmaps", 0, false, true, [](R* r, GTexture*, GTexture* a) { Bitmaps(r, a); }, 4, 2},
        {"glyph bitmaps composing without separate alpha", 0, true, false,
         [](R* r, GTexture*, GTexture* a) { Bitmaps(r, a); }, 19, 2},
        {"image bitmaps", 0, false, true, [](R* r, GTexture* t, GTexture*) { Bitmaps(r, t); }, 5, 2},
        {"image bitmaps under multiply", 3, false, true, [](R* r, GTexture* t, GTexture*) { Bitmaps(r, t); }, 6, 2},
    };
    // Each case gets a fresh renderer and its own two textures, an ARGB one and an alpha-only one.
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRenderer r(WithCaps(c.separateAlpha, true));
        GPtr<GTexture> rgba = MakeTexture(r.renderer, GImageBase::Image_ARGB_8888);
        GPtr<GTexture> alpha = MakeTexture(r.renderer, GImageBase::Image_A_8);
        r.begin(c.composite ? GViewport::View_AlphaComposite : 0);
        r.renderer->PushBlendMode(GRenderer::BlendType(c.blendMode));
        c.draw(r.renderer, rgba, alpha);
        // pixelSlot also checks the bound text against the slot's program, and uses creation order
        // to tell slots 2 and 5 apart.
        EXPECT_EQ(r.pixelSlot(), c.slot);
        EXPECT_EQ(r.vertexShaderIndex(), c.vertexShader);
        // Each style, the textureless one included, gives exactly one draw.
        EXPECT_EQ(r.device->draws().size(), 1u);
    }
}

// Column 0 of cx holds the multipliers and column 1 the add terms on a 0-255 scale. The constants
// divide the add terms by 255, so 51 becomes 0.2 and -25.5 becomes -0.1.
TEST(RendererStates, ColourTransformAndSolidColourReachTheirConstants) {
    GCxform cx;
    cx.M[0][0] = 0.5f, cx.M[1][0] = 0.25f, cx.M[2][0] = 1.0f, cx.M[3][0] = 0.75f;
    cx.M[0][1] = 255.0f, cx.M[1][1] = 0.0f, cx.M[2][1] = 51.0f, cx.M[3][1] = -25.5f;

    RecordingRenderer shaders;
    GPtr<GTexture> texture = MakeTexture(shaders.renderer, GImageBase::Image_ARGB_8888);
    shaders.begin();
    shaders.renderer->SetCxform(cx);
    GRenderer::FillTexture fill;
    fill.pTexture = texture;
    shaders.renderer->FillStyleBitmap(&fill);
    DrawMesh(shaders.renderer, GRenderer::Vertex_XY16i);
    // Pixel constant 2 holds the multipliers and 3 the add terms.
    const float* multiply = shaders.device->pixelConstant(2);
    const float* add = shaders.device->pixelConstant(3);
    EXPECT_FLOAT_EQ(multiply[0], 0.5f);
    EXPECT_FLOAT_EQ(multiply[1], 0.25f);
    EXPECT_FLOAT_EQ(multiply[2], 1.0f);
    EXPECT_FLOAT_EQ(multiply[3], 0.75f);
    EXPECT_FLOAT_EQ(add[0], 1.0f);
    EXPECT_FLOAT_EQ(add[1], 0.0f);
    EXPECT_FLOAT_EQ(add[2], 0.2f);
    EXPECT_FLOAT_EQ(add[3], -0.1f);

    // A solid colour under multiply fades toward white by its alpha.
    shaders.renderer->SetCxform(GCxform());
    shaders.renderer->PushBlendMode(GRenderer::Blend_Multiply);
    shaders.renderer->FillStyleColor(GColor(0x80FF0000u));
    DrawMesh(shaders.renderer, GRenderer::Vertex_XY16i);
    const float* solid = shaders.device->pixelConstant(0);
    // Red 0xFF at alpha 0x80 gives a = 128/255. Each colour channel becomes c * a + (1 - a), so
    // red stays 1, green and blue become 1 - a, and alpha stays a.
    const float a = 128 / 255.0f;
    EXPECT_FLOAT_EQ(solid[0], 1.0f);
    EXPECT_FLOAT_EQ(solid[1], 1.0f - a);
    EXPECT_FLOAT_EQ(solid[2], 1.0f - a);
    EXPECT_FLOAT_EQ(solid[3], a);

    // Without pixel shaders the multipliers become the texture factor
    // (alpha, red, green, blue), and add terms above 1 a second additive pass.
    RecordingRenderer fixed(WithCaps(true, false));
    GPtr<GTexture> fixedTexture = MakeTexture(fixed.renderer, GImageBase::Image_ARGB_8888);
    fixed.begin();
    fixed.renderer->SetCxform(cx);
    fill.pTexture = fixedTexture;
    fixed.renderer->FillStyleBitmap(&fill);
    // Cleared after the fill is set, so the three factor calls come from the draw alone.
    fixed.device->clearCalls();
    DrawMesh(fixed.renderer, GRenderer::Vertex_XY16i);
    const auto factors = fixed.device->callsStartingWith("SetRenderState TEXTUREFACTOR");
    ASSERT_EQ(factors.size(), 3u);  // colour, multipliers, then the add terms of the second pass
    // ColorArgb takes alpha, red, green, blue. Alpha 0.75 * 255 = 191.25 gives 191, red 0.5 gives
    // 127, green 0.25 gives 63 and blue 1 gives 255, each rounded down.
    EXPECT_EQ(factors[1], "SetRenderState TEXTUREFACTOR " + std::to_string(ColorArgb(191, 127, 63, 255)));
    // The add terms clamp to 0-255: alpha -25.5 becomes 0, then red 255, green 0 and blue 51.
    EXPECT_EQ(factors[2], "SetRenderState TEXTUREFACTOR " + std::to_string(ColorArgb(0, 255, 0, 51)));
    // The mesh is drawn once with the multipliers and once more for the additive pass.
    EXPECT_EQ(fixed.device->draws().size(), 2u);
    EXPECT_EQ(fixed.device->renderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));  // restored after the pass
    EXPECT_EQ(fixed.device->stageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
}

TEST(RendererStates, FixedFunctionStagesStandInForThePrograms) {
    RecordingRenderer r(WithCaps(true, false));
    ASSERT_TRUE(r.ready);
    // With no pixel shader version, no program is created at all.
    EXPECT_EQ(r.device->callsStartingWith("CreatePixelShader").size(), 0u);
    r.begin(GViewport::View_AlphaComposite);
    DrawSolidTriangle(r.renderer);
    // Slot 1: the factor colour, then the composing stage premultiplies, then off.
    EXPECT_EQ(r.device->stageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(r.device->stageState(0, D3DTSS_COLORARG1), DWORD(D3DTA_TFACTOR));
    EXPECT_EQ(r.device->stageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(r.device->stageState(1, D3DTSS_COLORARG2), DWORD(D3DTA_CURRENT | D3DTA_ALPHAREPLICATE));
    EXPECT_EQ(r.device->stageState(2, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
    EXPECT_EQ(r.device->stageState(2, D3DTSS_ALPHAOP), DWORD(D3DTOP_DISABLE));
    // The factor is DrawSolidTriangle's colour, which stage 0 selects.
    EXPECT_EQ(r.device->renderState(D3DRS_TEXTUREFACTOR), 0xFF336699u);
}

// One mask sequence and the stencil or depth states it must leave.
struct MaskCase {
    const char* name;
    D3DFORMAT depthStencil;
    DWORD stencilCaps;
    // 'C' clear (first mask), 'I' nested level, 'D' remove a level, 'E' end the submission, 'X' disable.
    const char* steps;
    // Only the listed states are checked; any other state may hold anything.
    std::map<D3DRENDERSTATETYPE, DWORD> states;
    // Every Clear call the sequence must issue, in order; empty for none.
    std::vector<std::string> clears;
};

// On a stencil surface the first mask writes reference 1 wherever it draws and nested masks
// increment, so after one nested submission the test compares against 2. The one-bit D15S1 stencil
// cannot count past 1 and keeps its value. A depth-only D24X8 surface clears depth to 1, writes
// only alpha (0x8) while the mask draws, then tests with EQUAL; nesting switches depth testing
// off. Without a surface nothing is cleared and both tests stay off.
TEST(RendererStates, MasksUseTheStencilOrTheDepthBuffer) {
    const MaskCase cases[] = {
        {"first mask on a stencil", D3DFMT_D24S8, 0xFF, "C",
         {{D3DRS_STENCILENABLE, 1}, {D3DRS_STENCILFUNC, D3DCMP_ALWAYS}, {D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE},
          {D3DRS_STENCILREF, 1}, {D3DRS_COLORWRITEENABLE, 0}, {D3DRS_STENCILMASK, 0xFF}},
         {"Clear STENCIL=0"}},
        {"first mask submitted", D3DFMT_D24S8, 0xFF, "CE",
         {{D3DRS_STENCILFUNC, D3DCMP_EQUAL}, {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP}, {D3DRS_STENCILREF, 1},
          {D3DRS_COLORWRITEENABLE, 0xF}},
         {"Clear STENCIL=0"}},
        {"nested mask increments", D3DFMT_D24S8, 0xFF, "CEI",
         {{D3DRS_STENCILFUNC, D3DCMP_EQUAL}, {D3DRS_STENCILPASS, D3DSTENCILOP_INCR}, {D3DRS_STENCILREF, 1}},
         {"Clear STENCIL=0"}},
        {"nested mask submitted tests its level", D3DFMT_D24S8, 0xFF, "CEIE",
         {{D3DRS_STENCILREF, 2}, {D3DRS_STENCILFUNC, D3DCMP_EQUAL}},
         {"Clear STENCIL=0"}},
        {"removing a level decrements", D3DFMT_D24S8, 0xFF, "CEIED",
         {{D3DRS_STENCILREF, 2}, {D3DRS_STENCILPASS, D3DSTENCILOP_DECR}},
         {"Clear STENCIL=0"}},
        {"saturating stencil", D3DFMT_D24S8, D3DSTENCILCAPS_INCRSAT | D3DSTENCILCAPS_DECRSAT, "CEI",
         {{D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT}},
         {"Clear STENCIL=0"}},
        {"one-bit stencil cannot nest", D3DFMT_D15S1, 0xFF, "CEI",
         {{D3DRS_STENCILPASS, D3DSTENCILOP_KEEP}, {D3DRS_STENCILREF, 1}},
         {"Clear STENCIL=0"}},
        {"disabling ends the stencil test", D3DFMT_D24S8, 0xFF, "CEX",
         {{D3DRS_STENCILENABLE, 0}, {D3DRS_COLORWRITEENABLE, 0xF}},
         {"Clear STENCIL=0"}},
        {"first mask on depth only", D3DFMT_D24X8, 0xFF, "C",
         {{D3DRS_COLORWRITEENABLE, 0x8}, {D3DRS_ZWRITEENABLE, 1}, {D3DRS_ZENABLE, 1}, {D3DRS_ZFUNC, D3DCMP_ALWAYS},
          {D3DRS_STENCILENABLE, 0}},
         {"Clear ZBUFFER=1"}},
        {"depth mask submitted", D3DFMT_D24X8, 0xFF, "CE",
         {{D3DRS_ZWRITEENABLE, 0}, {D3DRS_ZENABLE, 1}, {D3DRS_ZFUNC, D3DCMP_EQUAL}, {D3DRS_COLORWRITEENABLE, 0xF}},
         {"Clear ZBUFFER=1"}},
        {"a nested depth mask turns depth testing off", D3DFMT_D24X8, 0xFF, "CEI",
         {{D3DRS_COLORWRITEENABLE, 0}, {D3DRS_ZWRITEENABLE, 0}, {D3DRS_ZENABLE, 0}},
         {"Clear ZBUFFER=1"}},
        {"disabling a depth mask", D3DFMT_D24X8, 0xFF, "CEX",
         {{D3DRS_ZENABLE, 0}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}},
         {"Clear ZBUFFER=1"}},
        {"no depth-stencil surface", D3DFMT_UNKNOWN, 0xFF, "CE",
         {{D3DRS_STENCILENABLE, 0}, {D3DRS_ZENABLE, 0}, {D3DRS_COLORWRITEENABLE, 0xF}},
         {}},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDevice::Options options;
        options.depthStencilFormat = c.depthStencil;
        // With every bit set the renderer uses INCR and DECR; a device offering only the
        // saturating ops gets INCRSAT.
        options.caps.StencilCaps = c.stencilCaps;
        RecordingRenderer r(options);
        r.begin();
        // Cleared after BeginDisplay, so only the mask sequence's Clear calls are compared.
        r.device->clearCalls();
        for (const char* step = c.steps; *step; ++step) {
            switch (*step) {
            case 'C': r.renderer->BeginSubmitMask(GRenderer::Mask_Clear); break;
            case 'I': r.renderer->BeginSubmitMask(GRenderer::Mask_Increment); break;
            case 'D': r.renderer->BeginSubmitMask(GRenderer::Mask_Decrement); break;
            case 'E': r.renderer->EndSubmitMask(); break;
            case 'X': r.renderer->DisableMask(); break;
            }
        }
        // Each listed state is checked, with its name printed on failure.
        for (const auto& [state, value] : c.states)
            EXPECT_EQ(r.device->renderState(state), value) << RenderStateName(state);
        EXPECT_EQ(r.device->callsStartingWith("Clear"), c.clears);
        GRenderer::Stats stats;
        r.renderer->GetRenderStats(&stats);
        // Masks counts each BeginSubmitMask, whether clear, increment or decrement; ending and
        // disabling add none.
        EXPECT_EQ(stats.Masks, UInt32(std::count_if(c.steps, c.steps + std::strlen(c.steps),
                                                    [](char s) { return s == 'C' || s == 'I' || s == 'D'; })));
    }
}

}  // namespace
