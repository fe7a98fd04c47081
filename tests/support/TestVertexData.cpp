/*
 * Builds OGRE vertex data for tests out of flat lists of floats. A shared helper copies the floats
 * into one vertex buffer bound at source 0. Each public function then adds declaration elements
 * that say how a vertex's floats are read: three as a position, a leading float then two as a
 * position, four as a position, or an unknown element type over a normal. The caller gets a newly
 * allocated VertexData.
 */
#include "tests/support/TestVertexData.h"

#include <OgreHardwareBufferManager.h>
#include <OgreVertexIndexData.h>

namespace qvtest {

namespace {
// One buffer of `floats` floats a vertex, bound at source 0.
Ogre::VertexData* floatVertices(const std::vector<float>& vertices, std::size_t floats = 3) {
    auto* data = new Ogre::VertexData();
    // Integer division drops floats that do not fill a whole vertex: 7 floats at 3 a vertex make 2
    // vertices. The write below copies only the buffer's 24 bytes.
    data->vertexCount = vertices.size() / floats;
    Ogre::HardwareVertexBufferSharedPtr buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        floats * sizeof(float), data->vertexCount, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    buffer->writeData(0, buffer->getSizeInBytes(), vertices.data());
    data->vertexBufferBinding->setBinding(0, buffer);
    return data;
}
}  // namespace

Ogre::VertexData* positionData(const std::vector<float>& positions) {
    Ogre::VertexData* data = floatVertices(positions);
    data->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    return data;
}

Ogre::VertexData* twoFloatPositionData(const std::vector<float>& positions) {
    std::vector<float> vertices;
    // The loop runs only while a full triple remains, so trailing floats are skipped;
    // (1,2,3,4,5,6) becomes (0,1,2, 0,4,5).
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3)
        vertices.insert(vertices.end(), {0.0f, positions[i], positions[i + 1]});
    Ogre::VertexData* data = floatVertices(vertices);
    data->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT1, Ogre::VES_TEXTURE_COORDINATES);
    // The position starts one float into each vertex, after the leading texture coordinate, so its
    // two floats are the vertex's last.
    data->vertexDeclaration->addElement(0, sizeof(float), Ogre::VET_FLOAT2, Ogre::VES_POSITION);
    return data;
}

Ogre::VertexData* fourFloatPositionData(const std::vector<float>& positions) {
    std::vector<float> vertices;
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3)
        vertices.insert(vertices.end(), {positions[i], positions[i + 1], positions[i + 2], 1.0f});
    Ogre::VertexData* data = floatVertices(vertices, 4);
    data->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT4, Ogre::VES_POSITION);
    return data;
}

Ogre::VertexData* unknownTypePositionData(const std::vector<float>& positions) {
    Ogre::VertexData* data = floatVertices(positions);
    data->vertexDeclaration->addElement(0, 0, static_cast<Ogre::VertexElementType>(200), Ogre::VES_POSITION);
    // OGRE sizes the unknown element as 0 bytes; with a normal over the
    // same floats the declaration's vertex size agrees with the buffer's,
    // which OGRE checks as a mesh file loads.
    data->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
    return data;
}

}  // namespace qvtest
