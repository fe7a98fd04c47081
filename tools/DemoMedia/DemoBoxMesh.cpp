/*
 * Builds a cube mesh in memory through OGRE and exports it to a mesh file. buildCube produces the
 * interleaved vertex floats and the triangle list. writeDemoBoxMesh then makes sure a log, a Root
 * and a buffer manager exist, and creates the material first so the sub-mesh can name it. It
 * copies the arrays into hardware buffers and exports the mesh, then removes the mesh, the
 * material and the group again.
 */
#include "tools/DemoMedia/DemoBoxMesh.h"

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>
#include <OgreMeshSerializer.h>

#include <memory>
#include <vector>

namespace qv::tools {

namespace {

const char* const kGroup = "QvDemoMedia";

// Four corners per face, so that every face has its own normal.
void buildCube(std::vector<float>& vertices, std::vector<Ogre::uint16>& indices) {
    // Each face is its outward normal plus two edge directions whose cross product right × up
    // equals the normal. Corners taken in the order below are therefore counter-clockwise when
    // seen from outside.
    struct Face {
        Ogre::Vector3 normal, right, up;
    };
    const Face faces[] = {
        {Ogre::Vector3::UNIT_X, Ogre::Vector3::NEGATIVE_UNIT_Z, Ogre::Vector3::UNIT_Y},
        {Ogre::Vector3::NEGATIVE_UNIT_X, Ogre::Vector3::UNIT_Z, Ogre::Vector3::UNIT_Y},
        {Ogre::Vector3::UNIT_Y, Ogre::Vector3::UNIT_X, Ogre::Vector3::NEGATIVE_UNIT_Z},
        {Ogre::Vector3::NEGATIVE_UNIT_Y, Ogre::Vector3::UNIT_X, Ogre::Vector3::UNIT_Z},
        {Ogre::Vector3::UNIT_Z, Ogre::Vector3::UNIT_X, Ogre::Vector3::UNIT_Y},
        {Ogre::Vector3::NEGATIVE_UNIT_Z, Ogre::Vector3::NEGATIVE_UNIT_X, Ogre::Vector3::UNIT_Y},
    };
    for (const Face& face : faces) {
        // Each vertex is eight floats, so this is the vertex count so far. The bases run 0, 4, …
        // 20, for 24 vertices and 36 indices in all.
        const auto base = Ogre::uint16(vertices.size() / 8);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners) {
            // For example, face +X at corner (−1, −1) gives 0.5 × ((1,0,0) + (0,0,1) − (0,1,0)) =
            // (0.5, −0.5, 0.5).
            const Ogre::Vector3 p = 0.5f * (face.normal + corner[0] * face.right + corner[1] * face.up);
            // Texture coordinates map the corner range −1..1 onto 0..1, with v flipped, so corner
            // (−1, −1) gets (0, 1).
            vertices.insert(vertices.end(), {p.x, p.y, p.z, face.normal.x, face.normal.y, face.normal.z,
                                             0.5f + 0.5f * corner[0], 0.5f - 0.5f * corner[1]});
        }
        indices.insert(indices.end(), {base, Ogre::uint16(base + 1), Ogre::uint16(base + 2), base,
                                       Ogre::uint16(base + 2), Ogre::uint16(base + 3)});
    }
}

}  // namespace

// The owned singletons are released by these unique_ptrs even when an exception leaves the
// function.
void writeDemoBoxMesh(const std::string& directory, const std::string& fileName, const std::string& materialName) {
    std::unique_ptr<Ogre::LogManager> ownLog;
    std::unique_ptr<Ogre::Root> ownRoot;
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> ownBuffers;
    if (!Ogre::Root::getSingletonPtr()) {
        if (!Ogre::LogManager::getSingletonPtr()) {
            ownLog.reset(new Ogre::LogManager());
            ownLog->createLog("QvDemoMedia", true, false, true);
        }
        ownRoot.reset(new Ogre::Root("", "", ""));
    }
    if (!Ogre::HardwareBufferManager::getSingletonPtr()) ownBuffers.reset(new Ogre::DefaultHardwareBufferManager());
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    if (!groups.resourceGroupExists(kGroup)) groups.createResourceGroup(kGroup, false);

    std::vector<float> vertices;
    std::vector<Ogre::uint16> indices;
    buildCube(vertices, indices);

    // The sub-mesh names its material through the material itself.
    Ogre::MaterialManager::getSingleton().create(materialName, kGroup);
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(fileName, kGroup);
    // A mesh built in code counts as loaded, so that its unloading (when it
    // is removed) frees its sub-meshes.
    mesh->load();
    Ogre::SubMesh* sub = mesh->createSubMesh();
    sub->useSharedVertices = false;
    sub->vertexData = OGRE_NEW Ogre::VertexData();
    sub->vertexData->vertexCount = vertices.size() / 8;
    Ogre::VertexDeclaration* declaration = sub->vertexData->vertexDeclaration;
    declaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    declaration->addElement(0, 12, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
    // The stride is 32 bytes (8 floats): position at byte 0, normal at 12 and texture coordinates
    // at 24.
    declaration->addElement(0, 24, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0);
    auto& buffers = Ogre::HardwareBufferManager::getSingleton();
    Ogre::HardwareVertexBufferSharedPtr vertexBuffer =
        buffers.createVertexBuffer(32, sub->vertexData->vertexCount, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    vertexBuffer->writeData(0, vertices.size() * sizeof(float), vertices.data());
    sub->vertexData->vertexBufferBinding->setBinding(0, vertexBuffer);
    Ogre::HardwareIndexBufferSharedPtr indexBuffer = buffers.createIndexBuffer(
        Ogre::HardwareIndexBuffer::IT_16BIT, indices.size(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    indexBuffer->writeData(0, indices.size() * sizeof(Ogre::uint16), indices.data());
    sub->indexData->indexBuffer = indexBuffer;
    sub->indexData->indexCount = indices.size();
    sub->setMaterialName(materialName, kGroup);
    mesh->_setBounds(Ogre::AxisAlignedBox(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f));
    // 0.87 covers the distance to a corner, the square root of 0.75 ≈ 0.866.
    mesh->_setBoundingSphereRadius(0.87f);

    const std::string dir = directory.empty() || directory.back() == '/' ? directory : directory + "/";
    Ogre::MeshSerializer().exportMesh(mesh.get(), dir + fileName);
    // Removing the mesh, the material and the group lets another call in the same process reuse
    // these names.
    Ogre::MeshManager::getSingleton().remove(mesh);
    Ogre::MaterialManager::getSingleton().remove(materialName, kGroup);
    groups.destroyResourceGroup(kGroup);
}

}  // namespace qv::tools
