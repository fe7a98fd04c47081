// The renderer's device, video mode, loss, texture list and statistics.
#include "Gmv/D3D9/GRendererD3D9Impl.h"

#include "Gmv/D3D9/GD3D9ShaderPrograms.h"
#include "Gmv/D3D9/GTextureD3D9Impl.h"
#include "Gmv/Kernel/GMvLog.h"
#include "Platform/D3D9/D3D9Shader.h"

#include <cstring>

using namespace qv::d3d9;

namespace
{

// The formats of the four scratch textures, by index.
const D3DFORMAT kScratchFormats[4] = {D3DFMT_L8, D3DFMT_A8L8, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8};

// Releases each non-null handle and nulls every entry, so a second call finds only nulls and
// releases nothing.
template <class T, size_t N>
void ReleaseAll(T* (&handles)[N])
{
    for (T*& handle : handles) {
        if (handle)
            handle->Release();
        handle = nullptr;
    }
}

}  // namespace

GRendererD3D9* GRendererD3D9::CreateRenderer() { return new GRendererD3D9Impl(); }

GRendererD3D9Impl::GRendererD3D9Impl()
{
    BlendModeStack.SetKeepOnEmpty(true);
    BlendModeStack.Reserve(16);
}

// ReleaseResources already resets the video mode when one is set. The calls after it clear
// whatever remains when none was set; the ReleaseAll-based ones otherwise find only nulls.
GRendererD3D9Impl::~GRendererD3D9Impl()
{
    ReleaseResources();
    ReleaseDeferredTextures();
    ReleaseScratch();
    Buffers.Release();
    ReleaseShaders();
}

// The fixed capabilities are filled in even without a mode, but the call then returns false and
// leaves out the device-dependent ones.
bool GRendererD3D9Impl::GetRenderCaps(RenderCaps* caps)
{
    caps->CapBits = Cap_CanLoseData | Cap_FillGouraud | Cap_Index16;
    caps->VertexFormats = (1u << Vertex_None) | (1u << Vertex_XY16i) | (1u << Vertex_XY16iC32) |
                          (1u << Vertex_XY16iCF32);
    caps->BlendModes = 0x36B;
    if (!ModeSet)
        return false;
    D3DCAPS9 deviceCaps;
    pDevice->GetDeviceCaps(&deviceCaps);
    if (UsePixelShaders)
        caps->CapBits |= Cap_FillGouraudTex | Cap_PixelShaders;
    // Nested masks need either the wrapping or the saturating stencil increment.
    if (deviceCaps.StencilCaps & (D3DSTENCILCAPS_INCRSAT | D3DSTENCILCAPS_INCR))
        caps->CapBits |= Cap_NestedMasks;
    caps->MaxTextureSize = deviceCaps.MaxTextureWidth;
    return true;
}

GTexture* GRendererD3D9Impl::CreateTexture()
{
    // Textures queued by QueueRelease are freed here, before a new one is made.
    ReleaseDeferredTextures();
    GLock::Locker lock(&TexturesLock);
    GTextureD3D9Impl* texture = new GTextureD3D9Impl(this);
    // The list is circular and doubly linked: a lone texture links to itself, and new ones go just
    // before the head, at the tail.
    if (!pTextureList) {
        texture->pPrev = texture->pNext = texture;
        pTextureList = texture;
    } else {
        texture->pNext = pTextureList;
        texture->pPrev = pTextureList->pPrev;
        pTextureList->pPrev->pNext = texture;
        pTextureList->pPrev = texture;
    }
    return texture;
}

void GRendererD3D9Impl::UnlinkTexture(GTextureD3D9Impl* texture)
{
    GLock::Locker lock(&TexturesLock);
    // A null pNext marks a texture already unlinked, so a repeat call does nothing.
    if (!texture->pNext)
        return;
    if (texture->pNext == texture) {
        pTextureList = nullptr;
    } else {
        texture->pPrev->pNext = texture->pNext;
        texture->pNext->pPrev = texture->pPrev;
        // If the head is removed, the list moves on to the next texture.
        if (pTextureList == texture)
            pTextureList = texture->pNext;
    }
    texture->pPrev = texture->pNext = nullptr;
}

// The release is deferred until the next ReleaseDeferredTextures; until then the queue keeps the
// texture under its own lock.
void GRendererD3D9Impl::QueueRelease(BaseTexture* texture)
{
    GLock::Locker lock(&DeferredLock);
    DeferredReleases.PushBack(texture);
}

void GRendererD3D9Impl::ReleaseDeferredTextures()
{
    GLock::Locker lock(&DeferredLock);
    for (UPInt i = 0; i < DeferredReleases.GetSize(); ++i)
        DeferredReleases[i]->Release();
    DeferredReleases.Clear();
}

bool GRendererD3D9Impl::CreateShaders()
{
    // Existing entries are skipped, so a call after a partial failure creates only what is
    // missing. Entry 0 is never created.
    for (int i = 1; i < GD3D9Programs::DeclarationCount; ++i)
        if (!Declarations[i] &&
            Failed(pDevice->CreateVertexDeclaration(GD3D9Programs::Declaration(i, Ubyte4nColors), &Declarations[i])))
            return false;
    // Compile errors go to the log when one is set, with the target profile named.
    auto compile = [this](const char* text, const char* profile, ShaderCode** code) {
        std::string errors;
        HRESULT hr = CompileShader(text, (UInt32)std::strlen(text), "main", profile, code, &errors);
        if (Failed(hr) && pLog)
            pLog->LogError("GRendererD3D9: %s program not compiled: %s\n", profile, errors.c_str());
        return !Failed(hr);
    };
    for (int i = 1; i < GD3D9Programs::VertexShaderCount; ++i) {
        if (VertexShaders[i])
            continue;
        ShaderCode* code = nullptr;
        if (!compile(GD3D9Programs::VertexShaderText(i, Ubyte4nColors), "vs_2_0", &code))
            return false;
        HRESULT hr = pDevice->CreateVertexShader(code, &VertexShaders[i]);
        // The compiled code is released whether or not shader creation succeeded.
        code->Release();
        if (Failed(hr))
            return false;
    }
    // Without pixel shaders, only declarations and vertex shaders are needed.
    if (!UsePixelShaders)
        return true;
    auto createPixelShaders = [&](const char* (*textOf)(int), qv::d3d9::PixelShader** shaders) {
        for (int slot = 1; slot < GD3D9Programs::PixelSlotCount; ++slot) {
            const char* text = textOf(slot);
            // Slots without program text stay null.
            if (!text || shaders[slot])
                continue;
            ShaderCode* code = nullptr;
            if (!compile(text, "ps_2_0", &code))
                return false;
            HRESULT hr = pDevice->CreatePixelShader(code, &shaders[slot]);
            code->Release();
            if (Failed(hr))
                return false;
        }
        return true;
    };
    return createPixelShaders(GD3D9Programs::PixelShaderText, PixelShaders) &&
           createPixelShaders(GD3D9Programs::PlainPixelShaderText, PlainPixelShaders);
}

void GRendererD3D9Impl::ReleaseShaders()
{
    ReleaseAll(Declarations);
    ReleaseAll(VertexShaders);
    ReleaseAll(PixelShaders);
    ReleaseAll(PlainPixelShaders);
}

void GRendererD3D9Impl::ReleaseScratch()
{
    ReleaseAll(ScratchSurfaces);
    ReleaseAll(ScratchTextures);
}

Surface* GRendererD3D9Impl::GetScratchSurface(D3DFORMAT format, Texture** texture)
{
    // Picks the cached slot by format. A format not in the table returns null and leaves *texture
    // as it was.
    for (int i = 0; i < 4; ++i) {
        if (kScratchFormats[i] != format)
            continue;
        // Created lazily as a one-level system-memory texture. If taking its surface fails, the
        // texture is released too, so both entries stay null together.
        if (!ScratchTextures[i]) {
            if (Failed(pDevice->CreateTexture(ScratchWidth, ScratchHeight, 1, 0, format, D3DPOOL_SYSTEMMEM,
                                              &ScratchTextures[i])))
                return nullptr;
            if (Failed(ScratchTextures[i]->GetSurfaceLevel(0, &ScratchSurfaces[i]))) {
                ScratchTextures[i]->Release();
                ScratchTextures[i] = nullptr;
                return nullptr;
            }
        }
        *texture = ScratchTextures[i];
        return ScratchSurfaces[i];
    }
    return nullptr;
}

bool GRendererD3D9Impl::SetVideoMode(Device* device, const D3DPRESENT_PARAMETERS* parameters, UInt32 flags,
                                     UInt64 window)
{
    if (!device || !parameters)
        return false;
    // A mode already set is fully reset before the new device is taken.
    if (ModeSet)
        ResetVideoMode();
    pDevice = device;
    // The reference taken here is dropped by ResetVideoMode, or below on failure.
    pDevice->AddRef();

    D3DCAPS9 caps;
    pDevice->GetDeviceCaps(&caps);
    // The low word of the version holds major and minor, so 0x0101 means version 1.1.
    UsePixelShaders = (caps.PixelShaderVersion & 0xFFFF) >= 0x0101;
    // Wrapping stencil operations come first, then saturating ones, then replace when neither is
    // supported.
    if (caps.StencilCaps & D3DSTENCILCAPS_INCR) {
        StencilIncrement = D3DSTENCILOP_INCR;
        StencilDecrement = D3DSTENCILOP_DECR;
    } else if (caps.StencilCaps & D3DSTENCILCAPS_INCRSAT) {
        StencilIncrement = D3DSTENCILOP_INCRSAT;
        StencilDecrement = D3DSTENCILOP_DECRSAT;
    } else {
        StencilIncrement = StencilDecrement = D3DSTENCILOP_REPLACE;
    }
    SeparateAlphaBlend = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND) != 0;
    Ubyte4nColors = (caps.DeclTypes & D3DDTCAPS_UBYTE4N) != 0;
    MaxTextureSize = caps.MaxTextureWidth < caps.MaxTextureHeight ? caps.MaxTextureWidth : caps.MaxTextureHeight;

    // On failure the device reference is dropped and ModeSet stays false.
    if (!CreateShaders() || !Buffers.Create(pDevice)) {
        ReleaseShaders();
        pDevice->Release();
        pDevice = nullptr;
        return false;
    }
    VideoModeFlags = flags;
    // Dynamic textures need both the device capability and the caller's flag.
    UseDynamicTextures = (caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES) && (flags & VMF_DynamicTextures);
    AlphaTextureFormat = D3DFMT_L8;
    PresentParams = *parameters;
    Window = window;
    ModeSet = true;
    return true;
}

void GRendererD3D9Impl::ReleaseTextureContents(bool keepUserTextures)
{
    GLock::Locker lock(&TexturesLock);
    if (!pTextureList)
        return;
    // Collected first: a change handler may release its texture.
    garray<GTextureD3D9Impl*> alive;
    GTextureD3D9Impl* t = pTextureList;
    do {
        // Textures whose count has already reached zero are skipped. The extra reference keeps the
        // others alive through their change handlers and is dropped right after.
        if (t->AddRefNotZero())
            alive.PushBack(t);
        t = t->pNext;
    } while (t != pTextureList);
    for (UPInt i = 0; i < alive.GetSize(); ++i) {
        GTextureD3D9Impl* texture = alive[i];
        // User textures are kept only when asked, as ResetVideoMode does; a lost device drops them
        // all.
        if (!(keepUserTextures && texture->IsUserTexture()))
            texture->ReleaseDeviceTexture(GTexture::ChangeHandler::Event_DataLost);
        texture->Release();
    }
}

bool GRendererD3D9Impl::ResetVideoMode()
{
    if (!ModeSet)
        return true;
    // Texture contents and buffers are released before the device reference they were made from.
    ReleaseDeferredTextures();
    ReleaseTextureContents(true);
    Buffers.Release();
    ReleaseScratch();
    ReleaseShaders();
    pDevice->Release();
    pDevice = nullptr;
    Window = 0;
    ModeSet = false;
    return true;
}

GRendererD3D9::DisplayStatus GRendererD3D9Impl::CheckDisplayStatus()
{
    if (!ModeSet)
        return Display_NoMode;
    // Any state other than OK unbinds stage 0, drops every texture's contents and marks the
    // buffers lost, while ModeSet stays true.
    const HRESULT level = pDevice->TestCooperativeLevel();
    if (level == D3D_OK)
        return Display_Ok;
    pDevice->SetTexture(0, nullptr);
    ReleaseTextureContents(false);
    Buffers.SetLost();
    return level == D3DERR_DEVICENOTRESET ? Display_NeedsReset : Display_Lost;
}

void GRendererD3D9Impl::ReleaseResources()
{
    {
        GLock::Locker lock(&TexturesLock);
        garray<GTextureD3D9Impl*> alive;
        // Each unlink moves the head on or empties the list, so the loop ends once every texture
        // is unlinked.
        while (pTextureList) {
            GTextureD3D9Impl* t = pTextureList;
            const bool live = t->AddRefNotZero();
            UnlinkTexture(t);
            if (live)
                alive.PushBack(t);
        }
        // Detached and released only after the whole list is drained.
        for (UPInt i = 0; i < alive.GetSize(); ++i) {
            alive[i]->Detach();
            alive[i]->Release();
        }
    }
    if (ModeSet)
        ResetVideoMode();
    else
        ReleaseDeferredTextures();
}

Direct3D* GRendererD3D9Impl::GetDirect3D() const
{
    Direct3D* direct3d = nullptr;
    if (pDevice)
        pDevice->GetDirect3D(&direct3d);
    return direct3d;
}

bool GRendererD3D9Impl::GetPresentParams(D3DPRESENT_PARAMETERS* parameters) const
{
    if (!ModeSet)
        return false;
    *parameters = PresentParams;
    return true;
}

GRenderer::Stats* GRendererD3D9Impl::GetRenderStats(Stats* stats, bool resetStats)
{
    *stats = RenderStats;
    // The copy is taken before the reset, so the caller gets the totals from before clearing.
    if (resetStats)
        RenderStats = Stats();
    return stats;
}

void GRendererD3D9Impl::CountDraw(int triangles)
{
    RenderStats.Triangles += (UInt32)triangles;
    RenderStats.Primitives += 1;
}

void GRendererD3D9Impl::SetVertexData(const void* vertices, int numVertices, VertexFormat format, CachedData*)
{
    // A fresh SourceData replaces the old one, so nothing recorded for the previous array, such as
    // its upload placement, carries over.
    Vertices = SourceData();
    Vertices.pData = vertices;
    Vertices.Count = vertices ? numVertices : 0;
    Vertices.Format = format;
    // The stride is 0 for Vertex_None, 8 for XY16iC32, 12 for XY16iCF32 and 4 for any other
    // format.
    Vertices.Stride = format == Vertex_None ? 0 : format == Vertex_XY16iC32 ? 8 : format == Vertex_XY16iCF32 ? 12 : 4;
}

void GRendererD3D9Impl::SetIndexData(const void* indices, int numIndices, IndexFormat format, CachedData*)
{
    Indices = SourceData();
    Indices.pData = indices;
    Indices.Count = indices ? numIndices : 0;
    Indices.Format = format;
    // Any format other than Index_16 and Index_32 gets stride 0.
    Indices.Stride = format == Index_16 ? 2 : format == Index_32 ? 4 : 0;
}
