/*
 * Makes in-memory vertex buffers itself and records each one in the manager's own vertex-buffer
 * set before handing it out.
 */
#include "tests/support/HeadlessBufferManager.h"

namespace qvtest {

Ogre::HardwareVertexBufferSharedPtr HeadlessBufferManager::createVertexBuffer(size_t vertexSize, size_t numVerts,
                                                                              Ogre::HardwareBuffer::Usage usage,
                                                                              bool /*useShadowBuffer*/) {
    // In memory already: a shadow copy would add nothing.
    auto* buffer = new Ogre::DefaultHardwareVertexBuffer(this, vertexSize, numVerts, usage);
    {
        // The set is guarded by the manager's mutex, held only for the insert.
        OGRE_LOCK_MUTEX(mVertexBuffersMutex);
        mVertexBuffers.insert(buffer);
    }
    // The shared pointer owns the buffer from here on.
    return Ogre::HardwareVertexBufferSharedPtr(buffer);
}

}  // namespace qvtest
