/*
 * Finds what the editor's mouse points at by testing a camera ray against the triangles of
 * entities' meshes. castEditorRay refreshes the scene graph's bounds and lets OGRE's ray scene
 * query preselect movables by their bounds. It keeps only entities and asks intersectEntityMesh
 * for the exact distance to each, from which it builds the world hit point, then sorts nearest
 * first. intersectEntityMesh moves vertex positions into world space with the parent node's
 * derived transform, reads the indices through the loader's helpers and skips triangles with an
 * unusable corner. Sub-meshes it cannot read are reported as data errors and skipped rather than
 * failing the pick.
 */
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
#include <memory>
#include <string>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/MeshBuffers.h"

namespace qv::game {

namespace {

// The world-space positions of one vertex data set; none when they cannot
// be read, which a sub-mesh on them then says. `usable` tells which are
// places (qv::loader::usablePositions), `unusable` says those that are not.
struct WorldVertices {
    std::vector<Ogre::Vector3> positions;
    // Read with the same vertex indices as positions, so a triangle is tested only when all three
    // corners are flagged.
    std::vector<bool> usable;
    std::string unusable;
};

// Scale, then orientation, then position, the node's own order: vertex (1,0,0), scale 2, a 90°
// turn about Y and position (0,0,5) give (2,0,0), then (0,0,-2), then (0,0,3).
WorldVertices worldVertices(const Ogre::VertexData* data, const Ogre::Vector3& scale,
                            const Ogre::Quaternion& orientation, const Ogre::Vector3& position, std::string& problem) {
    WorldVertices vertices;
    vertices.positions = qv::loader::readMeshPositions(*data, problem);
    // The flags come from the model-space positions before they are moved; a failed read leaves
    // positions empty with problem set.
    vertices.usable = qv::loader::usablePositions(vertices.positions, vertices.unusable);
    for (Ogre::Vector3& vertex : vertices.positions) vertex = orientation * (vertex * scale) + position;
    return vertices;
}

}  // namespace

bool intersectEntityMesh(Ogre::Entity* entity, const Ogre::Ray& ray, double& distance) {
    const Ogre::Node* node = entity->getParentNode();
    // An entity attached to no node has no world placement, so it is never hit.
    if (!node) return false;
    const Ogre::MeshPtr& mesh = entity->getMesh();
    const Ogre::Vector3 scale = node->_getDerivedScale();
    const Ogre::Quaternion orientation = node->_getDerivedOrientation();
    const Ogre::Vector3 position = node->_getDerivedPosition();

    // The shared vertex set is read and moved once for all sub-meshes on it, and its read problem
    // is kept for them to report.
    std::string sharedProblem;
    WorldVertices shared;
    if (mesh->sharedVertexData)
        shared = worldVertices(mesh->sharedVertexData, scale, orientation, position, sharedProblem);
    // Vertices that are no place are said with the first sub-mesh on them.
    bool sharedSaid = false;

    bool hit = false;
    // Starting at the largest double lets the first triangle hit always become the nearest.
    double nearest = std::numeric_limits<double>::max();
    for (unsigned short s = 0; s < mesh->getNumSubMeshes(); ++s) {
        const Ogre::SubMesh* sub = mesh->getSubMesh(s);
        // Only triangle lists are tested; strips, fans, lines and points are skipped without a
        // report.
        if (sub->operationType != Ogre::RenderOperation::OT_TRIANGLE_LIST) continue;
        const Ogre::IndexData* indexData = sub->indexData;
        if (!indexData || !indexData->indexBuffer || indexData->indexCount < 3) continue;
        const Ogre::VertexData* data = sub->useSharedVertices ? mesh->sharedVertexData : sub->vertexData;
        // For a sub-mesh on the shared set this takes the shared read problem; its own vertices
        // are read only while no problem is known.
        std::string problem = qv::loader::subMeshVertexProblem(data, sub->useSharedVertices, sharedProblem);
        WorldVertices own;
        if (problem.empty() && !sub->useSharedVertices)
            own = worldVertices(sub->vertexData, scale, orientation, position, problem);
        const WorldVertices& vertices = sub->useSharedVertices ? shared : own;
        std::vector<std::uint32_t> indices;
        // Indices are read only once the vertices are good, so a vertex or an index failure ends
        // at the same report below.
        if (problem.empty()) indices = qv::loader::readMeshIndices(*indexData, vertices.positions.size(), problem);
        if (!problem.empty()) {
            // The broken sub-mesh is skipped, while the others of the same mesh are still tested.
            qv::core::reportDataError(mesh->getName(), "sub-mesh " + std::to_string(s) + " " + problem +
                                                           "; the editor cannot pick it");
            continue;
        }
        // Unusable shared vertices are reported once, with the first sub-mesh on them, while a
        // sub-mesh's own vertices are reported each time: sub-meshes 0 and 2 on a bad shared set
        // give one report, for 0.
        if (!vertices.unusable.empty() && !(sub->useSharedVertices && sharedSaid)) {
            sharedSaid = sharedSaid || sub->useSharedVertices;
            qv::core::reportDataError(mesh->getName(), "sub-mesh " + std::to_string(s) +
                                                           (sub->useSharedVertices ? " on the shared vertices " : " ") +
                                                           vertices.unusable +
                                                           "; the editor does not pick the triangles on such vertices");
        }
        const std::vector<Ogre::Vector3>& corners = vertices.positions;
        // Trailing indices that do not make a whole triangle are ignored: 7 indices test triangles
        // at 0 and 3 and drop index 6.
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
            if (!vertices.usable[indices[i]] || !vertices.usable[indices[i + 1]] || !vertices.usable[indices[i + 2]])
                continue;
            // Positive side only: a triangle seen from behind, by its winding, is missed.
            std::pair<bool, Ogre::Real> result = Ogre::Math::intersects(
                ray, corners[indices[i]], corners[indices[i + 1]], corners[indices[i + 2]], true, false);
            if (result.first && result.second < nearest) {
                nearest = result.second;
                hit = true;
            }
        }
    }
    // On a miss distance is left as the caller set it.
    if (hit) distance = nearest;
    return hit;
}

std::vector<EditorHit> castEditorRay(Ogre::SceneManager* scene, Ogre::Camera* camera, float x, float y) {
    std::vector<EditorHit> hits;
    // The query tests the world bounds cached at the last frame: bring them
    // up to date so what a script moved since then is found where it is now.
    scene->getRootSceneNode()->_update(true, false);
    const Ogre::Ray ray = camera->getCameraToViewportRay(x, y);
    // Reading a mesh back locks its buffers, which OGRE may refuse with an
    // exception: the query is destroyed however the walk ends.
    auto destroyQuery = [scene](Ogre::RaySceneQuery* query) { scene->destroyQuery(query); };
    // All query flags are set, so no movable is left out by its mask.
    std::unique_ptr<Ogre::RaySceneQuery, decltype(destroyQuery)> query(scene->createRayQuery(ray, 0xFFFFFFFF),
                                                                        destroyQuery);
    Ogre::RaySceneQueryResult& results = query->execute();
    for (const Ogre::RaySceneQueryResultEntry& entry : results) {
        // Only entities carry meshes to test: any other movable whose bounds the ray crosses is
        // dropped.
        if (!entry.movable || entry.movable->getMovableType() != "Entity") continue;
        auto* entity = static_cast<Ogre::Entity*>(entry.movable);
        double distance = 0;
        if (!intersectEntityMesh(entity, ray, distance)) continue;
        const Ogre::Vector3 origin = ray.getOrigin(), direction = ray.getDirection();
        EditorHit hit;
        hit.entity = entity;
        // The point is built in double from the ray's origin and direction at the mesh distance.
        for (int k = 0; k < 3; ++k) hit.point[k] = double(origin[k]) + double(direction[k]) * distance;
        hit.distance = distance;
        hits.push_back(hit);
    }
    // A stable sort keeps the query's order between hits at equal distances.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const EditorHit& a, const EditorHit& b) { return a.distance < b.distance; });
    return hits;
}

}  // namespace qv::game
