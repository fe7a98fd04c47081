#include "tests/support/TestVertexData.h"

#include <OgreHardwareBufferManager.h>
#include <OgreVertexIndexData.h>

namespace qvtest {

namespace {
// One buffer of three floats a vertex, bound at source 0.
Ogre::VertexData* threeFloatVertices(const std::vector<float>& vertices) {
    auto* data = new Ogre::VertexData();
    data->vertexCount = vertices.size() / 3;
    Ogre::HardwareVertexBufferSharedPtr buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        3 * sizeof(float), data->vertexCount, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    buffer->writeData(0, buffer->getSizeInBytes(), vertices.data());
    data->vertexBufferBinding->setBinding(0, buffer);
    return data;
}
}  // namespace

Ogre::VertexData* positionData(const std::vector<float>& positions) {
    Ogre::VertexData* data = threeFloatVertices(positions);
    data->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    return data;
}

Ogre::VertexData* twoFloatPositionData(const std::vector<float>& positions) {
    std::vector<float> vertices;
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3)
        vertices.insert(vertices.end(), {0.0f, positions[i], positions[i + 1]});
    Ogre::VertexData* data = threeFloatVertices(vertices);
    data->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT1, Ogre::VES_TEXTURE_COORDINATES);
    data->vertexDeclaration->addElement(0, sizeof(float), Ogre::VET_FLOAT2, Ogre::VES_POSITION);
    return data;
}

}  // namespace qvtest
