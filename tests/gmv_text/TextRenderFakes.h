// A renderer that keeps what text drawing hands it: 8-bit textures whose
// contents follow their Update calls, bitmap quads, colour transforms,
// matrices, masks and line strips; and glyph shapes built from boxes.
#pragma once

#include "Gmv/Kernel/GImage.h"
#include "Gmv/Shapes/GMvPathData.h"
#include "Gmv/Shapes/GMvShape.h"
#include "support/NullRenderer.h"

#include <vector>

namespace TextTest {

// A texture kept as one byte per pixel, so its contents can be read back with At.
class FakeTexture : public qvtest::NullTexture
{
public:
    explicit FakeTexture(GRenderer* r) : pRenderer(r) {}
    // When FailInit is set, initialisation fails. Otherwise every init clears the texture to w×h
    // zero bytes, whatever the format, and adds to Inits.
    bool InitDynamicTexture(int w, int h, int format, int, int, int) override
    {
        if (FailInit)
            return false;
        Width = w;
        Height = h;
        Format = format;
        Pixels.assign((size_t)w * h, 0);
        ++Inits;
        return true;
    }
    // Each rectangle copies its source area byte by byte to DestX/DestY. For example, Source
    // (2,3)-(4,5) with Dest (10,0) puts image byte (2,3) at pixel (10,0). Only level 0 writes
    // pixels; other levels are recorded only, and destinations outside the texture are skipped.
    void Update(int level, int count, const UpdateRect* rects, const GImageBase* image) override
    {
        ++UpdateCalls;
        for (int i = 0; i < count; ++i) {
            const UpdateRect& r = rects[i];
            Updates.push_back(r);
            for (int y = r.Source.Top; y < r.Source.Bottom; ++y)
                for (int x = r.Source.Left; x < r.Source.Right; ++x) {
                    int tx = r.DestX + x - r.Source.Left, ty = r.DestY + y - r.Source.Top;
                    if (level == 0 && tx >= 0 && ty >= 0 && tx < Width && ty < Height)
                        Pixels[(size_t)ty * Width + tx] = image->pData[(size_t)y * image->Pitch + x];
                }
        }
    }
    GRenderer* GetRenderer() const override { return pRenderer; }
    bool IsDataValid() const override { return true; }
    void AddChangeHandler(ChangeHandler* h) override { Handlers.push_back(h); }
    void RemoveChangeHandler(ChangeHandler* h) override
    {
        // Stepping i back after an erase rechecks the element that shifted down, so every copy of
        // h goes.
        for (size_t i = 0; i < Handlers.size(); ++i)
            if (Handlers[i] == h)
                Handlers.erase(Handlers.begin() + (long)i--);
    }
    void Fire(ChangeHandler::EventType e)
    {
        // Iterating over a copy lets a handler remove itself inside OnChange.
        std::vector<ChangeHandler*> copy = Handlers;
        for (ChangeHandler* h : copy)
            h->OnChange(pRenderer, e);
    }
    // There is no bounds check; x and y must lie inside the texture.
    UByte At(int x, int y) const { return Pixels[(size_t)y * Width + x]; }

    GRenderer* pRenderer;
    int Width = 0, Height = 0, Format = 0, Inits = 0, UpdateCalls = 0;
    bool FailInit = false;
    std::vector<UByte> Pixels;
    std::vector<UpdateRect> Updates;
    std::vector<ChangeHandler*> Handlers;
};

class FakeRenderer : public qvtest::NullRenderer
{
public:
    struct BitmapCall
    {
        std::vector<BitmapDesc> Quads;
        const GTexture* Texture;
        GMatrix2D Matrix;
    };
    // Each release matches the extra reference CreateTexture took.
    ~FakeRenderer() override
    {
        for (FakeTexture* t : Textures)
            t->Release();
    }
    // When FailCreate is set, this returns null. Otherwise the caller gets one reference and the
    // renderer keeps the other.
    GTexture* CreateTexture() override
    {
        if (FailCreate)
            return nullptr;
        FakeTexture* t = new FakeTexture(this);
        t->AddRef();  // the renderer keeps one for the test
        Textures.push_back(t);
        return t;
    }
    bool GetRenderCaps(RenderCaps* caps) override
    {
        // Tests choose the capability bits through Caps.
        caps->CapBits = Caps;
        return true;
    }
    // Only the latest matrix is kept, while every colour transform is appended.
    void SetMatrix(const GMatrix2D& m) override { Matrix = m; }
    void SetCxform(const GCxform& cx) override { Cxforms.push_back(cx); }
    void DrawBitmaps(const BitmapDesc* quads, int, int start, int count, const GTexture* t, const GMatrix2D& m,
                     CachedData*) override
    {
        // Only the drawn range [start, start + count) of the quads is kept, along with the texture
        // and the matrix.
        Bitmaps.push_back(BitmapCall{std::vector<BitmapDesc>(quads + start, quads + start + count), t, m});
    }
    void DrawLineStrip(int, int lines) override { LineStrips.push_back(lines); }
    // The triangle counts add up across all calls.
    void DrawIndexedTriangles(int, int, int, int, int count) override { Triangles += count; }
    void FillStyleColor(GColor c) override { FillColors.push_back(c.Raw); }
    void BeginSubmitMask(SubmitMaskMode mode) override { MaskEvents.push_back(int(mode)); }
    void EndSubmitMask() override { MaskEvents.push_back(10); }
    void DisableMask() override { MaskEvents.push_back(20); }
    bool AddEventHandler(EventHandler* h) override
    {
        EventHandlers.push_back(h);
        return true;
    }
    void RemoveEventHandler(EventHandler* h) override
    {
        for (size_t i = 0; i < EventHandlers.size(); ++i)
            if (EventHandlers[i] == h)
                EventHandlers.erase(EventHandlers.begin() + (long)i--);
    }
    void FireEvent(int event)
    {
        // The copy lets a handler unregister itself during its event.
        std::vector<EventHandler*> copy = EventHandlers;
        for (EventHandler* h : copy)
            h->OnEvent(this, event);
    }

    UInt32 Caps = 0;
    bool FailCreate = false;
    std::vector<FakeTexture*> Textures;
    GMatrix2D Matrix;
    std::vector<GCxform> Cxforms;
    std::vector<BitmapCall> Bitmaps;
    std::vector<int> MaskEvents;  // submit modes, 10 end of a submission, 20 masking off
    std::vector<EventHandler*> EventHandlers;
    std::vector<int> LineStrips;
    std::vector<UInt32> FillColors;
    int Triangles = 0;
};

// A glyph outline of closed boxes in glyph units (y down), fill 1 inside.
inline GMvShapeNoStyles* BoxGlyph(std::initializer_list<GRectF> boxes)
{
    GMvShapeNoStyles* shape = new GMvShapeNoStyles(242);
    GMvPathPacker packer;
    // Each box becomes its own closed path with fill 1. Coordinates are cut to integers.
    for (const GRectF& b : boxes) {
        packer.Reset();
        packer.SetFill0(1);
        packer.SetMoveTo((SInt32)b.Left, (SInt32)b.Top);
        packer.LineToAbs((SInt32)b.Right, (SInt32)b.Top);
        packer.LineToAbs((SInt32)b.Right, (SInt32)b.Bottom);
        packer.LineToAbs((SInt32)b.Left, (SInt32)b.Bottom);
        packer.ClosePath();
        packer.PackPath(shape->GetAllocator(), shape->GetPathData());
    }
    GRectF r = shape->ComputeBound();
    // Bounds are stored and marked valid only when ComputeBound gives Left <= Right; otherwise the
    // flag stays unset.
    if (r.Left <= r.Right) {
        shape->SetShapeBounds(r);
        shape->SetFlag(GMvShapeBase::Flag_ValidBounds, true);
    }
    // The caller owns the returned shape.
    return shape;
}

} // namespace TextTest
