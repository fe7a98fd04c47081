#include "Quivrance/Game/EditorPicking.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMath.h>
#include <OgreMesh.h>
#include <OgreNode.h>
#include <OgreRay.h>
#include <OgreSceneManager.h>
#include <OgreSceneQuery.h>
#include <OgreSubMesh.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qv::game {

namespace {

// The world-space positions of one vertex data set.
std::vector<Ogre::Vector3> worldVertices(const Ogre::VertexData* data, const Ogre::Vector3& scale,
                                         const Ogre::Quaternion& orientation, const Ogre::Vector3& position) {
    std::vector<Ogre::Vector3> vertices;
    const Ogre::VertexElement* element =
        data->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION);
    if (!element || data->vertexCount == 0) return vertices;
    Ogre::HardwareVertexBufferSharedPtr buffer = data->vertexBufferBinding->getBuffer(element->getSource());
    Ogre::HardwareBufferLockGuard lock(buffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
    const auto* base = static_cast<const unsigned char*>(lock.pData) + data->vertexStart * buffer->getVertexSize();
    vertices.reserve(data->vertexCount);
    for (size_t i = 0; i < data->vertexCount; ++i) {
        const unsigned char* vertex = base + i * buffer->getVertexSize();
        float* xyz = nullptr;
        element->baseVertexPointerToElement(const_cast<unsigned char*>(vertex), &xyz);
        vertices.push_back(orientation * (Ogre::Vector3(xyz[0], xyz[1], xyz[2]) * scale) + position);
    }
    return vertices;
}

// Index i of an index buffer of either width.
size_t indexAt(const void* indices, bool wide, size_t i) {
    return wide ? static_cast<const std::uint32_t*>(indices)[i] : static_cast<const std::uint16_t*>(indices)[i];
}

}  // namespace

bool intersectEntityMesh(Ogre::Entity* entity, const Ogre::Ray& ray, double& distance) {
    const Ogre::Node* node = entity->getParentNode();
    if (!node) return false;
    const Ogre::MeshPtr& mesh = entity->getMesh();
    const Ogre::Vector3 scale = node->_getDerivedScale();
    const Ogre::Quaternion orientation = node->_getDerivedOrientation();
    const Ogre::Vector3 position = node->_getDerivedPosition();

    std::vector<Ogre::Vector3> shared;
    if (mesh->sharedVertexData) shared = worldVertices(mesh->sharedVertexData, scale, orientation, position);

    bool hit = false;
    double nearest = std::numeric_limits<double>::max();
    for (unsigned short s = 0; s < mesh->getNumSubMeshes(); ++s) {
        const Ogre::SubMesh* sub = mesh->getSubMesh(s);
        if (sub->operationType != Ogre::RenderOperation::OT_TRIANGLE_LIST) continue;
        const Ogre::IndexData* indexData = sub->indexData;
        if (!indexData || !indexData->indexBuffer || indexData->indexCount < 3) continue;
        std::vector<Ogre::Vector3> own;
        if (!sub->useSharedVertices) own = worldVertices(sub->vertexData, scale, orientation, position);
        const std::vector<Ogre::Vector3>& vertices = sub->useSharedVertices ? shared : own;

        Ogre::HardwareIndexBufferSharedPtr buffer = indexData->indexBuffer;
        const bool wide = buffer->getType() == Ogre::HardwareIndexBuffer::IT_32BIT;
        Ogre::HardwareBufferLockGuard lock(buffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
        const auto* bytes = static_cast<const unsigned char*>(lock.pData) + indexData->indexStart * buffer->getIndexSize();
        for (size_t i = 0; i + 2 < indexData->indexCount; i += 3) {
            const size_t a = indexAt(bytes, wide, i), b = indexAt(bytes, wide, i + 1), c = indexAt(bytes, wide, i + 2);
            // A corrupt index must not read past the vertices.
            if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
            std::pair<bool, Ogre::Real> result =
                Ogre::Math::intersects(ray, vertices[a], vertices[b], vertices[c], true, false);
            if (result.first && result.second < nearest) {
                nearest = result.second;
                hit = true;
            }
        }
    }
    if (hit) distance = nearest;
    return hit;
}

std::vector<EditorHit> castEditorRay(Ogre::SceneManager* scene, Ogre::Camera* camera, float x, float y) {
    std::vector<EditorHit> hits;
    // The query tests the world bounds cached at the last frame: bring them
    // up to date so what a script moved since then is found where it is now.
    scene->getRootSceneNode()->_update(true, false);
    const Ogre::Ray ray = camera->getCameraToViewportRay(x, y);
    Ogre::RaySceneQuery* query = scene->createRayQuery(ray, 0xFFFFFFFF);
    Ogre::RaySceneQueryResult& results = query->execute();
    for (const Ogre::RaySceneQueryResultEntry& entry : results) {
        if (!entry.movable || entry.movable->getMovableType() != "Entity") continue;
        auto* entity = static_cast<Ogre::Entity*>(entry.movable);
        double distance = 0;
        if (!intersectEntityMesh(entity, ray, distance)) continue;
        const Ogre::Vector3 origin = ray.getOrigin(), direction = ray.getDirection();
        EditorHit hit;
        hit.entity = entity;
        for (int k = 0; k < 3; ++k) hit.point[k] = double(origin[k]) + double(direction[k]) * distance;
        hit.distance = distance;
        hits.push_back(hit);
    }
    scene->destroyQuery(query);
    std::stable_sort(hits.begin(), hits.end(),
                     [](const EditorHit& a, const EditorHit& b) { return a.distance < b.distance; });
    return hits;
}

}  // namespace qv::game
