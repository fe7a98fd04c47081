// A renderer that draws triangles into memory, for checking what shapes
// and movies hand to a renderer: positions through the current matrix and
// the display pass's movie rectangle (twips; 20 to a pixel before the first
// pass), flat colours, bitmap fills (sampled as a single colour per texture)
// and Gouraud fills with their vertex colours and coverage, composed over a
// transparent buffer (colours multiplied by coverage), and masks in a
// stencil. It records the calls too.
#pragma once

#include "support/NullRenderer.h"

#include "Gmv/Kernel/GMvVertexArray.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qvtest {

struct Rgba
{
    float r = 0, g = 0, b = 0, a = 0;
};

// A texture that takes any image and keeps nothing of it.
class StandInTexture : public qvtest::NullTexture
{
public:
    bool InitTexture(GImageBase*, int, int) override { return true; }
    bool IsDataValid() const override { return true; }
};

class RasterRenderer : public qvtest::NullRenderer
{
public:
    RasterRenderer(int width, int height, UInt32 capBits, UInt32 vertexFormats)
        : W(width), H(height), Pixels(size_t(width) * height), Caps(capBits), Formats(vertexFormats) {}

    bool GetRenderCaps(RenderCaps* caps) override
    {
        caps->CapBits = Caps;
        caps->VertexFormats = Formats;
        return true;
    }
    // Textures take every image when AcceptsTextures is set (their texels are
    // the stand-in colour), else none.
    GTexture* CreateTexture() override
    {
        return AcceptsTextures ? new qvtest::StandInTexture() : new qvtest::NullTexture();
    }
    void BeginDisplay(GColor background, const GViewport& vp, float x0, float x1, float y0, float y1) override
    {
        ++Passes;
        Background = background;
        const float sx = x1 != x0 ? float(vp.Width) / (x1 - x0) : 0, sy = y1 != y0 ? float(vp.Height) / (y1 - y0) : 0;
        View = GMatrix2D(sx, 0, float(vp.Left) - sx * x0, 0, sy, float(vp.Top) - sy * y0);
    }
    void BeginSubmitMask(SubmitMaskMode mode) override
    {
        Submitting = mode;
        ++MaskSubmits;
        if (mode == Mask_Clear) {
            std::fill(Stencil.begin(), Stencil.end(), 0);
            MaskLevel = 0;
        }
    }
    void EndSubmitMask() override
    {
        MaskLevel += Submitting == Mask_Decrement ? -1 : 1;
        Submitting = -1;
    }
    void DisableMask() override { MaskLevel = 0; }
    void SetMatrix(const GMatrix2D& m) override { Matrix = m; }
    void SetCxform(const GCxform& cx) override { Cxform = cx; }
    void SetVertexData(const void* v, int n, VertexFormat format, CachedData*) override
    {
        pVertices = v;
        VertexCount = n;
        Format = format;
    }
    void SetIndexData(const void* i, int n, IndexFormat, CachedData*) override
    {
        pIndices = static_cast<const UInt16*>(i);
        IndexCount = n;
    }
    void FillStyleColor(GColor c) override { Mode = Flat; Flat_ = c; }
    void FillStyleBitmap(const FillTexture*) override { Mode = Textured; ++BitmapFills; }
    void FillStyleGouraud(GouraudFillType type, const FillTexture* t0, const FillTexture*, const FillTexture*) override
    {
        Mode = Gouraud;
        GouraudTextured = t0 != nullptr;
        ++GouraudFills;
    }
    void LineStyleColor(GColor c) override { Line = c; }
    void DrawLineStrip(int base, int lines) override { LineStrips += 1; LinesDrawn += lines; (void)base; }
    void DrawIndexedTriangles(int base, int, int vertices, int start, int count) override
    {
        ++Draws;
        LastDrawVertices = vertices;
        Triangles += count;
        const GMvVertexFormatDesc* desc = GMvVertexFormatDesc::Get(Format);
        auto at = [&](int index) { return static_cast<const UByte*>(pVertices) + size_t(base + index) * desc->Stride; };
        for (int t = 0; t < count; ++t) {
            int idx[3] = {pIndices[start + 3 * t], pIndices[start + 3 * t + 1], pIndices[start + 3 * t + 2]};
            GPointF p[3];
            Rgba c[3];
            for (int k = 0; k < 3; ++k) {
                float x, y;
                desc->pInterface->GetVertexXY(at(idx[k]), &x, &y);
                p[k] = View.Transform(Matrix.Transform(GPointF(x, y)));
                c[k] = VertexColor(desc, at(idx[k]));
            }
            Rasterise(p, c);
        }
    }

    Rgba At(int x, int y) const { return Pixels[size_t(y) * W + x]; }
    // The colour at a pixel without the coverage factor (0 where nothing is).
    Rgba ColourAt(int x, int y) const
    {
        Rgba c = At(x, y);
        return c.a > 0 ? Rgba{c.r / c.a, c.g / c.a, c.b / c.a, c.a} : Rgba{};
    }
    int W, H;
    std::vector<Rgba> Pixels;
    std::vector<int> Stencil = std::vector<int>(size_t(W) * H);
    GMatrix2D View = GMatrix2D::Scaling(0.05f, 0.05f);
    GColor Background;
    int Passes = 0, MaskSubmits = 0, MaskLevel = 0, Submitting = -1;
    GMatrix2D Matrix;
    GCxform Cxform;
    int Draws = 0, Triangles = 0, LineStrips = 0, LinesDrawn = 0, BitmapFills = 0, GouraudFills = 0;
    int LastDrawVertices = 0;  // the vertex range of the last triangle draw
    bool GouraudTextured = false;
    bool AcceptsTextures = false;
    GColor Line;

private:
    enum FillMode { Flat, Textured, Gouraud };

    Rgba VertexColor(const GMvVertexFormatDesc* desc, const UByte* v) const
    {
        Rgba out;
        if (Mode == Flat) {
            out = {Flat_.GetRed() / 255.0f, Flat_.GetGreen() / 255.0f, Flat_.GetBlue() / 255.0f, Flat_.GetAlpha() / 255.0f};
        } else if (Mode == Textured) {
            out = {0.5f, 0.5f, 0.5f, 1};  // a stand-in texel
        } else {
            UInt32 c = desc->pInterface->GetColor(v);
            out = {(c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f, (c >> 24) / 255.0f};
            if (desc->Format == GRenderer::Vertex_XY16iCF32) {
                UInt32 f = desc->pInterface->GetFactors(v);
                out.a = (f >> 24) / 255.0f * (GouraudTextured ? 1.0f : out.a);
            }
        }
        out.a *= Cxform.M[GCxform::A][GCxform::Mult];
        return out;
    }

    void Rasterise(const GPointF* p, const Rgba* c)
    {
        float area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
        // A corner that is no finite number (a matrix that overflowed)
        // covers no pixel, as on a device.
        if (area == 0 || !std::isfinite(area))
            return;
        // The covered cells, held to the buffer before they become ints.
        const auto cell = [](float v, int lo, int hi) { return int(std::clamp(v, float(lo), float(hi))); };
        int x0 = cell(std::floor(std::min({p[0].x, p[1].x, p[2].x})), 0, W);
        int x1 = cell(std::ceil(std::max({p[0].x, p[1].x, p[2].x})), -1, W - 1);
        int y0 = cell(std::floor(std::min({p[0].y, p[1].y, p[2].y})), 0, H);
        int y1 = cell(std::ceil(std::max({p[0].y, p[1].y, p[2].y})), -1, H - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                float px = x + 0.5f, py = y + 0.5f;
                float w0 = ((p[1].x - px) * (p[2].y - py) - (p[1].y - py) * (p[2].x - px)) / area;
                float w1 = ((p[2].x - px) * (p[0].y - py) - (p[2].y - py) * (p[0].x - px)) / area;
                float w2 = 1 - w0 - w1;
                // Top-left style: a pixel on a shared edge is drawn once.
                if (w0 < 0 || w1 < 0 || w2 <= 0)
                    continue;
                int& stencil = Stencil[size_t(y) * W + x];
                if (Submitting >= 0) {
                    if (stencil == MaskLevel)
                        stencil += Submitting == Mask_Decrement ? -1 : 1;
                    continue;
                }
                if (MaskLevel > 0 && stencil != MaskLevel)
                    continue;
                Rgba s = {w0 * c[0].r + w1 * c[1].r + w2 * c[2].r, w0 * c[0].g + w1 * c[1].g + w2 * c[2].g,
                          w0 * c[0].b + w1 * c[1].b + w2 * c[2].b, w0 * c[0].a + w1 * c[1].a + w2 * c[2].a};
                Rgba& d = Pixels[size_t(y) * W + x];
                d.r = s.r * s.a + d.r * (1 - s.a);
                d.g = s.g * s.a + d.g * (1 - s.a);
                d.b = s.b * s.a + d.b * (1 - s.a);
                d.a = s.a + d.a * (1 - s.a);
            }
    }

    const void* pVertices = nullptr;
    int VertexCount = 0;
    VertexFormat Format = Vertex_None;
    const UInt16* pIndices = nullptr;
    int IndexCount = 0;
    FillMode Mode = Flat;
    GColor Flat_;
    UInt32 Caps, Formats;
};

}  // namespace qvtest
