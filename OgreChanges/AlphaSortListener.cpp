/*
 * Sorts the triangles of one named alpha material back to front before each draw, rewriting the
 * 16-bit index buffer in place so the farthest triangles come first. A render object listener
 * catches each renderable, moves the camera position into the renderable's object space and calls
 * the sort. installAlphaSort attaches one shared listener to a scene manager.
 */
#include "OgreChanges/AlphaSortListener.h"

#include <OGRE/OgreAutoParamDataSource.h>
#include <OGRE/OgreCamera.h>
#include <OGRE/OgreHardwareBufferManager.h>
#include <OGRE/OgreMaterial.h>
#include <OGRE/OgreRenderable.h>
#include <OGRE/OgreSceneManager.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qv::ogre {

const char* const sortedAlphaMaterial = "OM_M_C100_MERRIK_ALPHA";

namespace {
// The sort key holds the squared distance from the centroid to the eye plus a copy of the
// triangle's three indices, so the buffer can be rewritten from the keys alone.
struct TriangleKey {
    float squaredDistance;
    uint16_t indices[3];
};

// Locks a buffer for the lifetime of the object, so an exception while the
// triangles are read leaves no buffer locked.
class BufferLock {
public:
    BufferLock(Ogre::HardwareBuffer* buffer, Ogre::HardwareBuffer::LockOptions options)
        : buffer(buffer), data(buffer->lock(options)) {}
    ~BufferLock() { buffer->unlock(); }
    void* get() const { return data; }

private:
    Ogre::HardwareBuffer* buffer;
    void* data;
};
}  // namespace

bool sortTrianglesBackToFront(const Ogre::RenderOperation& operation, const Ogre::Vector3& eye) {
    // Only indexed triangle lists with 16-bit indices and float3 positions are handled; anything
    // else returns false and is left untouched.
    if (operation.operationType != Ogre::RenderOperation::OT_TRIANGLE_LIST || !operation.useIndexes ||
        !operation.indexData || !operation.vertexData) {
        return false;
    }
    const Ogre::IndexData* indexData = operation.indexData;
    const Ogre::HardwareIndexBufferSharedPtr& indexBuffer = indexData->indexBuffer;
    if (!indexBuffer || indexBuffer->getType() != Ogre::HardwareIndexBuffer::IT_16BIT) return false;
    const Ogre::VertexElement* position =
        operation.vertexData->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION);
    if (!position || position->getType() != Ogre::VET_FLOAT3) return false;
    Ogre::HardwareVertexBufferSharedPtr vertexBuffer =
        operation.vertexData->vertexBufferBinding->getBuffer(position->getSource());
    // Any trailing partial triangle is left in place: 7 indices give 2 triangles.
    size_t triangleCount = indexData->indexCount / 3;
    // The draw's index range must fit inside the index buffer and hold at least one triangle.
    if (indexData->indexStart + triangleCount * 3 > indexBuffer->getNumIndexes() || triangleCount == 0) {
        return false;
    }

    // The index buffer is locked for writing because it is rewritten below; the vertex buffer is
    // only read.
    BufferLock indexLock(indexBuffer.get(), Ogre::HardwareBuffer::HBL_NORMAL);
    BufferLock vertexLock(vertexBuffer.get(), Ogre::HardwareBuffer::HBL_READ_ONLY);
    // indices points at the draw's first index, so t * 3 + corner counts from there.
    uint16_t* indices = static_cast<uint16_t*>(indexLock.get()) + indexData->indexStart;
    const unsigned char* vertices = static_cast<const unsigned char*>(vertexLock.get());
    size_t vertexSize = vertexBuffer->getVertexSize();
    size_t vertexCount = vertexBuffer->getNumVertices();

    // All keys are gathered before any write, so an early return leaves the index buffer as it
    // was.
    std::vector<TriangleKey> keys;
    keys.reserve(triangleCount);
    for (size_t t = 0; t < triangleCount; ++t) {
        TriangleKey key;
        double centroid[3] = {0, 0, 0};
        for (int corner = 0; corner < 3; ++corner) {
            uint16_t index = indices[t * 3 + corner];
            // An index past the buffer would read foreign memory: leave the
            // draw unsorted instead.
            if (index >= vertexCount) return false;
            key.indices[corner] = index;
            float p[3];
            // memcpy reads the floats at any vertex stride without relying on their alignment.
            std::memcpy(p, vertices + index * vertexSize + position->getOffset(), sizeof(p));
            for (int axis = 0; axis < 3; ++axis) centroid[axis] += p[axis];
        }
        double squared = 0;
        for (int axis = 0; axis < 3; ++axis) {
            // The centroid is averaged in double. Squared distance orders triangles the same way
            // distance does, so no square root is needed.
            double d = centroid[axis] / 3.0 - eye[axis];
            squared += d * d;
        }
        key.squaredDistance = float(squared);
        keys.push_back(key);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const TriangleKey& a, const TriangleKey& b) {
        return a.squaredDistance < b.squaredDistance;
    });
    size_t out = 0;
    // Keys are sorted near to far, so walking them in reverse writes the farthest triangle first.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        for (int corner = 0; corner < 3; ++corner) indices[out++] = it->indices[corner];
    }
    return true;
}

void AlphaSortListener::notifyRenderSingleObject(Ogre::Renderable* renderable, const Ogre::Pass*,
                                                 const Ogre::AutoParamDataSource* source, const Ogre::LightList*,
                                                 bool) {
    if (!renderable || !source) return;
    const Ogre::MaterialPtr& material = renderable->getMaterial();
    // Only the material with exactly this name is sorted; every other renderable draws unchanged.
    if (!material || material->getName() != sortedAlphaMaterial) return;
    const Ogre::Camera* camera = source->getCurrentCamera();
    if (!camera) return;
    Ogre::Matrix4 world;
    renderable->getWorldTransforms(&world);
    // Inverting the world transform brings the camera into object space, so raw vertex positions
    // can be compared directly.
    Ogre::Vector3 eye = Ogre::Affine3(world).inverse() * camera->getDerivedPosition();
    Ogre::RenderOperation operation;
    renderable->getRenderOperation(operation);
    // The sort runs in the listener before this object is drawn; its result is ignored, and an
    // unsortable draw goes ahead unsorted.
    sortTrianglesBackToFront(operation, eye);
}

void installAlphaSort(Ogre::SceneManager* sceneManager) {
    // One static listener serves every scene manager.
    static AlphaSortListener listener;
    if (!sceneManager) return;
    // Once per scene manager, also for one made where a destroyed one was:
    // no record of the managers that might outlive them.
    sceneManager->removeRenderObjectListener(&listener);
    sceneManager->addRenderObjectListener(&listener);
}

}  // namespace qv::ogre
