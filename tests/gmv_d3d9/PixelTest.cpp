// The renderer on the OpenGL device, read back: bitmaps with colour
// transforms, blend modes over a known background, masks, scissored
// viewports, gradients, vertex colours, the fixed-function stand-in, and a
// device loss in the middle of a pass. Expected pixels are computed here.
#include "Gmv/D3D9/GD3D9ShaderPrograms.h"
#include "Gmv/D3D9/GRendererD3D9.h"
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GImageInfo.h"
#include "Gmv/Kernel/GPtr.h"
#include "Platform/D3D9/D3D9Shader.h"
#include "Platform/D3D9/GLApi.h"
#include "Platform/D3D9/GLDevice.h"
#include "tools/GmvGLContext/GLTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace {

using namespace qv::d3d9;
using qvtest::GLTestContext;

// Side in pixels of every test framebuffer; at 20 twips per pixel the movie spans kSize * 20 =
// 1280 twips each way.
constexpr int kSize = 64;

// Channels are ints so that expected values and differences can be computed without byte
// wraparound.
struct Rgba {
    int r, g, b, a;
};

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Clamps to [0, 255], then rounds to the nearest integer: 102.4 gives 102, 29.5 gives 30, 300
// gives 255 and -5 gives 0.
int Clamp255(double v) { return int(std::lround(std::min(255.0, std::max(0.0, v)))); }

::testing::AssertionResult Near(const Rgba& actual, const Rgba& expected, int tolerance = 2, bool alpha = false) {
    // Alpha is compared only when asked, so tests of colour alone do not depend on what the
    // framebuffer keeps in alpha.
    const bool close = std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
                       std::abs(actual.b - expected.b) <= tolerance &&
                       (!alpha || std::abs(actual.a - expected.a) <= tolerance);
    if (close) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual << ", expected " << expected;
}

// A renderer on a GL device over a test framebuffer; one display pass at a
// time, movie pixels mapped one to one onto the framebuffer.
struct GLRenderer {
    // Built in order: context, device, renderer. The first failure stores its message in problem
    // and stops the rest, and ready() reports it. Whatever the caller passed, the target size is
    // forced to kSize and followDeviceEvents is forced off.
    explicit GLRenderer(GLDevice::Options options = GLDevice::Options(),
                        GLTestContext::DepthStencil buffers = GLTestContext::DepthStencil::DepthAndStencil)
        : context(kSize, kSize, buffers) {
        if (!context.ready()) {
            problem = context.error();
            return;
        }
        options.targetWidth = options.targetHeight = kSize;
        options.followDeviceEvents = false;
        device = GLDevice::Create(options, &problem);
        if (!device) return;
        renderer = GPtr<GRendererD3D9>::Adopt(GRendererD3D9::CreateRenderer());
        // Only the back buffer size is set here, matching the device's target.
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = parameters.BackBufferHeight = kSize;
        // The renderer takes the device with VMF_NoSceneCalls and VMF_DynamicTextures; a refusal
        // appends the device's own LastError to the problem.
        if (!renderer->SetVideoMode(device, &parameters, GRendererD3D9::VMF_NoSceneCalls | GRendererD3D9::VMF_DynamicTextures, 0))
            problem = "the renderer refused the device: " + device->LastError();
    }
    // The renderer releases its resources and is cleared before the device it was set up on is
    // released.
    ~GLRenderer() {
        if (renderer) renderer->ReleaseResources();
        renderer.Clear();
        if (device) device->Release();
    }
    bool ready() const { return problem.empty(); }

    // Each pass brackets the draw with SaveHostState and RestoreHostState. It maps movie twips 0
    // to kSize * 20 onto the viewport, which is 20 twips per pixel. The framebuffer is read back
    // only after the host state is restored, and the read replaces image.
    void pass(GColor background, const std::function<void(GRenderer*)>& draw,
              GViewport viewport = GViewport(kSize, kSize, 0, 0, kSize, kSize)) {
        device->SaveHostState();
        renderer->BeginDisplay(background, viewport, 0, kSize * 20.0f, 0, kSize * 20.0f);
        draw(renderer);
        renderer->EndDisplay();
        device->RestoreHostState();
        image = context.read();
    }
    // Image bytes are RGBA, four per pixel, row by row; for example (1, 2) starts at byte (2 * 64
    // + 1) * 4 = 516.
    Rgba at(int x, int y) const {
        const uint8_t* p = &image[(size_t(y) * kSize + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // Declared first, so it is constructed before the device and outlives the device released in
    // the destructor body.
    GLTestContext context;
    GLDevice* device = nullptr;
    GPtr<GRendererD3D9> renderer;
    std::string problem;
    // Readback of the latest pass; empty until the first pass.
    std::vector<uint8_t> image;
};

// Skips the test rather than failing it when the context, device or renderer could not be made;
// do/while(0) makes the macro one statement.
#define REQUIRE_GL(r)                                                       \
    do {                                                                    \
        if (!(r).ready()) GTEST_SKIP() << "no OpenGL here: " << (r).problem; \
    } while (0)

// A rectangle in movie pixels as two triangles of XY16i vertices (twips).
struct RectMesh {
    // Pixels times 20 become twips in SInt16, so 64 becomes 1280. The corners go in the order
    // (x0,y0), (x1,y0), (x0,y1), (x1,y1).
    RectMesh(int x0, int y0, int x1, int y1)
        : vertices{SInt16(x0 * 20), SInt16(y0 * 20), SInt16(x1 * 20), SInt16(y0 * 20),
                   SInt16(x0 * 20), SInt16(y1 * 20), SInt16(x1 * 20), SInt16(y1 * 20)} {}
    // Four vertices and six indices make two triangles, 0-1-2 and 2-1-3, which together cover the
    // rectangle.
    void draw(GRenderer* r) const {
        r->SetVertexData(vertices, 4, GRenderer::Vertex_XY16i);
        r->SetIndexData(kIndices, 6, GRenderer::Index_16);
        r->DrawIndexedTriangles(0, 0, 4, 0, 2);
    }
    SInt16 vertices[8];
    // Also used for the hand-built vertex-colour quad, which lists its corners in the same order.
    static constexpr UInt16 kIndices[6] = {0, 1, 2, 2, 1, 3};
};

void FillRect(GRenderer* r, GColor color, int x0, int y0, int x1, int y1) {
    r->FillStyleColor(color);
    RectMesh(x0, y0, x1, y1).draw(r);
}

// Both forms must stay equal; every expected colour is blended against the Rgba form.
const GColor kBackground(51, 102, 153, 255);
const Rgba kBackgroundPixel{51, 102, 153, 255};

// A 4 x 4 image of four single-coloured 2 x 2 quarters.
GPtr<GImage> QuarterImage() {
    // Pixel (x, y) takes colour (y / 2) * 2 + x / 2: (3, 1) is quarter 1 and (1, 3) is quarter 2.
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_ARGB_8888, 4, 4));
    const UInt32 colors[4] = {0xFF2040C0u, 0xFFF0F0F0u, 0xFF000000u, 0x80FF8000u};  // bytes r, g, b, a from low
    for (UInt32 y = 0; y < 4; ++y)
        for (UInt32 x = 0; x < 4; ++x) image->SetPixelRGBA(x, y, colors[(y / 2) * 2 + x / 2]);
    return image;
}
// Must repeat QuarterImage's table. It unpacks the low byte as red and the top byte as alpha, so
// 0x04030201 would give (1, 2, 3, 4).
Rgba QuarterTexel(int quarter) {
    const UInt32 colors[4] = {0xFF2040C0u, 0xFFF0F0F0u, 0xFF000000u, 0x80FF8000u};
    const UInt32 c = colors[quarter];
    return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), int(c >> 24)};
}

// What a texel becomes under a colour transform, drawn with normal
// blending over the background.
Rgba Transformed(const Rgba& t, const GCxform& cx) {
    const double r = t.r * cx.M[0][0] + cx.M[0][1], g = t.g * cx.M[1][0] + cx.M[1][1];
    const double b = t.b * cx.M[2][0] + cx.M[2][1];
    const double a = std::min(255.0, std::max(0.0, double(t.a * cx.M[3][0] + cx.M[3][1])));
    const double k = a / 255.0;
    auto over = [&](double source, int destination) {
        return Clamp255(std::min(255.0, std::max(0.0, source)) * k + destination * (1 - k));
    };
    return {over(r, kBackgroundPixel.r), over(g, kBackgroundPixel.g), over(b, kBackgroundPixel.b), 255};
}

GCxform SampleCxform() {
    GCxform cx;
    cx.M[0][0] = 0.5f, cx.M[0][1] = 64.0f;   // red halved, plus 64
    cx.M[1][0] = 1.0f, cx.M[1][1] = 0.0f;
    cx.M[2][0] = 0.25f, cx.M[2][1] = 10.0f;
    cx.M[3][0] = 1.0f, cx.M[3][1] = 0.0f;
    return cx;
}

// The bitmap fills the framebuffer's top-left 32 x 32 pixels, 8 per texel.
void DrawQuarterBitmap(GRenderer* r, GTexture* texture, const GCxform& cx) {
    GRenderer::FillTexture fill;
    fill.pTexture = texture;
    fill.TextureMatrix = GMatrix2D::Scaling(4.0f / 640.0f, 4.0f / 640.0f);
    fill.SampleMode = GRenderer::Sample_Point;
    fill.WrapMode = GRenderer::Wrap_Clamp;
    r->SetCxform(cx);
    r->FillStyleBitmap(&fill);
    RectMesh(0, 0, 32, 32).draw(r);
    r->SetCxform(GCxform());
}

// Centres 8 and 24 lie in the middle of each 16-pixel quarter, away from the texel edges where
// rounding could pick a neighbour.
void ExpectQuarters(const GLRenderer& r, const GCxform& cx, int tolerance = 2) {
    const int centres[4][2] = {{8, 8}, {24, 8}, {8, 24}, {24, 24}};
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE("quarter " + std::to_string(q));
        EXPECT_TRUE(Near(r.at(centres[q][0], centres[q][1]), Transformed(QuarterTexel(q), cx), tolerance));
    }
    EXPECT_TRUE(Near(r.at(48, 48), kBackgroundPixel));  // outside the bitmap
}

TEST(RendererPixels, BitmapWithAColourTransform) {
    // Each variant builds a fresh renderer, because the option is fixed when the device is
    // created.
    for (bool pixelShaders : {true, false}) {
        SCOPED_TRACE(pixelShaders ? "pixel shaders" : "texture stages");
        GLDevice::Options options;
        options.noPixelShaders = !pixelShaders;
        GLRenderer r(options);
        REQUIRE_GL(r);
        GPtr<GImage> image = QuarterImage();
        GPtr<GTexture> texture = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
        // InitTexture copies the image in; a failure ends the test, since every check below
        // samples this texture.
        ASSERT_TRUE(texture->InitTexture(image));
        const GCxform cx = SampleCxform();
        r.pass(kBackground, [&](GRenderer* g) { DrawQuarterBitmap(g, texture, cx); });
        ExpectQuarters(r, cx);

        // The same image as bitmaps: each quarter's centre keeps its colour.
        r.pass(kBackground, [&](GRenderer* g) {
            // 640 twips is 32 pixels, matching the fill path. A white bitmap colour leaves the
            // colour transform as the only change, so the same expectations apply.
            GRenderer::BitmapDesc bitmap;
            bitmap.Coords = GRectF(0, 0, 640, 640);
            bitmap.TextureCoords = GRectF(0, 0, 1, 1);
            bitmap.Color = GColor(0xFFFFFFFFu);
            g->SetCxform(cx);
            g->DrawBitmaps(&bitmap, 1, 0, 1, texture, GMatrix2D::Identity);
        });
        ExpectQuarters(r, cx);
    }
}

// The colour a solid source leaves over the background under each blend mode.
Rgba Blended(int mode, const Rgba& s, const Rgba& d) {
    const double a = s.a / 255.0;
    auto each = [&](auto f) { return Rgba{f(s.r, d.r), f(s.g, d.g), f(s.b, d.b), 255}; };
    switch (mode) {
    case 3: return each([&](int sv, int dv) { return Clamp255((a * (sv / 255.0 - 1) + 1) * dv); });
    case 5: return each([&](int sv, int dv) { return std::max(sv, dv); });
    case 6: return each([&](int sv, int dv) { return std::min(Clamp255(255 * (a * (sv / 255.0 - 1) + 1)), dv); });
    case 8: return each([&](int sv, int dv) { return Clamp255(sv * a + dv); });
    case 9: return each([&](int sv, int dv) { return Clamp255(dv - sv * a); });
    case 11:
    case 12: return d;
    default: return each([&](int sv, int dv) { return Clamp255(sv * a + dv * (1 - a)); });
    }
}

// Sixteen passes run on one renderer. The fill covers 16 to 48, so (32, 32) shows the blend and
// (4, 4) must stay background in every mode.
TEST(RendererPixels, EachBlendModeOverAKnownBackground) {
    GLRenderer r;
    REQUIRE_GL(r);
    const Rgba source{204, 102, 51, 128};
    for (int mode = 0; mode <= 15; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        r.pass(kBackground, [&](GRenderer* g) {
            g->PushBlendMode(GRenderer::BlendType(mode));
            FillRect(g, GColor(UByte(source.r), UByte(source.g), UByte(source.b), UByte(source.a)), 16, 16, 48, 48);
            g->PopBlendMode();
        });
        EXPECT_TRUE(Near(r.at(32, 32), Blended(mode, source, kBackgroundPixel)));
        EXPECT_TRUE(Near(r.at(4, 4), kBackgroundPixel));
    }
}

// Expected values worked for red: separate alpha gives 204 * 128 / 255 ≈ 102 with alpha 128.
// Premultiplied then blended again gives 204 * 0.502 * 0.502 ≈ 51 with alpha 128 * 128 / 255 ≈ 64.
TEST(RendererPixels, ComposingPassesWriteAlpha) {
    struct Case { const char* name; int mode; bool separate; Rgba expected; } cases[] = {
        // Normal over a transparent target: the source's alpha is kept.
        {"normal, separate alpha", 1, true, {Clamp255(204 * 128 / 255.0), Clamp255(102 * 128 / 255.0), Clamp255(51 * 128 / 255.0), 128}},
        // Premultiplying program, then the plain blend once more.
        {"normal, premultiplied", 1, false,
         {Clamp255(204 * (128 / 255.0) * (128 / 255.0)), Clamp255(102 * (128 / 255.0) * (128 / 255.0)),
          Clamp255(51 * (128 / 255.0) * (128 / 255.0)), Clamp255(128 * 128 / 255.0)}},
        // Erase writes no colour and adds the source alpha.
        {"erase", 12, true, {0, 0, 0, 128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GLDevice::Options options;
        // A new device per case, since noSeparateAlphaBlend is read only at creation.
        options.noSeparateAlphaBlend = !c.separate;
        GLRenderer r(options);
        REQUIRE_GL(r);
        // The target starts fully transparent, so the only alpha read back is what the pass
        // writes; this is why Near checks alpha here.
        r.context.clear(0, 0, 0, 0);
        r.pass(GColor(0u), [&](GRenderer* g) {
            g->PushBlendMode(GRenderer::BlendType(c.mode));
            FillRect(g, GColor(204, 102, 51, 128), 0, 0, kSize, kSize);
            g->PopBlendMode();
        }, GViewport(kSize, kSize, 0, 0, kSize, kSize, GViewport::View_AlphaComposite));
        EXPECT_TRUE(Near(r.at(32, 32), c.expected, 2, true));
    }
}

// The first mask is the left half, x < 32. The nested mask narrows it to the top half as well, so
// only the top-left quarter survives. The depth-only case has no stencil buffer to mask with.
TEST(RendererPixels, MasksClipWhatFollows) {
    const GColor red(255, 0, 0, 255);
    struct Case { const char* name; GLTestContext::DepthStencil buffers; bool nested; } cases[] = {
        {"stencil", GLTestContext::DepthStencil::DepthAndStencil, false},
        {"stencil, nested", GLTestContext::DepthStencil::DepthAndStencil, true},
        {"depth only", GLTestContext::DepthStencil::DepthOnly, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GLRenderer r(GLDevice::Options(), c.buffers);
        REQUIRE_GL(r);
        r.pass(kBackground, [&](GRenderer* g) {
            g->BeginSubmitMask(GRenderer::Mask_Clear);
            // The mask shape's own colour is expected nowhere below.
            FillRect(g, GColor(0, 255, 0, 255), 0, 0, 32, kSize);  // left half
            g->EndSubmitMask();
            if (c.nested) {
                g->BeginSubmitMask(GRenderer::Mask_Increment);
                FillRect(g, GColor(0, 255, 0, 255), 0, 0, kSize, 32);  // top half, inside the first
                g->EndSubmitMask();
            }
            FillRect(g, red, 0, 0, kSize, kSize);
            g->DisableMask();
            // Drawn outside the left-half mask, so blue at (62, 62) shows that DisableMask took
            // effect.
            FillRect(g, GColor(0, 0, 255, 255), 60, 60, 64, 64);  // after the mask: anywhere
        });
        const Rgba redPixel{255, 0, 0, 255};
        EXPECT_TRUE(Near(r.at(8, 8), redPixel));
        EXPECT_TRUE(Near(r.at(48, 8), kBackgroundPixel));
        // Bottom-left is inside the first mask but outside the nested one.
        EXPECT_TRUE(Near(r.at(8, 48), c.nested ? kBackgroundPixel : redPixel));
        EXPECT_TRUE(Near(r.at(48, 48), kBackgroundPixel));
        EXPECT_TRUE(Near(r.at(62, 62), Rgba{0, 0, 255, 255}));
    }
}

TEST(RendererPixels, ScissoredAndOffTargetViewports) {
    GLRenderer r;
    REQUIRE_GL(r);
    // The scissor rectangle (16, 16, 16 x 16) keeps the background and the fill inside it.
    GViewport scissored(kSize, kSize, 0, 0, kSize, kSize);
    scissored.SetScissorRect(16, 16, 16, 16);
    // Cleared to opaque black so any pixel the pass touches outside the scissor would show.
    r.context.clear(0, 0, 0, 1);
    // The fill starts at x = 24, so inside the scissor only 24 to 32 turns yellow, while 16 to 24
    // keeps the background.
    r.pass(kBackground, [&](GRenderer* g) { FillRect(g, GColor(255, 255, 0, 255), 24, 0, kSize, kSize); },
           scissored);
    EXPECT_TRUE(Near(r.at(20, 20), kBackgroundPixel));
    EXPECT_TRUE(Near(r.at(28, 28), Rgba{255, 255, 0, 255}));
    // Points left of, right of, below and diagonally past the scissor rectangle must keep the
    // black clear, so neither background nor fill reaches them.
    for (auto [x, y] : {std::pair{8, 8}, {40, 20}, {20, 40}, {36, 36}})
        EXPECT_TRUE(Near(r.at(x, y), Rgba{0, 0, 0, 255})) << x << ", " << y;

    // A viewport 16 pixels left of the target: movie pixel 20 lands on 4.
    r.context.clear(0, 0, 0, 1);
    // The fill spans movie pixels 20 to 24, which land on 4 to 8 with the -16 offset. Pixel 5 is
    // white, and pixel 21, where the fill would be unshifted, stays black.
    r.pass(GColor(0u), [&](GRenderer* g) { FillRect(g, GColor(255, 255, 255, 255), 20, 20, 24, 24); },
           GViewport(kSize, kSize, -16, 0, kSize, kSize));
    EXPECT_TRUE(Near(r.at(5, 21), Rgba{255, 255, 255, 255}));
    EXPECT_TRUE(Near(r.at(21, 21), Rgba{0, 0, 0, 255}));
}

TEST(RendererPixels, GradientTextureIsSampledLinearly) {
    GLRenderer r;
    REQUIRE_GL(r);
    GPtr<GImage> ramp = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_ARGB_8888, 256, 1));
    // Texel x has red 255 - x, green x and blue x, with the low byte as red as in QuarterImage,
    // which gives a ramp in opposite directions.
    for (UInt32 x = 0; x < 256; ++x) ramp->SetPixelRGBA(x, 0, 0xFF000000u | (x << 16) | (x << 8) | (255 - x));
    GPtr<GTexture> texture = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
    ASSERT_TRUE(texture->InitTexture(ramp));
    r.pass(kBackground, [&](GRenderer* g) {
        GRenderer::FillTexture fill;
        fill.pTexture = texture;
        // 64 pixels (1280 twips) across the 256 texels; one texel row for all.
        fill.TextureMatrix = GMatrix2D(256.0f / 1280.0f, 0, 0, 0, 0, 0.5f);
        fill.WrapMode = GRenderer::Wrap_Clamp;
        g->FillStyleBitmap(&fill);
        RectMesh(0, 0, kSize, kSize).draw(g);
    });
    // Every seventh column, 0 to 63, is checked. Worked for x = 7: value = 29.5, so the expected
    // colour is red 226 with green and blue 30; the tolerance absorbs filtering rounding.
    for (int x = 0; x < kSize; x += 7) {
        // Pixel x samples the ramp at texel coordinate 4x + 2, between the
        // centres of texels 4x + 1 and 4x + 2.
        const double value = std::min(255.0, 4.0 * x + 1.5);
        EXPECT_TRUE(Near(r.at(x, 10), Rgba{Clamp255(255 - value), Clamp255(value), Clamp255(value), 255})) << x;
    }
}

TEST(RendererPixels, GlyphCoverageAndVertexColours) {
    for (bool ubyte4n : {true, false}) {
        SCOPED_TRACE(ubyte4n ? "UBYTE4N colours" : "colour words");
        GLDevice::Options options;
        // Vertex colours are tested both with UBYTE4N allowed and with it refused.
        options.noUbyte4n = !ubyte4n;
        GLRenderer r(options);
        REQUIRE_GL(r);
        GPtr<GImage> coverage = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_A_8, 4, 4));
        for (UInt32 y = 0; y < 4; ++y)
            for (UInt32 x = 0; x < 4; ++x) coverage->pData[y * coverage->Pitch + x] = x < 2 ? 255 : 64;
        GPtr<GTexture> glyphs = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
        ASSERT_TRUE(glyphs->InitTexture(coverage));

        // Mesh colours are the bytes red, green, blue, alpha; factors halve the alpha.
        const UInt32 meshColor = 200u | (100u << 8) | (50u << 16) | (255u << 24);
        const UInt32 halfAlpha = 128u << 24;
        // The quad spans y 640 to 1280 twips, the bottom half (32 to 64 pixels), across the full
        // width.
        const struct { SInt16 x, y; UInt32 color, factors; } vertices[4] = {
            {0, 640, meshColor, halfAlpha}, {1280, 640, meshColor, halfAlpha},
            {0, 1280, meshColor, halfAlpha}, {1280, 1280, meshColor, halfAlpha}};
        r.pass(kBackground, [&](GRenderer* g) {
            GRenderer::BitmapDesc glyph;
            glyph.Coords = GRectF(0, 0, 640, 640);
            glyph.TextureCoords = GRectF(0, 0, 1, 1);
            // With a blue glyph colour and coverage as alpha, pixels 0 to 16 are pure blue and
            // pixels 16 to 32 blend 64 / 255 of blue over the background.
            glyph.Color = GColor(0, 0, 255, 255);
            g->DrawBitmaps(&glyph, 1, 0, 1, glyphs, GMatrix2D::Identity);

            g->FillStyleGouraud(GRenderer::Gouraud_Color, nullptr);
            g->SetVertexData(vertices, 4, GRenderer::Vertex_XY16iCF32);
            g->SetIndexData(RectMesh::kIndices, 6, GRenderer::Index_16);
            g->DrawIndexedTriangles(0, 0, 4, 0, 2);
        });
        EXPECT_TRUE(Near(r.at(4, 16), Rgba{0, 0, 255, 255}));
        const double k = 64 / 255.0;
        // Worked with k ≈ 0.251: red 51 * 0.749 ≈ 38, green ≈ 76, blue 153 * 0.749 + 255 * 0.251 ≈
        // 179.
        EXPECT_TRUE(Near(r.at(28, 16), Rgba{Clamp255(51 * (1 - k)), Clamp255(102 * (1 - k)), Clamp255(153 * (1 - k) + 255 * k), 255}));
        const double h = 128 / 255.0;
        // The vertex alpha of 255 scaled by the factor's 128 gives h = 128 / 255; red is then 200
        // * 0.502 + 51 * 0.498 ≈ 126.
        EXPECT_TRUE(Near(r.at(32, 48), Rgba{Clamp255(200 * h + 51 * (1 - h)), Clamp255(100 * h + 102 * (1 - h)),
                                            Clamp255(50 * h + 153 * (1 - h)), 255}));
    }
}

TEST(RendererPixels, GlyphCoverageInEveryAlphaFormatAndPass) {
    // The alpha texture's coverage reaches the pixel whichever alpha format
    // the device takes and however the texture was filled (an image loads
    // coverage into L8's or A8L8's colour channels; the glyph cache's
    // updates write A8L8 and A4R4G4B4 with the coverage in alpha), and also
    // through the premultiplying program of a pass that composes alpha
    // without separate alpha blending.
    struct Case { const char* name; std::set<D3DFORMAT> refused; bool composed; } cases[] = {
        {"L8", {}, false},
        {"A8L8", {D3DFMT_L8}, false},
        {"A4R4G4B4", {D3DFMT_L8, D3DFMT_A8L8}, false},
        {"L8, composed without separate alpha blending", {}, true},
        {"A8L8, composed without separate alpha blending", {D3DFMT_L8}, true},
    };
    // Five format cases, each filled from an image and by an update, for ten renderers in all.
    for (const Case& c : cases)
        for (bool updated : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (updated ? ", updated" : ", from an image"));
            GLDevice::Options options;
            options.refusedTextureFormats = c.refused;
            options.noSeparateAlphaBlend = c.composed;
            GLRenderer r(options);
            REQUIRE_GL(r);
            GPtr<GImage> coverage = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_A_8, 4, 4));
            for (UInt32 y = 0; y < 4; ++y)
                for (UInt32 x = 0; x < 4; ++x) coverage->pData[y * coverage->Pitch + x] = x < 2 ? 255 : 64;
            GPtr<GTexture> glyphs = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
            if (updated) {
                // The dynamic texture is then filled by one update covering all 4 x 4 texels from
                // the same coverage image.
                ASSERT_TRUE(glyphs->InitDynamicTexture(4, 4, GImageBase::Image_A_8, 0, 4, 4));
                GTexture::UpdateRect all;
                all.DestX = all.DestY = 0;
                all.Source = GRect<SInt32>(0, 0, 4, 4);
                glyphs->Update(0, 1, &all, coverage);
            } else {
                ASSERT_TRUE(glyphs->InitTexture(coverage));
            }
            // The composed passes start from a transparent target, so the alpha read back comes
            // only from the glyph.
            if (c.composed) r.context.clear(0, 0, 0, 0);
            r.pass(c.composed ? GColor(0u) : kBackground, [&](GRenderer* g) {
                GRenderer::BitmapDesc glyph;
                glyph.Coords = GRectF(0, 0, 640, 640);
                glyph.TextureCoords = GRectF(0, 0, 1, 1);
                glyph.Color = GColor(0, 0, 255, 255);
                g->DrawBitmaps(&glyph, 1, 0, 1, glyphs, GMatrix2D::Identity);
            }, GViewport(kSize, kSize, 0, 0, kSize, kSize, c.composed ? GViewport::View_AlphaComposite : 0));
            // Only an update through A4R4G4B4 keeps coverage in 4 bits, where 64 becomes 4 / 15 ≈
            // 0.267 instead of 64 / 255 ≈ 0.251.
            const double k = (c.refused.count(D3DFMT_A8L8) && updated ? 4 / 15.0 : 64 / 255.0);
            if (c.composed) {
                // Premultiplied, then blended once more: alpha k * k.
                EXPECT_NEAR(r.at(4, 16).a, 255, 2);
                EXPECT_NEAR(r.at(28, 16).a, Clamp255(255 * k * k), 3);
            } else {
                EXPECT_TRUE(Near(r.at(4, 16), Rgba{0, 0, 255, 255}));
                EXPECT_TRUE(Near(r.at(28, 16),
                                 Rgba{Clamp255(51 * (1 - k)), Clamp255(102 * (1 - k)), Clamp255(153 * (1 - k) + 255 * k), 255},
                                 3));
            }
        }
}

TEST(RendererPixels, DeviceLossInAPassLeavesTheNextFrameAsBefore) {
    GLRenderer r;
    REQUIRE_GL(r);
    // The image's owner refills the texture after the loss, as in a movie.
    GPtr<GImageInfo> info = GPtr<GImageInfo>::Adopt(new GImageInfo(QuarterImage()));
    const GCxform cx = SampleCxform();
    auto frame = [&](GRenderer* g) {
        DrawQuarterBitmap(g, info->GetTexture(g), cx);
        // A translucent green fill at 40 to 60, clear of the bitmap, exercises blending after the
        // textured draw.
        FillRect(g, GColor(0, 200, 0, 200), 40, 40, 60, 60);
    };
    r.pass(kBackground, frame);
    const std::vector<uint8_t> reference = r.image;

    r.pass(kBackground, [&](GRenderer* g) {
        DrawQuarterBitmap(g, info->GetTexture(g), cx);
        // The loss falls between the bitmap and the fill, so the rest of the pass runs on a lost
        // device.
        r.device->LoseDevice();  // in the middle of the pass
        FillRect(g, GColor(0, 200, 0, 200), 40, 40, 60, 60);
    });
    // Status is lost while the loss lasts, needs a reset once it ends, and only Reset returns the
    // device to use.
    EXPECT_EQ(r.renderer->CheckDisplayStatus(), GRendererD3D9::Display_Lost);
    r.device->EndLoss();
    EXPECT_EQ(r.renderer->CheckDisplayStatus(), GRendererD3D9::Display_NeedsReset);
    ASSERT_EQ(r.device->Reset(nullptr), D3D_OK) << r.device->LastError();

    // Cleared before the repaint so the byte-for-byte comparison cannot pass on pixels left from
    // the reference frame.
    r.context.clear(0, 0, 0, 0);
    r.pass(kBackground, frame);
    EXPECT_TRUE(r.image == reference);
}

// The device compiles a program when a draw first uses it, so taking the
// device no longer proves that every program of the renderer compiles:
// each text is compiled here on its own.
TEST(GLDevicePrograms, EveryRendererProgramCompiles) {
    // The 8 x 8 context only provides a current OpenGL context for compiling.
    GLTestContext context(8, 8);
    if (!context.ready()) GTEST_SKIP() << "no OpenGL here: " << context.error();
    // The log is fetched only on failure, up to 1023 characters plus terminator. The shader is
    // deleted on both outcomes, so each check leaves no object behind.
    auto compiles = [](GLenum stage, const char* text) {
        const GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        char log[1024] = {};
        if (!ok) glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        glDeleteShader(shader);
        return ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << log;
    };
    // Each vertex text is compiled twice, with and without UBYTE4N, for indices 1 to
    // VertexShaderCount - 1.
    for (bool ubyte4n : {false, true})
        for (int i = 1; i < GD3D9Programs::VertexShaderCount; ++i) {
            SCOPED_TRACE("vertex shader " + std::to_string(i) + (ubyte4n ? " (UBYTE4N)" : ""));
            EXPECT_TRUE(compiles(GL_VERTEX_SHADER, GD3D9Programs::VertexShaderText(i, ubyte4n)));
        }
    for (int slot = 1; slot < GD3D9Programs::PixelSlotCount; ++slot)
        if (const char* text = GD3D9Programs::PixelShaderText(slot)) {
            SCOPED_TRACE("pixel slot " + std::to_string(slot));
            EXPECT_TRUE(compiles(GL_FRAGMENT_SHADER, text));
        }
}

// A pixel program that does not compile is accepted at creation; a draw
// with it does nothing and leaves the compiler's log in LastError, and
// draws with other programs go on as before.
TEST(GLDevicePrograms, AProgramThatDoesNotCompileFailsItsDrawsOnly) {
    GLTestContext context(kSize, kSize);
    if (!context.ready()) GTEST_SKIP() << "no OpenGL here: " << context.error();
    GLDevice::Options options;
    options.targetWidth = options.targetHeight = kSize;
    options.followDeviceEvents = false;
    std::string why;
    GLDevice* device = GLDevice::Create(options, &why);
    ASSERT_NE(device, nullptr) << why;

    // The profile string follows the stage. A failed compile leaves code null, which the assertion
    // after the three calls catches.
    auto shader = [](ShaderStage stage, const std::string& text) {
        ShaderCode* code = nullptr;
        EXPECT_EQ(CompileShader(text.c_str(), UINT(text.size()), "main",
                                stage == ShaderStage::Vertex ? "vs_2_0" : "ps_2_0", &code, nullptr),
                  D3D_OK);
        return code;
    };
    ShaderCode* vertexCode = shader(ShaderStage::Vertex,
                                    "#version 120\nattribute vec4 a_position;\n"
                                    "void main()\n{\n    gl_Position = a_position;\n}\n");
    ShaderCode* redCode = shader(ShaderStage::Pixel, "#version 120\nvoid main()\n{\n    gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n}\n");
    ShaderCode* brokenCode = shader(ShaderStage::Pixel, "#version 120\nvoid main()\n{\n    gl_FragColor = noSuchColour;\n}\n");
    ASSERT_TRUE(vertexCode && redCode && brokenCode);
    VertexShader* vertex = nullptr;
    PixelShader* red = nullptr;
    PixelShader* broken = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vertexCode, &vertex), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(redCode, &red), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(brokenCode, &broken), D3D_OK);
    EXPECT_EQ(device->LastError(), "");
    // A single FLOAT2 position at offset 0 of stream 0, matching the quad's two-float stride.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END};
    VertexDeclaration* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);

    // Clip-space corners in triangle-strip order cover the whole target, so the centre pixel is
    // always inside.
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    // Clearing to opaque black before each draw makes a draw that writes nothing read as black.
    // Depth testing and culling are turned off so that neither can hide the quad. The centre is
    // read at byte (32 * 64 + 32) * 4.
    auto drawWith = [&](PixelShader* pixel) {
        context.clear(0, 0, 0, 1);
        device->SaveHostState();
        device->SetRenderState(D3DRS_ZENABLE, 0);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetVertexDeclaration(declaration);
        device->SetVertexShader(vertex);
        device->SetPixelShader(pixel);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 2 * sizeof(float));
        device->RestoreHostState();
        const std::vector<uint8_t> image = context.read();
        const uint8_t* centre = &image[(size_t(kSize / 2) * kSize + kSize / 2) * 4];
        return Rgba{centre[0], centre[1], centre[2], centre[3]};
    };
    EXPECT_TRUE(Near(drawWith(broken), Rgba{0, 0, 0, 255}));
    EXPECT_NE(device->LastError().find("noSuchColour"), std::string::npos) << device->LastError();
    EXPECT_TRUE(Near(drawWith(red), Rgba{255, 0, 0, 255}));
    // Black again after a red draw shows that the broken program does not fall back to the program
    // used before it.
    EXPECT_TRUE(Near(drawWith(broken), Rgba{0, 0, 0, 255}));

    // Declaration and shader objects are released before the code they were made from, and the
    // device last.
    for (Unknown* made : std::initializer_list<Unknown*>{declaration, broken, red, vertex, brokenCode, redCode, vertexCode})
        made->Release();
    device->Release();
}

}  // namespace
