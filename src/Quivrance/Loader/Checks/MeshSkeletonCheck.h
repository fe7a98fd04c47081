#pragma once
// A mesh names its skeleton, and OGRE loads it as the mesh loads; a skeleton
// it cannot have (not in the game's data, or one it fails to load: a
// refused file, a damaged one) goes to OGRE's log only, and the mesh shows
// unanimated: every figure of it stands still. As a mesh file is read, its
// skeleton is loaded where the mesh serializer hands its name to its
// listener, as OGRE would load it a moment later; one that cannot be had is
// a data error naming the mesh file and the skeleton ("Data error in
// hero.mesh: its skeleton 'hero.skeleton' is not in the game's data; the
// mesh is shown unanimated"), and the name is taken away, so that OGRE does
// not look for it again.
#include <string>

namespace Ogre {
class Mesh;
}

namespace qv::loader {

// For a mesh serializer listener's processSkeletonName.
void checkMeshSkeleton(const Ogre::Mesh& mesh, std::string& skeleton);

}  // namespace qv::loader
