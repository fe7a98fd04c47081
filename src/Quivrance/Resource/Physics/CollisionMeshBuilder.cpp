#include "Quivrance/Resource/Physics/CollisionMeshBuilder.h"

#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <optional>
#include <string>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreHardwareBufferManager.h>
#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreMatrix4.h>
#include <OGRE/OgreMesh.h>
#include <OGRE/OgreNode.h>
#include <OGRE/OgreSubEntity.h>
#include <OGRE/OgreSubMesh.h>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/MeshBuffers.h"

namespace qv::resource {

CollisionMeshPart::CollisionMeshPart() {
    m_numTriangles = 0;
    m_triangleIndexBase = nullptr;
    m_triangleIndexStride = -1;
    m_numVertices = 0;
    m_vertexBase = nullptr;
    m_vertexStride = 3 * sizeof(float);
    m_indexType = PHY_INTEGER;
    m_vertexType = PHY_FLOAT;
}

namespace {

bool drawsTriangles(Ogre::RenderOperation::OperationType operation) {
    return operation == Ogre::RenderOperation::OT_TRIANGLE_LIST ||
           operation == Ogre::RenderOperation::OT_TRIANGLE_STRIP ||
           operation == Ogre::RenderOperation::OT_TRIANGLE_FAN;
}

const char* operationName(Ogre::RenderOperation::OperationType operation) {
    switch (operation) {
    case Ogre::RenderOperation::OT_POINT_LIST:
        return "points";
    case Ogre::RenderOperation::OT_LINE_LIST:
    case Ogre::RenderOperation::OT_LINE_STRIP:
    case Ogre::RenderOperation::OT_LINE_LIST_ADJ:
    case Ogre::RenderOperation::OT_LINE_STRIP_ADJ:
        return "lines";
    default:
        return "primitives of another kind";
    }
}

// Which of a sub-mesh's positions can be used; those that cannot (NaN,
// infinities) are a data error naming the mesh and the sub-mesh. They are
// left out of the part with the triangles on them, so neither a hull nor a
// triangle mesh is made on them; the rest of the sub-mesh stays.
std::vector<bool> usableMeshPositions(const std::vector<Ogre::Vector3>& points, const Ogre::Mesh& mesh,
                                      unsigned short subMesh, const char* which) {
    std::string problem;
    std::vector<bool> usable = qv::loader::usablePositions(points, problem);
    if (!problem.empty()) {
        qv::core::reportDataError(mesh.getName(), "sub-mesh " + std::to_string(subMesh) + which + " " + problem +
                                                      "; such vertices are left out of the collision shape with "
                                                      "their triangles");
    }
    return usable;
}

void freePartArrays(btIndexedMesh& part) {
    std::free(const_cast<unsigned char*>(part.m_triangleIndexBase));
    std::free(const_cast<unsigned char*>(part.m_vertexBase));
    part.m_triangleIndexBase = nullptr;
    part.m_vertexBase = nullptr;
}

}  // namespace

// Positions and indices of one part while it is being collected. Indices of
// a sub-mesh count from the start of its vertex data; each is turned into
// the slot its vertex took in the part (past the vertices collected before
// it), and a triangle on a vertex left out is left out with it. The part
// keeps 16-bit indices only while every index fits in them.
struct CollisionMeshBuilder::Collector {
    static constexpr std::uint32_t kLeftOut = 0xFFFFFFFF;

    std::vector<float> positions;
    std::vector<std::uint32_t> indices;
    bool wide = false;

    std::uint32_t vertexCount() const { return std::uint32_t(positions.size() / 3); }

    // Appends the usable points, moved by the transform; the slot each point
    // took in the part, kLeftOut for one left out.
    std::vector<std::uint32_t> addPositions(const std::vector<Ogre::Vector3>& points, const std::vector<bool>& usable,
                                            const Ogre::Affine3& transform) {
        std::vector<std::uint32_t> slots(points.size(), kLeftOut);
        positions.reserve(positions.size() + points.size() * 3);
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (!usable[i]) continue;
            slots[i] = vertexCount();
            const Ogre::Vector3 point = transform * points[i];
            positions.push_back(point.x);
            positions.push_back(point.y);
            positions.push_back(point.z);
        }
        return slots;
    }

    // The triangles one sub-mesh draws, by its operation: a list as it
    // stands; a strip with every other triangle turned back to the winding
    // of the first (its stitching triangles, two equal corners, left out);
    // a fan around its first vertex. `drawn` are its vertex indices in
    // drawing order, `slots` where its vertices are in the part.
    void addTriangles(const std::vector<std::uint32_t>& drawn, const Ogre::IndexData& data,
                      Ogre::RenderOperation::OperationType operation, const std::vector<std::uint32_t>& slots) {
        // A sub-mesh of 32-bit indices makes the whole part 32-bit.
        if (data.indexBuffer && data.indexCount > 0 &&
            data.indexBuffer->getType() == Ogre::HardwareIndexBuffer::IT_32BIT) {
            wide = true;
        }
        auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
            const std::uint32_t corners[3] = {slots[a], slots[b], slots[c]};
            for (std::uint32_t slot : corners)
                if (slot == kLeftOut) return;
            for (std::uint32_t slot : corners) {
                if (slot > 0xFFFF) wide = true;
                indices.push_back(slot);
            }
        };
        switch (operation) {
        case Ogre::RenderOperation::OT_TRIANGLE_LIST:
            for (std::size_t i = 0; i + 2 < drawn.size(); i += 3) add(drawn[i], drawn[i + 1], drawn[i + 2]);
            break;
        case Ogre::RenderOperation::OT_TRIANGLE_STRIP:
            for (std::size_t i = 0; i + 2 < drawn.size(); ++i) {
                const std::uint32_t a = drawn[i], b = drawn[i + 1], c = drawn[i + 2];
                if (a == b || b == c || a == c) continue;
                if (i % 2 == 0)
                    add(a, b, c);
                else
                    add(b, a, c);
            }
            break;
        case Ogre::RenderOperation::OT_TRIANGLE_FAN:
            for (std::size_t i = 1; i + 1 < drawn.size(); ++i) add(drawn[0], drawn[i], drawn[i + 1]);
            break;
        default:
            break;
        }
    }

    // The vertex indices in drawing order: those of the index buffer, or,
    // for a sub-mesh drawn without one, its vertices in their order.
    static std::vector<std::uint32_t> drawnIndices(const Ogre::IndexData& data, std::size_t vertexCount,
                                                   std::string& problem) {
        if (data.indexBuffer && data.indexCount > 0) return qv::loader::readMeshIndices(data, vertexCount, problem);
        std::vector<std::uint32_t> drawn(vertexCount);
        for (std::size_t i = 0; i < drawn.size(); ++i) drawn[i] = std::uint32_t(i);
        return drawn;
    }

    // A part owning malloc'ed arrays, or null when there is no geometry.
    CollisionMeshPart* finish() const {
        if (positions.empty() || indices.empty()) return nullptr;
        auto* part = new CollisionMeshPart();
        part->m_numVertices = int(vertexCount());
        auto* vertices = static_cast<unsigned char*>(std::malloc(positions.size() * sizeof(float)));
        std::memcpy(vertices, positions.data(), positions.size() * sizeof(float));
        part->m_vertexBase = vertices;
        part->m_numTriangles = int(indices.size() / 3);
        if (wide) {
            auto* out = static_cast<std::uint32_t*>(std::malloc(indices.size() * sizeof(std::uint32_t)));
            std::memcpy(out, indices.data(), indices.size() * sizeof(std::uint32_t));
            part->m_triangleIndexBase = reinterpret_cast<unsigned char*>(out);
            part->m_triangleIndexStride = 3 * sizeof(std::uint32_t);
            part->m_indexType = PHY_INTEGER;
        } else {
            auto* out = static_cast<std::uint16_t*>(std::malloc(indices.size() * sizeof(std::uint16_t)));
            for (std::size_t i = 0; i < indices.size(); ++i) out[i] = std::uint16_t(indices[i]);
            part->m_triangleIndexBase = reinterpret_cast<unsigned char*>(out);
            part->m_triangleIndexStride = 3 * sizeof(std::uint16_t);
            part->m_indexType = PHY_SHORT;
        }
        return part;
    }
};

CollisionMeshBuilder::~CollisionMeshBuilder() {
    for (CollisionMeshPart* part : mParts) {
        if (mOwnsBuffers) freePartArrays(*part);
        delete part;
    }
}

void CollisionMeshBuilder::addPart(const Ogre::Mesh& mesh, const Ogre::Affine3& transform) {
    Collector collector;
    // The shared vertices join the part with the first sub-mesh that draws
    // triangles on them.
    std::string sharedProblem;
    std::vector<Ogre::Vector3> shared;
    if (mesh.sharedVertexData) shared = qv::loader::readMeshPositions(*mesh.sharedVertexData, sharedProblem);
    std::optional<std::vector<std::uint32_t>> sharedSlots;
    for (unsigned short i = 0; i < mesh.getNumSubMeshes(); ++i) {
        const Ogre::SubMesh* sub = mesh.getSubMesh(i);
        if (!drawsTriangles(sub->operationType)) {
            // Points and lines enclose nothing a body could collide with.
            if (Ogre::LogManager* logs = Ogre::LogManager::getSingletonPtr()) {
                logs->logWarning("collision shape of mesh '" + mesh.getName() + "': sub-mesh " +
                                 std::to_string(i) + " draws " + operationName(sub->operationType) +
                                 ", not triangles; left out");
            }
            continue;
        }
        const Ogre::VertexData* data = sub->useSharedVertices ? mesh.sharedVertexData : sub->vertexData;
        std::string problem = qv::loader::subMeshVertexProblem(data, sub->useSharedVertices, sharedProblem);
        std::vector<Ogre::Vector3> own;
        if (problem.empty() && !sub->useSharedVertices) own = qv::loader::readMeshPositions(*data, problem);
        std::vector<std::uint32_t> drawn;
        if (problem.empty()) drawn = Collector::drawnIndices(*sub->indexData, data->vertexCount, problem);
        if (!problem.empty()) {
            // Read as they stand, they would have Bullet read past the vertices.
            qv::core::reportDataError(mesh.getName(), "sub-mesh " + std::to_string(i) + " " + problem +
                                                          "; left out of the collision shape");
            continue;
        }
        std::vector<std::uint32_t> ownSlots;
        if (!sub->useSharedVertices) {
            ownSlots = collector.addPositions(own, usableMeshPositions(own, mesh, i, ""), transform);
        } else if (!sharedSlots) {
            sharedSlots = collector.addPositions(
                shared, usableMeshPositions(shared, mesh, i, " on the shared vertices"), transform);
        }
        collector.addTriangles(drawn, *sub->indexData, sub->operationType,
                               sub->useSharedVertices ? *sharedSlots : ownSlots);
    }
    if (CollisionMeshPart* part = collector.finish()) mParts.push_back(part);
}

void CollisionMeshBuilder::addMesh(const Ogre::Mesh& mesh) { addPart(mesh, Ogre::Affine3::IDENTITY); }

void CollisionMeshBuilder::addEntity(Ogre::Entity& entity) {
    Ogre::Node* node = entity.getParentNode();
    const Ogre::Affine3 transform = node ? node->_getFullTransform() : Ogre::Affine3::IDENTITY;
    if (entity.getMesh()) addPart(*entity.getMesh(), transform);
}

btConvexHullShape* CollisionMeshBuilder::createConvexHullShape() const {
    std::vector<float> points;
    std::size_t floats = 0;
    for (const CollisionMeshPart* part : mParts) floats += std::size_t(part->m_numVertices) * 3;
    if (floats == 0) return nullptr;
    points.reserve(floats + 10);
    for (const CollisionMeshPart* part : mParts) {
        const float* vertices = reinterpret_cast<const float*>(part->m_vertexBase);
        points.insert(points.end(), vertices, vertices + std::size_t(part->m_numVertices) * 3);
    }
    return new btConvexHullShape(points.data(), int(points.size() / 3), 3 * sizeof(float));
}

btBvhTriangleMeshShape* CollisionMeshBuilder::createTriangleMeshShape() {
    if (mParts.empty()) return nullptr;
    mOwnsBuffers = false;
    auto* array = new btTriangleIndexVertexArray();
    for (CollisionMeshPart* part : mParts) array->addIndexedMesh(*part, part->m_indexType);
    return new btBvhTriangleMeshShape(array, false, true);
}

void CollisionMeshBuilder::freeTriangleMeshShape(btBvhTriangleMeshShape* shape) {
    if (!shape) return;
    auto* array = static_cast<btTriangleIndexVertexArray*>(shape->getMeshInterface());
    if (array) {
        IndexedMeshArray& meshes = array->getIndexedMeshArray();
        for (int i = 0; i < meshes.size(); ++i) freePartArrays(meshes[i]);
    }
    delete shape;
    delete array;
}

}  // namespace qv::resource
