/*
 * Copies vertex positions and indices out of OGRE's hardware buffers into plain vectors, checking
 * every range against the buffer's own sizes before locking it. Each function clears its problem
 * string first. When it finds a problem, it returns an empty result and a phrase that begins with
 * "has". usablePositions marks the positions that SceneValues' vectorProblem refuses.
 * readMeshIndices takes the vertex count so that it can refuse indices past it.
 * subMeshVertexProblem chooses which problem applies to a submesh.
 */
#include "Quivrance/Loader/MeshBuffers.h"

#include <algorithm>
#include <cstring>

#include <OgreHardwareBufferManager.h>
#include <OgreHardwareIndexBuffer.h>
#include <OgreHardwareVertexBuffer.h>
#include <OgreVertexIndexData.h>

#include "Quivrance/Loader/SceneValues.h"

namespace qv::loader {

namespace {

// Positions are read as x, y and z: three or four floats (w left unread).
// The type is told by its code alone, never through OGRE's type tables,
// which throw for a code a mesh file can hold but OGRE does not know.
std::string positionTypeProblem(Ogre::VertexElementType type) {
    switch (type) {
    case Ogre::VET_FLOAT3:
    case Ogre::VET_FLOAT4:
        return std::string();
    case Ogre::VET_FLOAT1:
        return "has positions of 1 float, fewer than 3";
    case Ogre::VET_FLOAT2:
        return "has positions of 2 floats, fewer than 3";
    default:
        return "has positions that are not floats (type " + std::to_string(int(type)) + ")";
    }
}

// For example, start 10, count 5 and a 12-vertex buffer give "has vertices 10 to 14, past the 12
// of its buffer". Both callers return early when the count is zero, so start + count - 1 never
// wraps.
std::string pastBufferProblem(const char* what, std::size_t start, std::size_t count, std::size_t bufferCount) {
    return std::string("has ") + what + " " + std::to_string(start) + " to " + std::to_string(start + count - 1) +
           ", past the " + std::to_string(bufferCount) + " of its buffer";
}

}  // namespace

std::vector<Ogre::Vector3> readMeshPositions(const Ogre::VertexData& data, std::string& problem) {
    std::vector<Ogre::Vector3> positions;
    problem.clear();
    // Zero vertices is not a problem: the result is empty and the problem string stays empty.
    if (data.vertexCount == 0) return positions;
    const Ogre::VertexElement* element = data.vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION, 0);
    if (!element) {
        problem = "has vertices without positions";
        return positions;
    }
    problem = positionTypeProblem(element->getType());
    if (!problem.empty()) return positions;
    if (!data.vertexBufferBinding->isBufferBound(element->getSource())) {
        problem = "has positions in no vertex buffer";
        return positions;
    }
    const Ogre::HardwareVertexBufferSharedPtr& buffer = data.vertexBufferBinding->getBuffer(element->getSource());
    const std::size_t vertexSize = buffer->getVertexSize();
    // For example, a FLOAT3 at offset 12 needs 24 bytes, so it is refused in vertices of 20 bytes.
    if (element->getOffset() + element->getSize() > vertexSize) {
        problem = "has positions past the end of its " + std::to_string(vertexSize) + "-byte vertices";
        return positions;
    }
    // The test subtracts instead of adding start + count, so it cannot overflow. The first test
    // ensures the subtraction cannot wrap. For example, 100 vertices, start 90 and count 20 fail
    // because 20 > 10.
    if (data.vertexStart > buffer->getNumVertices() ||
        data.vertexCount > buffer->getNumVertices() - data.vertexStart) {
        problem = pastBufferProblem("vertices", data.vertexStart, data.vertexCount, buffer->getNumVertices());
        return positions;
    }
    // Only the used range is locked, read-only. The guard releases the lock when the function
    // returns.
    Ogre::HardwareBufferLockGuard lock(buffer, data.vertexStart * vertexSize, data.vertexCount * vertexSize,
                                       Ogre::HardwareBuffer::HBL_READ_ONLY);
    // pData already points at vertexStart, so adding the element offset lands on the first
    // vertex's position.
    const unsigned char* vertex = static_cast<const unsigned char*>(lock.pData) + element->getOffset();
    positions.reserve(data.vertexCount);
    for (std::size_t i = 0; i < data.vertexCount; ++i, vertex += vertexSize) {
        float xyz[3];
        // Exactly 12 bytes are copied, which leaves a FLOAT4's w unread. memcpy avoids reading a
        // float from a possibly misaligned byte address.
        std::memcpy(xyz, vertex, sizeof(xyz));
        positions.emplace_back(xyz[0], xyz[1], xyz[2]);
    }
    return positions;
}

std::vector<bool> usablePositions(const std::vector<Ogre::Vector3>& positions, std::string& problem) {
    std::vector<bool> usable(positions.size(), true);
    problem.clear();
    std::size_t refused = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const std::string why = vectorProblem(positions[i]);
        if (why.empty()) continue;
        usable[i] = false;
        // Only the first refused vertex is described; the rest are only counted. For example,
        // three refusals with the first at 7 give "has 3 vertices that cannot be used, the first
        // vertex 7 whose position ...".
        if (refused++ == 0) problem = "vertex " + std::to_string(i) + " whose position " + why;
    }
    if (refused == 1) problem = "has " + problem;
    if (refused > 1) problem = "has " + std::to_string(refused) + " vertices that cannot be used, the first " + problem;
    return usable;
}

std::vector<std::uint32_t> readMeshIndices(const Ogre::IndexData& data, std::size_t vertexCount,
                                           std::string& problem) {
    std::vector<std::uint32_t> indices;
    problem.clear();
    const Ogre::HardwareIndexBufferSharedPtr& buffer = data.indexBuffer;
    // A missing buffer or zero indices gives an empty result with no problem.
    if (!buffer || data.indexCount == 0) return indices;
    if (data.indexStart > buffer->getNumIndexes() || data.indexCount > buffer->getNumIndexes() - data.indexStart) {
        problem = pastBufferProblem("indices", data.indexStart, data.indexCount, buffer->getNumIndexes());
        return indices;
    }
    const bool wide = buffer->getType() == Ogre::HardwareIndexBuffer::IT_32BIT;
    // Any index type other than 32-bit is read as 16-bit.
    const std::size_t width = wide ? 4 : 2;
    Ogre::HardwareBufferLockGuard lock(buffer, data.indexStart * width, data.indexCount * width,
                                       Ogre::HardwareBuffer::HBL_READ_ONLY);
    indices.reserve(data.indexCount);
    for (std::size_t i = 0; i < data.indexCount; ++i) {
        indices.push_back(wide ? static_cast<const std::uint32_t*>(lock.pData)[i]
                               : static_cast<const std::uint16_t*>(lock.pData)[i]);
    }
    // indexCount is non-zero here, so the list is not empty and max_element can be dereferenced.
    // With 8 vertices, a highest index of 8 is refused and the whole list is dropped.
    const std::uint32_t highest = *std::max_element(indices.begin(), indices.end());
    if (highest >= vertexCount) {
        problem = "has index " + std::to_string(highest) + ", past its " + std::to_string(vertexCount) + " vertices";
        indices.clear();
    }
    return indices;
}

std::string subMeshVertexProblem(const Ogre::VertexData* data, bool usesSharedVertices,
                                 const std::string& sharedProblem) {
    // Missing vertex data comes first. Otherwise the shared vertices' problem applies only to a
    // submesh that uses them.
    if (!data) return "has no vertex data";
    return usesSharedVertices ? sharedProblem : std::string();
}

}  // namespace qv::loader
