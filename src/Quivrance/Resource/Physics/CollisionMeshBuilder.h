#pragma once
#include <vector>

#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

namespace Ogre {
class Entity;
class Affine3;
class Mesh;
class VertexData;
class IndexData;
}  // namespace Ogre

class btBvhTriangleMeshShape;
class btConvexHullShape;

namespace qv::resource {

// One part of collected geometry in the layout of Bullet's indexed-mesh
// record, so a triangle index vertex array takes it as it stands.
struct CollisionMeshPart : btIndexedMesh {
    CollisionMeshPart();
};

// Reads positions and triangle indices out of OGRE meshes (which must keep
// shadow copies of their buffers) and makes Bullet shapes of them. Every
// sub-mesh gives the triangles it draws: lists as they stand, strips and fans
// turned into their triangles (strip winding kept), sub-meshes without
// indices their vertices in order; sub-meshes of points or lines are left
// out, vertices and all, with a line in OGRE's log. The shared vertices
// join a part only with a triangle sub-mesh that uses them and is not left
// out: shared vertices no such sub-mesh uses are not in a convex hull
// either. A sub-mesh whose buffers cannot be read as they stand is left out
// too, as a data error naming the mesh (Loader/MeshBuffers.h): vertices
// without positions; positions of fewer than three floats, not floats, in
// no bound buffer or past the end of the vertex; a vertex or index range
// past its buffer; an index past its vertices. Positions of three or four
// floats give their x, y and z. A position that is no place (a coordinate
// NaN, infinite or beyond the bound of numbers read from game data) is a
// data error naming the mesh and the sub-mesh too, but only that vertex is
// left out, with the triangles on it: a hull never holds it, a triangle
// mesh never draws on it. A triangle mesh shape takes over the
// arrays; free it with freeTriangleMeshShape.
class CollisionMeshBuilder {
public:
    CollisionMeshBuilder() = default;
    ~CollisionMeshBuilder();
    CollisionMeshBuilder(const CollisionMeshBuilder&) = delete;
    CollisionMeshBuilder& operator=(const CollisionMeshBuilder&) = delete;

    // One part of the whole mesh, untransformed.
    void addMesh(const Ogre::Mesh& mesh);
    // One part of the entity's mesh, moved by its parent node's full transform.
    void addEntity(Ogre::Entity& entity);

    // Null when no part was collected.
    btConvexHullShape* createConvexHullShape() const;
    btBvhTriangleMeshShape* createTriangleMeshShape();

    const std::vector<CollisionMeshPart*>& parts() const { return mParts; }
    bool ownsBuffers() const { return mOwnsBuffers; }
    void setOwnsBuffers(bool owns) { mOwnsBuffers = owns; }

    // Frees the arrays of every part of the shape's mesh interface, the
    // interface and the shape.
    static void freeTriangleMeshShape(btBvhTriangleMeshShape* shape);

private:
    struct Collector;
    void addPart(const Ogre::Mesh& mesh, const Ogre::Affine3& transform);

    bool mOwnsBuffers = true;
    std::vector<CollisionMeshPart*> mParts;
};

}  // namespace qv::resource
