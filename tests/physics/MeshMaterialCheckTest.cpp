// A mesh file whose sub-mesh names a material the game does not define is a
// data error naming the mesh and the material; a defined one says nothing.
#include <gtest/gtest.h>

#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreSubMesh.h>

#include "PhysicsTestEnvironment.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/MeshMaterialCheck.h"

using namespace physicstest;

namespace {

// OGRE writes a sub-mesh's material only when it exists: the material is
// made for the writing and, unless kept, removed after.
void writeMeshNaming(const std::string& file, const std::string& material, bool keepMaterial) {
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    if (!materials.resourceExists(material, "General")) materials.create(material, "General");
    Ogre::MeshPtr mesh = makeMesh(file, {}, {cube(1, false)});
    mesh->getSubMesh(0)->setMaterialName(material, "General");
    exportMesh(mesh);
    if (!keepMaterial) materials.remove(material, "General");
}

TEST(MeshMaterialCheck, ASubMeshNamingAMaterialTheGameLacksIsADataErrorNamingTheMesh) {
    ensureEnvironment();
    qv::loader::installMeshMaterialCheck();
    qv::core::forgetReportedLines();
    writeMeshNaming("lacksMaterial.mesh", "Check/Gone", false);
    writeMeshNaming("hasMaterial.mesh", "Check/Kept", true);
    testing::internal::CaptureStderr();
    Ogre::MeshManager::getSingleton().load("lacksMaterial.mesh", "General");
    Ogre::MeshManager::getSingleton().load("hasMaterial.mesh", "General");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors,
              "Data error in lacksMaterial.mesh: sub-mesh 0 names the material 'Check/Gone', which no material script "
              "of the game defines; it is drawn white\n");
}

}  // namespace
