#pragma once
// The OpenGL storage of a buffer the device writes while draws read it: the
// renderer's dynamic vertex and index buffers, and the stream of the
// device's memory draws.
//
// Where the context has immutable buffer storage, the storage is mapped once,
// persistently and coherently, and a lock is only a pointer into it. No
// OpenGL call then tells the driver that a buffer its pending draws read was
// written: after such a write the software rasteriser finished the whole
// frame drawn so far before the next draw, so every movie draw after a write
// waited for the scene. A discarding lock after draws gives the buffer new
// storage (the old one lives on while the driver still reads it), as a
// driver does for a Direct3D discard; an appending lock writes in place,
// which its promise not to touch what draws read makes safe. A lock with
// neither promise waits for the draws, as on Direct3D.
//
// Elsewhere each lock maps its range: OpenGL's unsynchronized and
// invalidating maps stand for the appending and discarding locks.

#include "Platform/D3D9/D3D9Types.h"
#include "Platform/D3D9/GLApi.h"

#include <cstdint>

namespace qv::d3d9 {

class GLBufferStorage {
public:
    GLBufferStorage() = default;
    ~GLBufferStorage() { release(); }
    GLBufferStorage(const GLBufferStorage&) = delete;
    GLBufferStorage& operator=(const GLBufferStorage&) = delete;

    // Makes the storage; false (and none) when OpenGL refused it.
    bool create(UINT size, bool persistent, bool readable);
    void release();

    GLuint name() const { return mName; }
    UINT size() const { return mSize; }
    bool isPersistent() const { return mMapping != nullptr; }

    // Room for bytes at offset, written until unmap; flags are the
    // Direct3D lock flags. Null when OpenGL refused.
    void* map(UINT offset, UINT bytes, DWORD flags);
    void unmap();

    // A draw read the storage: a discarding lock must not write into it again.
    void noteDrawn() { mDrawn = true; }
    // Tells storages apart for the device's cache of attribute bindings:
    // unlike OpenGL names, which a driver may hand out again, never reused.
    uint64_t serial() const { return mSerial; }

private:
    bool make();
    bool renew();

    GLuint mName = 0;
    UINT mSize = 0;
    bool mPersistent = false, mReadable = false;
    void* mMapping = nullptr;  // the persistent mapping
    bool mDrawn = false;
    uint64_t mSerial = 0;
};

}  // namespace qv::d3d9
