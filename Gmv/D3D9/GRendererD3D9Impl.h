// The Direct3D 9 renderer: the movie player's drawing on a device handed in
// from outside (the engine's adapter passes the one over OGRE's context).
// It turns the renderer interface into device states, the programs of
// GD3D9ShaderPrograms.h and draws fed through one dynamic vertex and one
// dynamic index buffer, owns the list of its textures and follows the
// device through loss. Without pixel shaders the texture-stage settings of
// GD3D9StateTables.h take the programs' place, with a second additive pass
// for colour-transform add terms.
//
// Its work is split by concern: GRendererD3D9Impl.cpp (device, video mode,
// loss, textures, statistics), GRendererD3D9Display.cpp (display passes,
// matrices, blend modes, masks), GRendererD3D9Styles.cpp (styles and the
// pixel stage), GRendererD3D9Draw.cpp (draws).
//
// Beyond the original renderer: uploaded vertex and index arrays are drawn
// again only while the dynamic buffer still holds them (a wrap of the
// buffer, or another write, re-uploads or re-binds them); triangles whose
// indices lie outside the vertex data are dropped; 32-bit indices are drawn
// by expanding the triangles; line strips longer than the vertex buffer are
// drawn in pieces; an empty movie rectangle gives a finite view matrix.
#pragma once

#include "Gmv/D3D9/GD3D9DynamicBuffers.h"
#include "Gmv/D3D9/GRendererD3D9.h"
#include "Gmv/Kernel/GArray.h"
#include "Gmv/Kernel/GLock.h"

class GTextureD3D9Impl;

class GRendererD3D9Impl : public GRendererD3D9
{
public:
    GRendererD3D9Impl();
    ~GRendererD3D9Impl() override;

    // GRenderer
    bool GetRenderCaps(RenderCaps* caps) override;
    GTexture* CreateTexture() override;
    void BeginDisplay(GColor backgroundColor, const GViewport& viewport, float x0, float x1, float y0,
                      float y1) override;
    void EndDisplay() override;
    void SetMatrix(const GMatrix2D& m) override { CurrentMatrix = m; }
    void SetUserMatrix(const GMatrix2D& m) override { UserMatrix = m; }
    void SetCxform(const GCxform& cx) override { CurrentCxform = cx; }
    void PushBlendMode(BlendType mode) override;
    void PopBlendMode() override;
    void SetVertexData(const void* vertices, int numVertices, VertexFormat format, CachedData* cache) override;
    void SetIndexData(const void* indices, int numIndices, IndexFormat format, CachedData* cache) override;
    void ReleaseCachedData(CachedData*, CachedDataType) override {}
    void DrawIndexedTriangles(int baseVertexIndex, int minVertexIndex, int numVertices, int startIndex,
                              int triangleCount) override;
    void DrawLineStrip(int baseVertexIndex, int lineCount) override;
    void LineStyleDisable() override;
    void LineStyleColor(GColor color) override;
    void FillStyleDisable() override;
    void FillStyleColor(GColor color) override;
    void FillStyleBitmap(const FillTexture* fill) override;
    void FillStyleGouraud(GouraudFillType type, const FillTexture* texture0, const FillTexture* texture1,
                          const FillTexture* texture2) override;
    void DrawBitmaps(const BitmapDesc* bitmaps, int bitmapCount, int startIndex, int count, const GTexture* texture,
                     const GMatrix2D& m, CachedData* cache) override;
    void BeginSubmitMask(SubmitMaskMode mode) override;
    void EndSubmitMask() override;
    void DisableMask() override;
    Stats* GetRenderStats(Stats* stats, bool resetStats) override;
    void ReleaseResources() override;
    bool AddEventHandler(EventHandler*) override { return false; }
    void RemoveEventHandler(EventHandler*) override {}

    // GRendererD3D9
    bool SetVideoMode(qv::d3d9::Device* device, const qv::d3d9::D3DPRESENT_PARAMETERS* parameters, UInt32 flags,
                      UInt64 window) override;
    bool ResetVideoMode() override;
    DisplayStatus CheckDisplayStatus() override;
    qv::d3d9::Direct3D* GetDirect3D() const override;
    qv::d3d9::Device* GetDevice() const override { return pDevice; }
    bool GetPresentParams(qv::d3d9::D3DPRESENT_PARAMETERS* parameters) const override;
    void SetLog(GMvLog* log) override { pLog = log; }

    // For the textures.
    bool IsModeSet() const { return ModeSet; }
    bool UsesDynamicTextures() const { return UseDynamicTextures; }
    qv::d3d9::D3DFORMAT GetAlphaTextureFormat() const { return AlphaTextureFormat; }
    void SetAlphaTextureFormat(qv::d3d9::D3DFORMAT format) { AlphaTextureFormat = format; }
    UInt32 GetMaxTextureSize() const { return MaxTextureSize; }
    GMvLog* GetLog() const { return pLog; }
    // The scratch surface of a format in system memory (made on first use);
    // null for formats without one.
    qv::d3d9::Surface* GetScratchSurface(qv::d3d9::D3DFORMAT format, qv::d3d9::Texture** texture);
    UInt32 GetScratchWidth() const { return ScratchWidth; }
    UInt32 GetScratchHeight() const { return ScratchHeight; }
    // A dying texture's device texture, released later on the drawing thread.
    void QueueRelease(qv::d3d9::BaseTexture* texture);
    void UnlinkTexture(GTextureD3D9Impl* texture);

private:
    // What the fill or the line style of the next draw is.
    struct FillTextureState
    {
        GTexture* pTexture = nullptr;
        GMatrix2D TextureMatrix;
        UInt32 WrapMode = Wrap_Repeat;
        UInt32 SampleMode = Sample_Linear;

        FillTextureState() = default;
        // A copy of the caller's record, or the empty state for none.
        explicit FillTextureState(const FillTexture* fill)
        {
            if (fill) {
                pTexture = fill->pTexture;
                TextureMatrix = fill->TextureMatrix;
                WrapMode = fill->WrapMode;
                SampleMode = fill->SampleMode;
            }
        }
    };
    struct StyleState
    {
        enum Mode { Disabled = 0, Solid = 1, Bitmap = 2, Gouraud = 3 };
        int Mode = Disabled;
        int GouraudType = 0;
        GColor Color;
        GCxform Cxform;
        bool HasAdd = false;
        FillTextureState Fill[2];

        void Disable();
        // A solid colour, passed through the colour transform.
        void SetSolid(GColor color, const GCxform& cxform);
    };
    // The vertex or index data a draw reads, and where the dynamic buffer
    // holds it once uploaded.
    struct SourceData
    {
        const void* pData = nullptr;
        int Count = 0;
        int Format = 0;
        UInt32 Stride = 0;
        GD3D9DynamicBuffers::Placement Uploaded;
        int MaxIndex = -1;  // indices: the largest one, found on first use
    };

    // Device set-up (GRendererD3D9Impl.cpp).
    bool CreateShaders();
    void ReleaseShaders();
    void ReleaseDeferredTextures();
    void ReleaseScratch();
    // Every live texture drops its device texture (not user textures when asked).
    void ReleaseTextureContents(bool keepUserTextures);

    // Display (GRendererD3D9Display.cpp).
    void ApplyBlendMode(int mode);
    void UploadMatrices(const GMatrix2D& m);
    void ProbeDepthStencil();

    // Styles (GRendererD3D9Styles.cpp).
    void ApplyStyle(const StyleState& style, int vertexFormat);
    void SetPixelSlot(int slot, int pass);
    void ApplyFixedFunction(int slot, int pass);
    void SetSolidColor(GColor color);
    void SetCxformConstants(const GCxform& cx);
    bool SetTextureStage(int stage, const FillTextureState& fill);
    void SetStageFilter(int stage, UInt32 sampleMode);
    void SetAlphaBlendEnable(bool on);
    void SetDeclarationAndShader(int declaration, int shader);
    qv::d3d9::BaseTexture* TextureOf(const GTexture* texture);

    // Draws (GRendererD3D9Draw.cpp).
    bool UploadVertices();
    bool BindUploadedVertices();
    bool IndicesInRange(int baseVertexIndex, int startIndex, int triangleCount);
    UInt32 IndexAt(int position) const;
    void DrawExpanded(int baseVertexIndex, int startIndex, int triangleCount);
    void DrawIndexedChunks(int baseVertexIndex, int minVertexIndex, int numVertices, int startIndex,
                           int triangleCount);
    bool NeedsAdditivePass(const StyleState& style) const;
    void BeginAdditivePass(const StyleState& style);
    void EndAdditivePass();
    void CountDraw(int triangles);

    bool ModeSet = false;
    UInt32 AlphaComposite = 0;
    bool UsePixelShaders = false;
    bool SeparateAlphaBlend = false;
    int CurrentDeclaration = 0, CurrentVertexShader = 0, CurrentPixelSlot = 0, CurrentPixelPass = 0;
    UInt32 VideoModeFlags = 0;
    bool Ubyte4nColors = false;
    qv::d3d9::VertexDeclaration* Declarations[5] = {};
    qv::d3d9::VertexShader* VertexShaders[6] = {};
    qv::d3d9::PixelShader* PixelShaders[30] = {};
    // The same programs with transform(c) = c, for the identity transform.
    qv::d3d9::PixelShader* PlainPixelShaders[30] = {};
    // The colour transform last given to the pixel constants is the identity,
    // and the bound program is the plain form of its slot.
    bool IdentityCxform = false, CurrentPixelPlain = false;
    qv::d3d9::Device* pDevice = nullptr;
    UInt32 MaxTextureSize = 0;

    bool MaskProbed = false, StencilAvailable = false, MultiBitStencil = false, DepthAvailable = false;
    bool DrawingMask = false;
    UInt32 StencilLevel = 0;
    qv::d3d9::DWORD StencilIncrement = 0, StencilDecrement = 0;

    qv::d3d9::D3DFORMAT AlphaTextureFormat = qv::d3d9::D3DFMT_L8;
    float DisplayWidth = 0, DisplayHeight = 0;
    GMatrix2D UserMatrix, ViewMatrix, CurrentMatrix;
    GCxform CurrentCxform;

    GTextureD3D9Impl* pTextureList = nullptr;  // head of the circular list
    GLock TexturesLock;
    Stats RenderStats;

    GD3D9DynamicBuffers Buffers;
    SourceData Vertices, Indices;

    UInt32 StageFilter[2] = {1, 1};
    int CurrentBlendMode = 0;
    garray<int> BlendModeStack;
    // The blend states last sent, so that re-applying the same mode is free.
    int AppliedBlendMode = -1;
    int AppliedAlphaBlend = -1;

    qv::d3d9::D3DPRESENT_PARAMETERS PresentParams;
    UInt64 Window = 0;
    UInt32 ScratchWidth = 512, ScratchHeight = 512;
    qv::d3d9::Texture* ScratchTextures[4] = {};
    qv::d3d9::Surface* ScratchSurfaces[4] = {};
    bool UseDynamicTextures = false;

    garray<qv::d3d9::BaseTexture*> DeferredReleases;
    GLock DeferredLock;

    StyleState FillStyle, LineStyle;
    GMvLog* pLog = nullptr;
};
