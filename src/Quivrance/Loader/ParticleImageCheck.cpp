/*
 * Loads the image named by each ColourImage affector of a particle system, in the system's own
 * resource group. Any affector whose image fails to load is removed and reported as a data error.
 */
#include "Quivrance/Loader/ParticleImageCheck.h"

#include <OGRE/OgreImage.h>
#include <OGRE/OgreParticleAffector.h>
#include <OGRE/OgreParticleSystem.h>

#include "Quivrance/Core/ErrorReport.h"

namespace qv::loader {

void leaveOutAffectorsWithoutImage(Ogre::ParticleSystem& system, const std::string& where) {
    // Counting down means removing an affector leaves the indices still to visit in place, and
    // testing before decrementing stops after index 0.
    for (unsigned short index = system.getNumAffectors(); index-- > 0;) {
        Ogre::ParticleAffector* affector = system.getAffector(index);
        if (affector->getType() != "ColourImage") continue;
        const std::string image = affector->getParameter("image");
        try {
            // Where and how the affector itself loads it.
            Ogre::Image picture;
            picture.load(image, system.getResourceGroupName());
        } catch (const Ogre::Exception& failure) {
            system.removeAffector(index);
            qv::core::reportDataError(where, "the particle system \"" + system.getName() +
                                                 "\" colours its particles from \"" + image +
                                                 "\", which cannot be read (" + failure.getDescription() +
                                                 "); its ColourImage affector is left out");
        }
    }
}

}  // namespace qv::loader
