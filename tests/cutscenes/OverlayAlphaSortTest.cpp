// The one sorted transparent material is drawn back to front in the overlay
// cut-scenes' scene manager too, not only in the default one.

#include "CutSceneFixtures.h"

#include "OgreChanges/AlphaSortListener.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace qvtest;

// Two triangles facing the camera, the near one first in the index buffer;
// buffers with shadow copies, so the sort can read them and the test too.
Ogre::MeshPtr twoTriangleMesh() {
    // If the mesh already exists, for example when tests are repeated in one process, it is
    // reused, because createManual with a taken name would fail.
    const std::string name = "qvtest/alphaSortTriangles.mesh";
    if (Ogre::MeshManager::getSingleton().resourceExists(name, "General"))
        return Ogre::MeshManager::getSingleton().getByName(name, "General");
    // Makes sure the sorted material exists under that name before the submesh refers to it.
    Ogre::MaterialManager::getSingleton().createOrRetrieve(qv::ogre::sortedAlphaMaterial, "General");
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(name, "General");
    auto* data = new Ogre::VertexData();
    data->vertexCount = 6;
    data->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    // Triangle 0 lies at z = -2 and triangle 1 at z = -10. The camera stays at the origin looking
    // down -Z, so triangle 0 is 2 units away and triangle 1 is 10 units away.
    const float positions[] = {-1, -1, -2, 1, -1, -2, 0, 1, -2, -1, -1, -10, 1, -1, -10, 0, 1, -10};
    // The final true requests a shadow buffer. The sort can then rewrite the indices and indicesOf
    // can read them back, even though the hardware buffer is write-only.
    auto vertices = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        3 * sizeof(float), 6, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    vertices->writeData(0, sizeof(positions), positions);
    data->vertexBufferBinding->setBinding(0, vertices);
    mesh->sharedVertexData = data;
    Ogre::SubMesh* sub = mesh->createSubMesh();
    sub->useSharedVertices = true;
    sub->setMaterialName(qv::ogre::sortedAlphaMaterial);
    const std::uint16_t indices[] = {0, 1, 2, 3, 4, 5};
    auto indexBuffer = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
        Ogre::HardwareIndexBuffer::IT_16BIT, 6, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    indexBuffer->writeData(0, sizeof(indices), indices);
    sub->indexData->indexBuffer = indexBuffer;
    sub->indexData->indexCount = 6;
    // A manual mesh has no computed bounds. This box spans both triangles, so the entity is not
    // culled from the camera's view.
    mesh->_setBounds(Ogre::AxisAlignedBox(-1, -1, -10, 1, 1, -2));
    mesh->load();
    return mesh;
}

std::vector<std::uint16_t> indicesOf(const Ogre::MeshPtr& mesh) {
    std::vector<std::uint16_t> indices(6);
    // Reads the six 16-bit indices back, through the shadow copy, in their current order.
    mesh->getSubMesh(0)->indexData->indexBuffer->readData(0, 6 * sizeof(std::uint16_t), indices.data());
    return indices;
}

TEST(OverlayAlphaSort, TheSortedMaterialIsDrawnFarthestFirstInTheOverlayScene) {
    cutScenes();  // makes the scene manager "overlaySceneManager"
    ASSERT_TRUE(Ogre::Root::getSingleton().hasSceneManager("overlaySceneManager"));
    Ogre::SceneManager* overlay = Ogre::Root::getSingleton().getSceneManager("overlaySceneManager");
    Ogre::MeshPtr mesh = twoTriangleMesh();
    Ogre::Entity* entity = overlay->createEntity("qvtest/alphaSorted", mesh);
    overlay->getRootSceneNode()->attachObject(entity);
    Ogre::Camera* camera = overlay->createCamera("qvtest/alphaSortCamera");
    camera->setNearClipDistance(0.1f);
    overlay->getRootSceneNode()->attachObject(camera);

    // A 64×64 render texture gives the camera somewhere to draw without using a window. Turning
    // auto-update off means only the explicit update below renders, so there is exactly one sort
    // between the two checks.
    Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().createManual(
        "qvtest/alphaSortTarget", "General", Ogre::TEX_TYPE_2D, 64, 64, 0, Ogre::PF_R8G8B8A8, Ogre::TU_RENDERTARGET);
    Ogre::RenderTarget* target = texture->getBuffer()->getRenderTarget();
    target->addViewport(camera);
    target->setAutoUpdated(false);

    ASSERT_EQ(indicesOf(mesh), (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5}));
    target->update();
    // After one render, the far triangle's indices (3–5, at z = -10) come first and the near
    // triangle's (0–2) follow: this is back-to-front order.
    EXPECT_EQ(indicesOf(mesh), (std::vector<std::uint16_t>{3, 4, 5, 0, 1, 2}));

    // Viewports are removed before the texture, and objects are detached before the camera and
    // entity are destroyed. The mesh stays, so the next run reuses it through the early return.
    target->removeAllViewports();
    Ogre::TextureManager::getSingleton().remove(texture);
    overlay->getRootSceneNode()->detachAllObjects();
    overlay->destroyCamera(camera);
    overlay->destroyEntity(entity);
}

}  // namespace
