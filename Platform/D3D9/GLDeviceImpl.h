#pragma once
// The GL device's implementation (see GLDevice.h). Its sources:
// GLDeviceImpl.cpp (creation, loss, resources, states), GLDeviceDraw.cpp
// (turning the state into OpenGL and drawing), GLPrograms.cpp (linking
// programs, fixed-function stand-ins), GLResources.cpp, GLHostState.cpp.

#include "Platform/D3D9/DeviceStates.h"
#include "Platform/D3D9/GLApi.h"
#include "Platform/D3D9/GLDevice.h"
#include "Platform/D3D9/GLHostState.h"
#include "Platform/D3D9/GLResources.h"

#include <map>
#include <set>
#include <string>

namespace qv::d3d9 {

class GLDeviceImpl final : public GLDevice {
public:
    GLDeviceImpl(const Options& options, const GLContextInfo& info);
    ~GLDeviceImpl() override;

    // Device
    HRESULT GetDirect3D(Direct3D** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT TestCooperativeLevel() override { return mLevel; }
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
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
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
    HRESULT SetStreamSourceFreq(UINT, UINT) override { return D3D_OK; }
    HRESULT SetIndices(IndexBuffer* buffer) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;

    // GLDevice
    void SetTarget(UINT width, UINT height, bool topDown) override;
    void SaveHostState() override;
    void RestoreHostState() override;
    Texture* WrapTexture(unsigned glTexture, UINT width, UINT height) override;
    void SetWrappedTexture(Texture* wrapped, unsigned glTexture, UINT width, UINT height) override;
    void LoseDevice() override;
    void EndLoss() override;
    std::string LastError() const override { return mLastError; }

    // For the resources.
    bool operational() const { return mLevel == D3D_OK; }
    void registerResource(GLResource* resource) { mResources.insert(resource); }
    void unregisterResource(GLResource* resource, Unknown* asUnknown);
    void noteError(const std::string& what) { mLastError = what; }
    // Whether dynamic buffers are mapped persistently (GLBufferStorage.h).
    bool persistentBuffers() const { return mInfo.bufferStorage && !mOptions.noBufferStorage; }
    void registerShader(GLShader* shader) { mShaders.insert(shader); }
    void unregisterShader(GLShader* shader) { mShaders.erase(shader); }
    // Drops the programs linked from a shader that goes.
    void forgetShader(const void* shader, bool vertex);
    const std::string& lastError() const { return mLastError; }

private:
    struct ProgramInfo {
        GLuint name = 0;
        GLint vertexConstants = -1, pixelConstants = -1, positionFixup = -1, textureFactor = -1;
        // What the program's uniforms hold: each is sent again only when the
        // device's value changed since. Every uniform that changes makes the
        // software rasteriser copy its whole fragment state for the next draw.
        unsigned vertexConstantsUploaded = 0, pixelConstantsUploaded = 0;  // the versions below; 0: none
        float positionFixupUploaded[4] = {};
        DWORD textureFactorUploaded = 0;
        bool positionFixupKnown = false, textureFactorKnown = false;
        bool linked = false;
    };
    // The program of the last draw and what chose it: draws with the same
    // shaders (and, without a pixel shader, the same texture-stage settings)
    // skip the look-up.
    struct ProgramChoice {
        const void* vertex = nullptr;
        const void* pixel = nullptr;
        unsigned stagesVersion = 0;
        ProgramInfo* program = nullptr;
    };
    // What of the OpenGL state the device set last (valid within a pass).
    struct AppliedState {
        bool valid = false;
        DWORD blend[7] = {};
        DWORD depth[3] = {};
        DWORD stencil[8] = {};
        DWORD colorWrite = 0;
        DWORD scissor = 0;
        RECT scissorRect;
        D3DVIEWPORT9 viewport;
        UINT targetHeight = 0;
        DWORD raster[2] = {};
        GLuint program = 0;
        GLuint textures[GLHostState::Units] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};  // ~0: unknown
        bool samplersBound = false;
        // The attribute set-up of the last draw.
        const void* attributeDeclaration = nullptr;
        uint64_t attributeStorage = 0;  // GLBufferStorage::serial
        uintptr_t attributeBase = ~uintptr_t(0);
        UINT attributeStride = 0;
    };

    // GLDeviceDraw.cpp
    bool prepareDraw();
    void applyRenderStates();
    void applySamplers();
    void applyTextures();
    bool applyProgram();
    void setAttributes(const GLBufferStorage& storage, uintptr_t base, UINT stride);
    // Sets the attributes for vertices at offset and answers the vertex a
    // draw starts from: where the offset is whole vertices (and, for indexed
    // draws, the context can add a base vertex) the attributes stay at the
    // buffer's start, so that draws streaming through one buffer leave
    // OpenGL's vertex set-up as it was instead of changing it every time.
    GLint bindVertices(const GLBufferStorage& storage, uintptr_t offset, UINT stride, bool byFirstVertex);
    void applyViewport();
    GLint targetY(int32_t top, int32_t height) const;

    // The format of the bound framebuffer's depth and stencil buffers
    // (D3DFMT_UNKNOWN: neither).
    D3DFORMAT queryDepthStencilFormat();

    // GLPrograms.cpp
    ProgramInfo* programFor(GLVertexShader* vertex, GLPixelShader* pixel);
    GLuint compile(GLenum stage, const std::string& text);
    // Compiles a shader's text the first time it is needed; false when it
    // does not compile (then or before).
    bool compiled(GLShader* shader, GLenum stage);
    bool link(ProgramInfo* program, GLuint vertex, GLuint fragment);
    std::string fixedFunctionKey() const;

    Options mOptions;
    GLContextInfo mInfo;
    ProgramChoice mLastProgram;
    unsigned mStagesVersion = 1;  // raised when a texture-stage setting changes
    HRESULT mLevel = D3D_OK;
    std::string mLastError;
    int mEventHandler = 0;
    Direct3D* mDirect3D = nullptr;
    std::set<GLResource*> mResources;
    std::set<GLShader*> mShaders;

    DeviceStates mStates;
    bool mSamplersDirty[8] = {};
    float mVertexConstants[8][4] = {};
    float mPixelConstants[4][4] = {};
    // Raised only when a constant's value changes.
    unsigned mVertexConstantsVersion = 1, mPixelConstantsVersion = 1;
    GLTexture* mTextures[8] = {};
    GLVertexDeclaration* mDeclaration = nullptr;
    GLVertexShader* mVertexShader = nullptr;
    GLPixelShader* mPixelShader = nullptr;
    GLVertexBuffer* mStream = nullptr;
    UINT mStreamOffset = 0, mStreamStride = 0;
    GLIndexBuffer* mIndices = nullptr;
    D3DVIEWPORT9 mViewport;
    RECT mScissorRect;

    GLuint mVertexArray = 0;
    GLuint mSamplers[8] = {};
    // What memory ("UP") draws stream through, and where the next one goes.
    static constexpr UINT MemoryStreamBytes = 64 * 1024;
    GLBufferStorage mMemoryVertices;
    UINT mMemoryVerticesPosition = 0;
    std::map<std::pair<const void*, std::string>, ProgramInfo> mPrograms;
    GLHostState mHost;
    bool mInsideHostBracket = false;
    // The depth-stencil format found within the current host bracket.
    struct DepthStencilAnswer {
        bool known = false;
        D3DFORMAT format = D3DFMT_UNKNOWN;
    } mDepthStencil;
    AppliedState mApplied;
};

// Binds a texture (or buffer) for an upload outside the draw state and puts
// the previous binding and pixel-store state back afterwards.
class GLScopedUpload {
public:
    explicit GLScopedUpload(GLuint texture);
    ~GLScopedUpload();

private:
    GLint mTexture = 0, mAlignment = 4, mRowLength = 0, mSkipPixels = 0, mSkipRows = 0, mUnpackBuffer = 0;
};
class GLScopedArrayBuffer {
public:
    explicit GLScopedArrayBuffer(GLuint buffer);
    ~GLScopedArrayBuffer();

private:
    GLint mPrevious = 0;
};

}  // namespace qv::d3d9
