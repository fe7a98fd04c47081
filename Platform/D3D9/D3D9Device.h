#pragma once
// The Direct3D 9-shaped device the movie renderer draws with: reference-
// counted objects (device, buffers, textures and their level surfaces,
// vertex declarations, shaders) and the device's state and draw calls, in
// the shape the renderer's tables are written for. Two implementations:
// GLDevice (over the current OpenGL context) and RecordingDevice (keeps
// every call and state, for unit tests).
//
// Shaders are GLSL texts (see D3D9Shader.h) with the register conventions
// of the original programs: vertex constants c0-c7 as "vc[8]", pixel
// constants c0-c3 as "pc[4]", samplers s0 and s1; inputs POSITION0,
// TEXCOORD0, COLOR0 and COLOR1 as a_position, a_texcoord0, a_color0 and
// a_color1, and the varyings v_texcoord0, v_texcoord1, v_color0, v_color1.
//
// Device loss: a lost device answers TestCooperativeLevel with
// D3DERR_DEVICELOST, then D3DERR_DEVICENOTRESET until Reset; resources of
// the default pool stop working when the device is lost.

#include "Platform/D3D9/D3D9Types.h"

#include <atomic>
#include <string>

namespace qv::d3d9 {

class Device;

// Intrusive count: created with 1, deleted at the last Release.
class Unknown {
public:
    virtual ~Unknown() = default;
    UINT AddRef() { return ++mRefCount; }
    UINT Release() {
        const UINT left = --mRefCount;
        if (left == 0) delete this;
        return left;
    }

protected:
    Unknown() = default;
    Unknown(const Unknown&) = delete;
    Unknown& operator=(const Unknown&) = delete;

private:
    std::atomic<UINT> mRefCount{1};
};

// The factory a device came from; answers with the implementation's name.
class Direct3D : public Unknown {
public:
    virtual std::string GetAdapterDescription() const = 0;
};

class Resource : public Unknown {
public:
    virtual HRESULT GetDevice(Device** device) = 0;
};

class Surface : public Resource {
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

class BaseTexture : public Resource {
public:
    virtual DWORD GetLevelCount() = 0;
};

class Texture : public BaseTexture {
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetSurfaceLevel(UINT level, Surface** surface) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
};

class VertexBuffer : public Resource {
public:
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual UINT GetSize() const = 0;
};

class IndexBuffer : public Resource {
public:
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual UINT GetSize() const = 0;
};

class VertexDeclaration : public Unknown {};
class VertexShader : public Unknown {};
class PixelShader : public Unknown {};

// A shader text checked for its stage (see D3D9Shader.h).
class ShaderCode;

class Device : public Unknown {
public:
    virtual HRESULT GetDirect3D(Direct3D** direct3d) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT TestCooperativeLevel() = 0;
    // Makes a lost device usable again once its loss is over.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;

    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  Texture** texture) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, D3DPOOL pool, VertexBuffer** buffer) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IndexBuffer** buffer) = 0;
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, VertexDeclaration** declaration) = 0;
    virtual HRESULT CreateVertexShader(const ShaderCode* code, VertexShader** shader) = 0;
    virtual HRESULT CreatePixelShader(const ShaderCode* code, PixelShader** shader) = 0;
    // Copies a rectangle of a system-memory surface into a default-pool one.
    virtual HRESULT UpdateSurface(Surface* source, const RECT* sourceRect, Surface* destination,
                                  const POINT* destinationPoint) = 0;

    virtual HRESULT GetRenderTarget(DWORD index, Surface** surface) = 0;
    // D3DERR_NOTFOUND when the target has neither depth nor stencil.
    virtual HRESULT GetDepthStencilSurface(Surface** surface) = 0;

    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Clears the viewport (or the given rectangles) regardless of the write masks.
    virtual HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;

    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetTexture(DWORD stage, BaseTexture* texture) = 0;

    virtual HRESULT SetVertexDeclaration(VertexDeclaration* declaration) = 0;
    virtual HRESULT SetVertexShader(VertexShader* shader) = 0;
    virtual HRESULT SetPixelShader(PixelShader* shader) = 0;
    virtual HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT vector4Count) = 0;
    virtual HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT vector4Count) = 0;

    virtual HRESULT SetStreamSource(UINT stream, VertexBuffer* buffer, UINT offset, UINT stride) = 0;
    virtual HRESULT SetStreamSourceFreq(UINT stream, UINT divider) = 0;
    virtual HRESULT SetIndices(IndexBuffer* buffer) = 0;

    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, UINT minVertexIndex,
                                         UINT numVertices, UINT startIndex, UINT primitiveCount) = 0;
    // Vertices from memory, with the current declaration and shaders.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                    UINT stride) = 0;
};

// The vertex count of a primitive run.
inline UINT VertexCountOf(D3DPRIMITIVETYPE type, UINT primitiveCount) {
    switch (type) {
    case D3DPT_POINTLIST: return primitiveCount;
    case D3DPT_LINELIST: return primitiveCount * 2;
    case D3DPT_LINESTRIP: return primitiveCount + 1;
    case D3DPT_TRIANGLELIST: return primitiveCount * 3;
    case D3DPT_TRIANGLESTRIP: return primitiveCount + 2;
    }
    return 0;
}

}  // namespace qv::d3d9
