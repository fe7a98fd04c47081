/*
 * Gives a GTexture and a GRenderer whose overrides do nothing and report failure or emptiness: the
 * texture refuses every initialisation and never holds valid data, and the renderer reports no
 * capabilities, refuses event handlers and draws nothing.
 */
#pragma once
// A renderer and a texture that draw nothing, for tests of code that only
// needs textures to exist (image creation, image information). Tests derive
// their fakes from these and override what they observe.

#include "Gmv/Kernel/GRenderer.h"

namespace qvtest {

// Every init call returns false, so code creating images sees the texture as not made.
class NullTexture : public GTexture
{
public:
    bool InitDynamicTexture(int, int, int, int, int, int) override { return false; }
    bool InitTexture(GImageBase*, int, int) override { return false; }
    bool InitTextureFromFile(const char*, int, int) override { return false; }
    void Update(int, int, const UpdateRect*, const GImageBase*) override {}
    // No owning renderer is reported.
    GRenderer* GetRenderer() const override { return nullptr; }
    bool IsDataValid() const override { return false; }
    // User data is not kept: the setter drops it and the getter gives 0.
    UPInt GetUserData() const override { return 0; }
    void SetUserData(UPInt) override {}
    void AddChangeHandler(ChangeHandler*) override {}
    void RemoveChangeHandler(ChangeHandler*) override {}
};

class NullRenderer : public GRenderer
{
public:
    // Returns false and leaves the caller's struct as it was.
    bool GetRenderCaps(RenderCaps*) override { return false; }
    void BeginDisplay(GColor, const GViewport&, float, float, float, float) override {}
    void EndDisplay() override {}
    void SetMatrix(const GMatrix2D&) override {}
    void SetUserMatrix(const GMatrix2D&) override {}
    void SetCxform(const GCxform&) override {}
    void PushBlendMode(BlendType) override {}
    void PopBlendMode() override {}
    void SetVertexData(const void*, int, VertexFormat, CachedData*) override {}
    void SetIndexData(const void*, int, IndexFormat, CachedData*) override {}
    void ReleaseCachedData(CachedData*, CachedDataType) override {}
    void DrawIndexedTriangles(int, int, int, int, int) override {}
    void DrawLineStrip(int, int) override {}
    void LineStyleDisable() override {}
    void LineStyleColor(GColor) override {}
    void FillStyleDisable() override {}
    void FillStyleColor(GColor) override {}
    void FillStyleBitmap(const FillTexture*) override {}
    void FillStyleGouraud(GouraudFillType, const FillTexture*, const FillTexture*, const FillTexture*) override {}
    void DrawBitmaps(const BitmapDesc*, int, int, int, const GTexture*, const GMatrix2D&, CachedData*) override {}
    void BeginSubmitMask(SubmitMaskMode) override {}
    void EndSubmitMask() override {}
    void DisableMask() override {}
    // Hands back the caller's pointer with nothing filled in.
    Stats* GetRenderStats(Stats* stats, bool) override { return stats; }
    void ReleaseResources() override {}
    // Handlers are refused, so none is ever called back.
    bool AddEventHandler(EventHandler*) override { return false; }
    void RemoveEventHandler(EventHandler*) override {}
};

}  // namespace qvtest
