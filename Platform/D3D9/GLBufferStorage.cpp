/*
 * Wraps one OpenGL buffer that is either mapped once, persistently and coherently, or mapped anew
 * for each lock. The caller creates it, maps and unmaps around each write, and calls noteDrawn
 * after draws read it. A later map then decides whether to renew the storage, wait with glFinish,
 * or write in place. The serial changes with every new storage.
 */
#include "Platform/D3D9/GLBufferStorage.h"

#include "Platform/D3D9/GLDeviceImpl.h"

namespace qv::d3d9 {

bool GLBufferStorage::create(UINT size, bool persistent, bool readable) {
    release();
    mSize = size;
    mReadable = readable;
    // Drains earlier errors so that the checks after make() see only this creation's errors.
    while (glGetError() != GL_NO_ERROR) {
    }
    mPersistent = persistent;
    if (persistent && make() && glGetError() == GL_NO_ERROR) return true;
    // release() zeroes mSize, so the size is put back before the plain, non-persistent retry.
    release();
    mSize = size;
    mPersistent = false;
    return make() && glGetError() == GL_NO_ERROR;
}

bool GLBufferStorage::make() {
    // The counter is shared by every storage and starts at 1, so serial 0 only ever means no
    // storage.
    static uint64_t lastSerial = 0;
    mSerial = ++lastSerial;
    glGenBuffers(1, &mName);
    GLScopedArrayBuffer scope(mName);
    mDrawn = false;
    if (!mPersistent) {
        glBufferData(GL_ARRAY_BUFFER, mSize, nullptr, GL_STREAM_DRAW);
        return true;
    }
    const GLbitfield access =
        GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT | (mReadable ? GL_MAP_READ_BIT : 0);
    glBufferStorage(GL_ARRAY_BUFFER, mSize, nullptr, access);
    mMapping = glMapBufferRange(GL_ARRAY_BUFFER, 0, mSize, access);
    return mMapping != nullptr;
}

void GLBufferStorage::release() {
    if (mName) glDeleteBuffers(1, &mName);  // a mapped buffer is unmapped with it
    mName = 0;
    mMapping = nullptr;
    mSize = 0;
    mDrawn = false;
    mSerial = 0;
}

bool GLBufferStorage::renew() {
    const GLuint old = mName;
    void* const oldMapping = mMapping;
    const uint64_t oldSerial = mSerial;
    mName = 0;
    mMapping = nullptr;
    // When new storage cannot be made, the old storage is kept and glFinish waits for every
    // pending draw. Writing in place is then harmless, and the lock still succeeds.
    if (!make()) {
        if (mName) glDeleteBuffers(1, &mName);
        mName = old;
        mMapping = oldMapping;
        mSerial = oldSerial;
        // Without new storage the old one is written once the draws are done.
        glFinish();
        mDrawn = false;
        return true;
    }
    glDeleteBuffers(1, &old);
    return true;
}

void* GLBufferStorage::map(UINT offset, UINT bytes, DWORD flags) {
    if (!mName || offset > mSize || bytes > mSize - offset) return nullptr;
    if (mMapping) {
        // After draws, a discarding lock gets fresh storage. A lock with neither flag waits for
        // the draws. A NOOVERWRITE lock, or any lock before a draw, writes straight into the
        // mapping.
        if (mDrawn && (flags & D3DLOCK_DISCARD)) {
            renew();
        } else if (mDrawn && !(flags & D3DLOCK_NOOVERWRITE)) {
            glFinish();
            mDrawn = false;
        }
        return static_cast<uint8_t*>(mMapping) + offset;
    }
    GLbitfield access = GL_MAP_WRITE_BIT;
    // Without persistent mapping, a discard invalidates the whole buffer, and NOOVERWRITE maps
    // only the range, unsynchronised.
    if (flags & D3DLOCK_DISCARD)
        access |= GL_MAP_INVALIDATE_BUFFER_BIT;
    else if (flags & D3DLOCK_NOOVERWRITE)
        access |= GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
    GLScopedArrayBuffer scope(mName);
    return glMapBufferRange(GL_ARRAY_BUFFER, offset, bytes, access);
}

void GLBufferStorage::unmap() {
    if (!mName || mMapping) return;  // coherent: written data is already visible
    GLScopedArrayBuffer scope(mName);
    glUnmapBuffer(GL_ARRAY_BUFFER);
}

}  // namespace qv::d3d9
