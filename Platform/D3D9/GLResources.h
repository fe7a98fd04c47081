#pragma once
// The resources of the GL device: textures with their level surfaces,
// vertex and index buffers, declarations and shaders. Private to the
// device's sources.

#include "Platform/D3D9/D3D9Device.h"
#include "Platform/D3D9/GLApi.h"
#include "Platform/D3D9/GLBufferStorage.h"

#include <string>
#include <vector>

namespace qv::d3d9 {

class GLDeviceImpl;

// How a device format is stored and uploaded.
struct GLFormat {
    GLenum internalFormat = 0, format = 0, type = 0;
    bool compressed = false;
    bool known() const { return internalFormat != 0; }
};
GLFormat GLFormatOf(D3DFORMAT format);

// Bookkeeping shared by every resource: its device (cleared when the device
// dies first), its pool, and whether a device loss took its OpenGL object.
class GLResource {
public:
    virtual ~GLResource() = default;
    // Device loss (default pool) or the device's death: the OpenGL object goes.
    virtual void releaseGL() = 0;
    GLDeviceImpl* device = nullptr;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    bool lost = false;
};

class GLTexture : public Texture, public GLResource {
public:
    GLTexture(GLDeviceImpl* owner, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    // A texture of another owner, drawn but never deleted.
    GLTexture(GLDeviceImpl* owner, GLuint wrappedName, UINT width, UINT height);
    ~GLTexture() override;
    // Makes the OpenGL texture (not for system memory); false when OpenGL refused.
    bool createGL();
    void releaseGL() override;

    HRESULT GetDevice(Device** device) override;
    DWORD GetLevelCount() override { return levels; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, Surface** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    UINT levelWidth(UINT level) const { return width >> level ? width >> level : 1; }
    UINT levelHeight(UINT level) const { return height >> level ? height >> level : 1; }
    // System-memory pixels of a level, with their pitch.
    uint8_t* memory(UINT level, UINT* pitch);
    // Copies a rectangle of rows into a level of the OpenGL texture.
    void upload(UINT level, const RECT& rect, const void* data, UINT pitch);

    UINT width, height, levels;
    DWORD usage;
    D3DFORMAT format;
    GLuint name = 0;
    bool wrapped = false;

private:
    struct Lock {
        bool active = false;
        RECT rect;
        UINT pitch = 0;
        std::vector<uint8_t> staging;
    };
    std::vector<std::vector<uint8_t>> mMemory;  // system-memory levels
    std::vector<Lock> mLocks;
};

class GLSurface : public Surface {
public:
    // A level of a texture (keeps the texture alive).
    GLSurface(GLTexture* texture, UINT level);
    // The target or its depth-stencil buffer: a description only.
    explicit GLSurface(const D3DSURFACE_DESC& desc);
    ~GLSurface() override;
    HRESULT GetDevice(Device** device) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    GLTexture* texture = nullptr;
    UINT level = 0;

private:
    D3DSURFACE_DESC mDesc;
};

template <class Base>
class GLBuffer : public Base, public GLResource {
public:
    GLBuffer(GLDeviceImpl* owner, UINT length, DWORD usage, D3DPOOL pool, D3DFORMAT indexFormat = D3DFMT_UNKNOWN);
    ~GLBuffer() override;
    // Makes the OpenGL storage, mapped persistently when it is dynamic and
    // the context allows (GLBufferStorage.h).
    bool createGL(bool persistentWhenDynamic);
    void releaseGL() override;
    HRESULT GetDevice(Device** device) override;
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    UINT GetSize() const override { return size; }

    GLuint name() const { return storage.name(); }

    UINT size;
    DWORD usage;
    D3DFORMAT indexFormat;
    GLBufferStorage storage;

private:
    bool mLocked = false;
};
using GLVertexBuffer = GLBuffer<VertexBuffer>;
using GLIndexBuffer = GLBuffer<IndexBuffer>;

class GLVertexDeclaration : public VertexDeclaration {
public:
    std::vector<D3DVERTEXELEMENT9> elements;
};

// The varyings a vertex program writes, so that generated fragment
// programs read only those.
enum GLVaryings : unsigned { Varying_Color0 = 1, Varying_Color1 = 2, Varying_Texcoord0 = 4, Varying_Texcoord1 = 8 };

// A shader keeps its text and is compiled when a draw first needs it: a
// renderer creates every program it may use when it takes the device, and
// compiling them all then would put the whole cost before the first frame
// even when nothing is drawn. A text that does not compile is tried once;
// draws with it then do nothing and LastError holds the compiler's log.
class GLShader {
public:
    virtual ~GLShader();
    GLDeviceImpl* device = nullptr;  // cleared when the device dies first
    std::string source;              // emptied once compiled
    GLuint name = 0;
    bool refused = false;            // the text did not compile
    unsigned varyings = 0;
};
// Programs linked from a shader go with it.
class GLVertexShader : public VertexShader, public GLShader {
public:
    ~GLVertexShader() override;
};
class GLPixelShader : public PixelShader, public GLShader {
public:
    ~GLPixelShader() override;
};

}  // namespace qv::d3d9
