#include "Platform/D3D9/GLBufferStorage.h"

#include "Platform/D3D9/GLDeviceImpl.h"

namespace qv::d3d9 {

bool GLBufferStorage::create(UINT size, bool persistent, bool readable) {
    release();
    mSize = size;
    mReadable = readable;
    while (glGetError() != GL_NO_ERROR) {
    }
    mPersistent = persistent;
    if (persistent && make() && glGetError() == GL_NO_ERROR) return true;
    release();
    mSize = size;
    mPersistent = false;
    return make() && glGetError() == GL_NO_ERROR;
}

uint64_t GLBufferStorage::nextSerial() {
    static uint64_t lastSerial = 0;
    return ++lastSerial;
}

bool GLBufferStorage::make() {
    mSerial = nextSerial();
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
    for (const Retired& storage : mRetired) destroy(storage);
    mRetired.clear();
    if (mName) glDeleteBuffers(1, &mName);  // a mapped buffer is unmapped with it
    mName = 0;
    mMapping = nullptr;
    mSize = 0;
    mDrawn = false;
    mSerial = 0;
}

void GLBufferStorage::destroy(const Retired& storage) {
    if (storage.fence) glDeleteSync(storage.fence);
    glDeleteBuffers(1, &storage.name);
}

bool GLBufferStorage::takeRetired() {
    if (mRetired.empty()) return false;
    const Retired& oldest = mRetired.front();
    // A zero timeout only asks: the driver is not made to finish anything.
    const GLenum state = glClientWaitSync(oldest.fence, 0, 0);
    if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) return false;
    glDeleteSync(oldest.fence);
    mName = oldest.name;
    mMapping = oldest.mapping;
    mSerial = nextSerial();
    mDrawn = false;
    mRetired.erase(mRetired.begin());
    return true;
}

void GLBufferStorage::retire(const Retired& storage) {
    if (!storage.fence) {  // nothing tells when its draws are done
        destroy(storage);
        return;
    }
    if (mRetired.size() == RetiredKept) {
        destroy(mRetired.front());  // the driver frees it after its draws
        mRetired.erase(mRetired.begin());
    }
    mRetired.push_back(storage);
}

bool GLBufferStorage::renew() {
    const Retired old{mName, mMapping, glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)};
    const uint64_t oldSerial = mSerial;
    mName = 0;
    mMapping = nullptr;
    if (takeRetired() || make()) {
        retire(old);
        return true;
    }
    if (mName) glDeleteBuffers(1, &mName);
    if (old.fence) glDeleteSync(old.fence);
    mName = old.name;
    mMapping = old.mapping;
    mSerial = oldSerial;
    // Without other storage the old one is written once the draws are done.
    glFinish();
    mDrawn = false;
    return true;
}

void* GLBufferStorage::map(UINT offset, UINT bytes, DWORD flags) {
    if (!mName || offset > mSize || bytes > mSize - offset) return nullptr;
    if (mMapping) {
        if (mDrawn && (flags & D3DLOCK_DISCARD)) {
            renew();
        } else if (mDrawn && !(flags & D3DLOCK_NOOVERWRITE)) {
            glFinish();
            mDrawn = false;
        }
        return static_cast<uint8_t*>(mMapping) + offset;
    }
    GLbitfield access = GL_MAP_WRITE_BIT;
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
