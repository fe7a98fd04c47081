/*
 * Implements the device's textures, their level surfaces, the vertex and index buffers, and the
 * teardown of shaders, together with small scopes that bind a GL object and restore the earlier
 * binding. Each resource registers with its GLDeviceImpl when it is constructed and unregisters
 * when it is destroyed. Its GL object is made in createGL and dropped in releaseGL, separately
 * from construction, and locking is refused while lost is set or no GL object exists. Texture
 * locks point into per-level CPU copies for system-memory textures. For other pools they point
 * into a staging vector that UnlockRect uploads through GLScopedUpload. Buffer mapping is handed
 * to GLBufferStorage.
 */
#include "Platform/D3D9/GLResources.h"

#include "Platform/D3D9/D3D9Formats.h"
#include "Platform/D3D9/GLDeviceImpl.h"

#include <cstring>

namespace qv::d3d9 {

// Answers {internal format, pixel format, type, compressed}. Formats without a case give a
// value-initialised GLFormat.
GLFormat GLFormatOf(D3DFORMAT format) {
    switch (format) {
    // With GL_BGRA and unsigned bytes, the B, G, R, A byte order of D3D's little-endian ARGB
    // texels is read as it is.
    case D3DFMT_A8R8G8B8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false};
    // X8R8G8B8 is stored as RGB8, so the unused byte is dropped and alpha reads as 1.
    case D3DFMT_X8R8G8B8: return {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, false};
    case D3DFMT_A8B8G8R8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false};
    case D3DFMT_A4R4G4B4: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false};
    case D3DFMT_L8: return {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, false};
    case D3DFMT_A8L8: return {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, false};
    case D3DFMT_A8: return {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, false};
    // Compressed entries leave the pixel format and type at 0; only the internal format is used.
    case D3DFMT_DXT1: return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true};
    case D3DFMT_DXT3: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, true};
    case D3DFMT_DXT5: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true};
    default: return {};
    }
}

// ---- scoped bindings -----------------------------------------------------------------

GLScopedUpload::GLScopedUpload(GLuint texture) {
    // Only the binding of the active texture unit is saved and put back.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &mTexture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &mAlignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &mRowLength);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &mSkipPixels);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &mSkipRows);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &mUnpackBuffer);
    glBindTexture(GL_TEXTURE_2D, texture);
    // An alignment of 1 reads rows of any byte width tightly. Row length and skips of 0 plus no
    // unpack buffer make the data pointer address client memory from its first texel.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

GLScopedUpload::~GLScopedUpload() {
    glBindTexture(GL_TEXTURE_2D, GLuint(mTexture));
    glPixelStorei(GL_UNPACK_ALIGNMENT, mAlignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, mRowLength);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, mSkipPixels);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, mSkipRows);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(mUnpackBuffer));
}

GLScopedArrayBuffer::GLScopedArrayBuffer(GLuint buffer) {
    // Saves the array buffer binding and binds the given buffer; the destructor rebinds the saved
    // one.
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &mPrevious);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

GLScopedArrayBuffer::~GLScopedArrayBuffer() { glBindBuffer(GL_ARRAY_BUFFER, GLuint(mPrevious)); }

// ---- textures ------------------------------------------------------------------------

GLTexture::GLTexture(GLDeviceImpl* owner, UINT w, UINT h, UINT levelCount, DWORD usageFlags, D3DFORMAT textureFormat,
                     D3DPOOL texturePool)
    : width(w), height(h), levels(levelCount), usage(usageFlags), format(textureFormat) {
    device = owner;
    pool = texturePool;
    // One lock record per level lets different levels be locked at the same time.
    mLocks.resize(levels);
    if (pool == D3DPOOL_SYSTEMMEM) {
        // System-memory textures hold a zero-filled CPU copy per level, sized as RowBytes ×
        // RowCount, and never get a GL texture (see createGL).
        mMemory.resize(levels);
        for (UINT i = 0; i < levels; ++i)
            mMemory[i].assign(size_t(RowBytes(format, levelWidth(i))) * RowCount(format, levelHeight(i)), 0);
    }
    owner->registerResource(this);
}

GLTexture::GLTexture(GLDeviceImpl* owner, GLuint wrappedName, UINT w, UINT h)
    : width(w), height(h), levels(1), usage(0), format(D3DFMT_A8R8G8B8), name(wrappedName), wrapped(true) {
    device = owner;
    pool = D3DPOOL_MANAGED;  // survives loss: it is not the device's
    // A wrapped texture adopts an existing GL name as a single A8R8G8B8 level. releaseGL neither
    // deletes nor clears that name.
    mLocks.resize(1);
    owner->registerResource(this);
}

GLTexture::~GLTexture() {
    releaseGL();
    if (device) device->unregisterResource(this, this);
}

bool GLTexture::createGL() {
    if (pool == D3DPOOL_SYSTEMMEM) return true;
    const GLFormat gl = GLFormatOf(format);
    // Pending errors are drained so that the glGetError at the end reports only errors from this
    // creation.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &name);
    GLScopedUpload scope(name);
    std::vector<uint8_t> zeros;
    for (UINT i = 0; i < levels; ++i) {
        if (gl.compressed) {
            // Compressed levels need explicit zero data because glCompressedTexImage2D takes an
            // image size. Uncompressed levels pass nullptr and are left undefined.
            zeros.assign(size_t(RowBytes(format, levelWidth(i))) * RowCount(format, levelHeight(i)), 0);
            glCompressedTexImage2D(GL_TEXTURE_2D, GLint(i), gl.internalFormat, GLsizei(levelWidth(i)),
                                   GLsizei(levelHeight(i)), 0, GLsizei(zeros.size()), zeros.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, GLint(i), GLint(gl.internalFormat), GLsizei(levelWidth(i)),
                         GLsizei(levelHeight(i)), 0, gl.format, gl.type, nullptr);
        }
    }
    // Bounding the levels to those allocated keeps a texture with a short mip chain complete.
    // Example: levels 1 gives a max level of 0.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels) - 1);
    return glGetError() == GL_NO_ERROR;
}

void GLTexture::releaseGL() {
    if (name && !wrapped) glDeleteTextures(1, &name);
    if (!wrapped) name = 0;
}

HRESULT GLTexture::GetDevice(Device** out) {
    *out = device;
    if (device) device->AddRef();
    return device ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT GLTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= levels) return D3DERR_INVALIDCALL;
    desc->Format = format;
    desc->Usage = usage;
    desc->Pool = pool;
    desc->Width = levelWidth(level);
    desc->Height = levelHeight(level);
    return D3D_OK;
}

HRESULT GLTexture::GetSurfaceLevel(UINT level, Surface** surface) {
    if (level >= levels) return D3DERR_INVALIDCALL;
    *surface = new GLSurface(this, level);
    return D3D_OK;
}

// Returns null for a level out of range, and so for every level of a texture without CPU copies.
uint8_t* GLTexture::memory(UINT level, UINT* pitch) {
    if (level >= mMemory.size()) return nullptr;
    *pitch = RowBytes(format, levelWidth(level));
    return mMemory[level].data();
}

HRESULT GLTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
    // A level cannot be locked twice, and wrapped textures cannot be locked at all.
    if (level >= levels || mLocks[level].active || wrapped) return D3DERR_INVALIDCALL;
    RECT r = rect ? *rect : RECT{0, 0, int32_t(levelWidth(level)), int32_t(levelHeight(level))};
    // The rectangle must lie inside the level and be non-empty.
    if (r.left < 0 || r.top < 0 || r.right > int32_t(levelWidth(level)) || r.bottom > int32_t(levelHeight(level)) ||
        r.left >= r.right || r.top >= r.bottom)
        return D3DERR_INVALIDCALL;
    const bool blocks = IsCompressedFormat(format);
    // Compressed data is addressed in 4×4 blocks, so left and top must lie on the block grid.
    if (blocks && (r.left % 4 || r.top % 4)) return D3DERR_INVALIDCALL;
    Lock& lock = mLocks[level];
    if (pool == D3DPOOL_SYSTEMMEM) {
        UINT pitch = 0;
        uint8_t* bits = memory(level, &pitch);
        locked->Pitch = int32_t(pitch);
        // For compressed formats the offset counts in blocks. Example: top 8, left 4 gives 2 ×
        // pitch + 1 × BytesPerPixelOrBlock.
        locked->pBits = bits + size_t(blocks ? r.top / 4 : r.top) * pitch +
                        size_t(blocks ? r.left / 4 : r.left) * BytesPerPixelOrBlock(format);
    } else {
        if (lost || !name) return D3DERR_DEVICELOST;
        // The staging area covers only the locked rectangle, so its pitch is the row bytes of the
        // rectangle's width, not of the level.
        lock.pitch = RowBytes(format, UINT(r.right - r.left));
        lock.staging.assign(size_t(lock.pitch) * RowCount(format, UINT(r.bottom - r.top)), 0);
        locked->Pitch = int32_t(lock.pitch);
        locked->pBits = lock.staging.data();
    }
    lock.active = true;
    lock.rect = r;
    return D3D_OK;
}

HRESULT GLTexture::UnlockRect(UINT level) {
    if (level >= levels || !mLocks[level].active) return D3DERR_INVALIDCALL;
    Lock& lock = mLocks[level];
    lock.active = false;
    // Data written while the device is lost, or without a GL texture, is discarded. The staging
    // memory is freed either way.
    if (pool != D3DPOOL_SYSTEMMEM && name && !lost) upload(level, lock.rect, lock.staging.data(), lock.pitch);
    lock.staging.clear();
    lock.staging.shrink_to_fit();
    return D3D_OK;
}

void GLTexture::upload(UINT level, const RECT& rect, const void* data, UINT pitch) {
    const GLFormat gl = GLFormatOf(format);
    GLScopedUpload scope(name);
    const GLsizei w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (gl.compressed) {
        // The compressed size is pitch times the number of block rows in the rectangle.
        glCompressedTexSubImage2D(GL_TEXTURE_2D, GLint(level), rect.left, rect.top, w, h, gl.internalFormat,
                                  GLsizei(pitch * RowCount(format, UINT(h))), data);
        return;
    }
    // GL_UNPACK_ROW_LENGTH is in pixels. Example: pitch 256 at 4 bytes per pixel gives 64. Set
    // after the scope has zeroed it, it is restored when the scope ends.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pitch / BytesPerPixelOrBlock(format)));
    glTexSubImage2D(GL_TEXTURE_2D, GLint(level), rect.left, rect.top, w, h, gl.format, gl.type, data);
}

// ---- surfaces ------------------------------------------------------------------------

GLSurface::GLSurface(GLTexture* owner, UINT surfaceLevel) : texture(owner), level(surfaceLevel) {
    // The surface keeps its texture alive and describes the level as it was when the surface was
    // made.
    texture->AddRef();
    texture->GetLevelDesc(level, &mDesc);
}

// A surface without a texture has a description only: locking and GetDevice fail.
GLSurface::GLSurface(const D3DSURFACE_DESC& desc) : mDesc(desc) {}

GLSurface::~GLSurface() {
    if (texture) texture->Release();
}

HRESULT GLSurface::GetDevice(Device** device) {
    if (!texture) return D3DERR_INVALIDCALL;
    return texture->GetDevice(device);
}

HRESULT GLSurface::GetDesc(D3DSURFACE_DESC* desc) {
    *desc = mDesc;
    return D3D_OK;
}

HRESULT GLSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    return texture ? texture->LockRect(level, locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT GLSurface::UnlockRect() { return texture ? texture->UnlockRect(level) : D3DERR_INVALIDCALL; }

// ---- buffers -------------------------------------------------------------------------

template <class Base>
GLBuffer<Base>::GLBuffer(GLDeviceImpl* owner, UINT length, DWORD usageFlags, D3DPOOL bufferPool, D3DFORMAT format)
    : size(length), usage(usageFlags), indexFormat(format) {
    device = owner;
    pool = bufferPool;
    owner->registerResource(this);
}

template <class Base>
GLBuffer<Base>::~GLBuffer() {
    releaseGL();
    if (device) device->unregisterResource(this, this);
}

template <class Base>
bool GLBuffer<Base>::createGL(bool persistentWhenDynamic) {
    // Persistent mapping is asked for only when the device allows it and the buffer is dynamic.
    // The last argument is whether the buffer lacks D3DUSAGE_WRITEONLY.
    return storage.create(size, persistentWhenDynamic && (usage & D3DUSAGE_DYNAMIC),
                          !(usage & D3DUSAGE_WRITEONLY));
}

template <class Base>
void GLBuffer<Base>::releaseGL() {
    storage.release();
    // Clearing the lock flag lets a buffer that was locked when its storage went be locked again.
    mLocked = false;
}

template <class Base>
HRESULT GLBuffer<Base>::GetDevice(Device** out) {
    *out = device;
    if (device) device->AddRef();
    return device ? D3D_OK : D3DERR_INVALIDCALL;
}

template <class Base>
HRESULT GLBuffer<Base>::Lock(UINT offset, UINT bytes, void** data, DWORD flags) {
    *data = nullptr;
    // bytes > size - offset avoids overflowing offset + bytes, and checking offset first keeps the
    // subtraction from wrapping. Example: size 100, offset 90, bytes 20 is rejected because 20 >
    // 10.
    if (mLocked || offset > size || bytes > size - offset) return D3DERR_INVALIDCALL;
    if (lost || !name()) return D3DERR_DEVICELOST;
    // A size of 0 locks from offset to the end of the buffer.
    if (bytes == 0) bytes = size - offset;
    *data = storage.map(offset, bytes, flags);
    if (!*data) return D3DERR_INVALIDCALL;
    mLocked = true;
    return D3D_OK;
}

template <class Base>
HRESULT GLBuffer<Base>::Unlock() {
    if (!mLocked) return D3DERR_INVALIDCALL;
    mLocked = false;
    // While lost, the flag is cleared without unmapping.
    if (!lost) storage.unmap();
    return D3D_OK;
}

// The template bodies live in this file, so both buffer kinds are instantiated here.
template class GLBuffer<VertexBuffer>;
template class GLBuffer<IndexBuffer>;

GLShader::~GLShader() {
    if (device) device->unregisterShader(this);
    if (name) glDeleteShader(name);
}

// Runs before the base destructor deletes the shader name, so the programs linked from this shader
// go first.
GLVertexShader::~GLVertexShader() {
    if (device) device->forgetShader(this, true);
}

GLPixelShader::~GLPixelShader() {
    if (device) device->forgetShader(this, false);
}

}  // namespace qv::d3d9
