#pragma once
// A mesh whose sub-mesh names a material the game does not define is drawn
// with OGRE's default white and nothing is said. As a mesh file is read,
// each material a sub-mesh names that no material script (nor the engine)
// defines is a data error naming the mesh file and the material ("Data error
// in box.mesh: sub-mesh 0 names the material 'Demo/Stone', which no material
// script of the game defines; it is drawn white"), said once. OGRE forgets
// the name of a material it cannot find, so the check reads it where the
// mesh serializer hands it to its listener.
#include <string>

namespace Ogre {
class Mesh;
}

namespace qv::loader {

// Makes the check the mesh manager's serializer listener (once).
void installMeshMaterialCheck();

// The check itself, for a listener that takes the mesh manager's place
// while it loads: `material` is named by the mesh's last sub-mesh.
void checkMeshMaterial(const Ogre::Mesh& mesh, const std::string& material);

}  // namespace qv::loader
