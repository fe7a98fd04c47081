/*
 * Reports a sub-mesh material that no material resource of the mesh's group defines, reading the
 * name where OGRE's mesh serializer hands it to the mesh manager's listener.
 * installMeshMaterialCheck sets one static listener only when the manager exists and has no
 * listener yet, leaving any other in place; its material callback calls checkMeshMaterial, and its
 * skeleton and completion callbacks do nothing.
 */
#include "Quivrance/Loader/Checks/MeshMaterialCheck.h"

#include <OgreMaterialManager.h>
#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgreMeshSerializer.h>

#include "Quivrance/Core/ErrorReport.h"

namespace qv::loader {

namespace {

class MeshMaterialListener : public Ogre::MeshSerializerListener {
public:
    void processMaterialName(Ogre::Mesh* mesh, Ogre::String* name) override { checkMeshMaterial(*mesh, *name); }
    void processSkeletonName(Ogre::Mesh*, Ogre::String*) override {}
    void processMeshCompleted(Ogre::Mesh*) override {}
};

}  // namespace

void checkMeshMaterial(const Ogre::Mesh& mesh, const std::string& material) {
    // A sub-mesh without a material is drawn white on purpose.
    if (material.empty() || Ogre::MaterialManager::getSingleton().resourceExists(material, mesh.getGroup())) return;
    // The name comes as each sub-mesh is read, so the sub-mesh is taken as the last one made: a
    // count of 3 gives index 2, and none gives 0.
    const unsigned subMesh = mesh.getNumSubMeshes() > 0 ? mesh.getNumSubMeshes() - 1u : 0u;
    qv::core::reportDataError(mesh.getName(), "sub-mesh " + std::to_string(subMesh) + " names the material '" +
                                                  material +
                                                  "', which no material script of the game defines; it is drawn white");
}

void installMeshMaterialCheck() {
    static MeshMaterialListener listener;
    Ogre::MeshManager* meshes = Ogre::MeshManager::getSingletonPtr();
    if (!meshes || meshes->getListener()) return;
    meshes->setListener(&listener);
}

}  // namespace qv::loader
