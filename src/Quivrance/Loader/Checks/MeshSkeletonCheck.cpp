/*
 * Loads a mesh's named skeleton in the mesh's own group as the serializer hands its name over; a
 * skeleton unavailable or failing to load becomes a data error and an emptied name.
 */
#include "Quivrance/Loader/Checks/MeshSkeletonCheck.h"

#include <OgreException.h>
#include <OgreMesh.h>
#include <OgreSkeletonManager.h>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/SkeletonLinks.h"

namespace qv::loader {

void checkMeshSkeleton(const Ogre::Mesh& mesh, std::string& skeleton) {
    if (skeleton.empty()) return;
    std::string problem;
    if (!skeletonIsAvailable(skeleton)) {
        problem = "is not in the game's data";
    } else {
        // The load OGRE's Mesh::setSkeletonName makes, with its own group.
        try {
            // Only an Ogre::Exception counts as "cannot be loaded"; any other exception passes to
            // the caller.
            Ogre::SkeletonManager::getSingleton().load(skeleton, mesh.getGroup());
        } catch (const Ogre::Exception&) {
            problem = "cannot be loaded";
        }
    }
    if (problem.empty()) return;
    qv::core::reportDataError(mesh.getName(),
                              "its skeleton '" + skeleton + "' " + problem + "; the mesh is shown unanimated");
    // Empties the caller's string in place, the name a processSkeletonName listener receives.
    skeleton.clear();
}

}  // namespace qv::loader
