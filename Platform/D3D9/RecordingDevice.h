#pragma once
// A D3D9-shaped device that draws nothing and remembers everything: every
// call in order as a line of text ("SetRenderState ALPHABLENDENABLE 1"),
// the current value of every state, constant, texture and shader, and the
// draws with their vertex bytes. Its capabilities, depth-stencil format and
// refusals are set by the test, and its loss is driven by hand.

#include "Platform/D3D9/D3D9Device.h"
#include "Platform/D3D9/DeviceStates.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qv::d3d9 {

class RecordingDevice : public Device {
public:
    struct Options {
        D3DCAPS9 caps = DefaultCaps();
        // D3DFMT_UNKNOWN: the target has neither depth nor stencil.
        D3DFORMAT depthStencilFormat = D3DFMT_D24S8;
        UINT targetWidth = 640, targetHeight = 480;
        // Texture formats whose creation fails.
        std::set<D3DFORMAT> refusedTextureFormats;
        // Buffers larger than these fail to be created (0: no limit).
        UINT maxVertexBufferBytes = 0, maxIndexBufferBytes = 0;
        static D3DCAPS9 DefaultCaps();
    };

    // One draw: its kind, primitive type and count, and the vertex bytes it
    // read (the stream range, or the memory of an "UP" draw).
    struct Draw {
        std::string call;
        D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
        UINT primitiveCount = 0;
        UINT stride = 0;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;  // indexed draws: the 16-bit indices used
        int32_t baseVertexIndex = 0;
    };

    static RecordingDevice* Create(const Options& options);
    static RecordingDevice* Create() { return Create(Options()); }

    const std::vector<std::string>& calls() const { return mCalls; }
    // The calls that start with a prefix ("SetRenderState", "Draw").
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;
    void clearCalls() { mCalls.clear(), mDraws.clear(); }
    const std::vector<Draw>& draws() const { return mDraws; }

    DWORD renderState(D3DRENDERSTATETYPE state) const;
    DWORD stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const;
    DWORD samplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const;
    const float* vertexConstant(UINT index) const { return mVertexConstants[index]; }
    const float* pixelConstant(UINT index) const { return mPixelConstants[index]; }
    BaseTexture* texture(DWORD stage) const { return stage < 8 ? mTextures[stage] : nullptr; }
    VertexDeclaration* declaration() const { return mDeclaration; }
    VertexShader* vertexShader() const { return mVertexShader; }
    PixelShader* pixelShader() const { return mPixelShader; }
    const D3DVIEWPORT9& viewport() const { return mViewport; }
    // The GLSL text a shader was created from ("" for none).
    static std::string shaderText(const VertexShader* shader);
    static std::string shaderText(const PixelShader* shader);
    // The element list of a declaration.
    static std::vector<D3DVERTEXELEMENT9> declarationElements(const VertexDeclaration* declaration);
    // Name of a resource in the call lines ("tex#2", "vb#1").
    static std::string nameOf(const Unknown* resource);
    // Format, size and level count of a texture made here.
    static D3DSURFACE_DESC textureDesc(const BaseTexture* texture);

    // What TestCooperativeLevel answers until Reset.
    void setCooperativeLevel(HRESULT result) { mCooperativeLevel = result; }
    void setRefusedTextureFormats(std::set<D3DFORMAT> formats) { mOptions.refusedTextureFormats = std::move(formats); }
    // Resources made by this device that are still alive (textures, their
    // level surfaces and buffers; not the target and depth surfaces).
    int liveResources() const { return int(mResources.size()) - mFixedSurfaces; }

    // Device
    HRESULT GetDirect3D(Direct3D** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          Texture** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, D3DPOOL pool, VertexBuffer** buffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IndexBuffer** buffer) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, VertexDeclaration** declaration) override;
    HRESULT CreateVertexShader(const ShaderCode* code, VertexShader** shader) override;
    HRESULT CreatePixelShader(const ShaderCode* code, PixelShader** shader) override;
    HRESULT UpdateSurface(Surface* source, const RECT* sourceRect, Surface* destination,
                          const POINT* destinationPoint) override;
    HRESULT GetRenderTarget(DWORD index, Surface** surface) override;
    HRESULT GetDepthStencilSurface(Surface** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetTexture(DWORD stage, BaseTexture* texture) override;
    HRESULT SetVertexDeclaration(VertexDeclaration* declaration) override;
    HRESULT SetVertexShader(VertexShader* shader) override;
    HRESULT SetPixelShader(PixelShader* shader) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT vector4Count) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT vector4Count) override;
    HRESULT SetStreamSource(UINT stream, VertexBuffer* buffer, UINT offset, UINT stride) override;
    HRESULT SetStreamSourceFreq(UINT stream, UINT divider) override;
    HRESULT SetIndices(IndexBuffer* buffer) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;

    // Bookkeeping of the resources (called by them): the slot where a
    // resource keeps its device is cleared when the device dies first.
    class Named;
    void resourceMade(Named* resource, RecordingDevice** deviceSlot);
    void resourceGone(Named* resource, Unknown* asUnknown);
    void record(std::string line) {
        if (!mQuiet) mCalls.push_back(std::move(line));
    }
    std::string nextName(const char* kind);

private:
    explicit RecordingDevice(const Options& options);
    ~RecordingDevice() override;
    bool usable() const { return mCooperativeLevel == D3D_OK; }

    Options mOptions;
    HRESULT mCooperativeLevel = D3D_OK;
    std::vector<std::string> mCalls;
    std::vector<Draw> mDraws;
    std::map<std::string, int> mNameCounters;
    std::map<Named*, RecordingDevice**> mResources;
    int mFixedSurfaces = 0;
    bool mQuiet = false;

    DeviceStates mStates;
    float mVertexConstants[256][4] = {};
    float mPixelConstants[32][4] = {};
    BaseTexture* mTextures[8] = {};
    VertexDeclaration* mDeclaration = nullptr;
    VertexShader* mVertexShader = nullptr;
    PixelShader* mPixelShader = nullptr;
    VertexBuffer* mStream = nullptr;
    UINT mStreamOffset = 0, mStreamStride = 0;
    IndexBuffer* mIndices = nullptr;
    D3DVIEWPORT9 mViewport;
    Surface* mRenderTarget = nullptr;
    Surface* mDepthStencil = nullptr;
    Direct3D* mDirect3D = nullptr;
};

}  // namespace qv::d3d9
