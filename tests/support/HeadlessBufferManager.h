#pragma once
// Buffers in memory for OGRE without a render system, kept as the game's GL
// render system keeps its buffers.
//
// OGRE's DefaultHardwareBufferManager makes its buffers through an inner
// manager that never registers them, so a buffer's destruction tells no one:
// the software-animation copies the inner manager made of it stay listed
// under the freed buffer's address, and a later buffer at that address
// (another mesh's, of another size) is handed one of them, which software
// skinning then writes past. This manager makes its vertex buffers itself
// and registers them, as GL's does: a buffer that goes takes its copies with
// it, and the root's frame end expires the copies' licenses.

#include <OgreDefaultHardwareBufferManager.h>

namespace qvtest {

class HeadlessBufferManager : public Ogre::DefaultHardwareBufferManager {
public:
    Ogre::HardwareVertexBufferSharedPtr createVertexBuffer(size_t vertexSize, size_t numVerts,
                                                           Ogre::HardwareBuffer::Usage usage,
                                                           bool useShadowBuffer = false) override;
};

}  // namespace qvtest
