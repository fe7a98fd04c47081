#include "Quivrance/Loader/Checks/ParticleImageCheck.h"

#include <OGRE/OgreImage.h>
#include <OGRE/OgreParticleAffector.h>
#include <OGRE/OgreParticleSystem.h>

#include "Quivrance/Core/ErrorReport.h"

#include <exception>
#include <mutex>
#include <set>
#include <utility>

namespace qv::loader {

namespace {
void leaveOut(Ogre::ParticleSystem& system, unsigned short index, const std::string& where, const std::string& image,
              const std::string& why) {
    system.removeAffector(index);
    qv::core::reportDataError(where, "the particle system \"" + system.getName() + "\" colours its particles from \"" +
                                         image + "\", which cannot be read (" + why +
                                         "); its ColourImage affector is left out");
}
}  // namespace

void leaveOutAffectorsWithoutImage(Ogre::ParticleSystem& system, const std::string& where) {
    // Pictures already read once, by group and name: systems are made over
    // and over from one template, and a picture is decoded only once.
    static std::set<std::pair<std::string, std::string>> readable;
    static std::mutex readableLock;
    for (unsigned short index = system.getNumAffectors(); index-- > 0;) {
        Ogre::ParticleAffector* affector = system.getAffector(index);
        if (affector->getType() != "ColourImage") continue;
        const std::string image = affector->getParameter("image");
        const auto key = std::make_pair(system.getResourceGroupName(), image);
        {
            std::lock_guard<std::mutex> hold(readableLock);
            if (readable.count(key)) continue;
        }
        try {
            // Where and how the affector itself loads it.
            Ogre::Image picture;
            picture.load(image, system.getResourceGroupName());
            std::lock_guard<std::mutex> hold(readableLock);
            readable.insert(key);
        } catch (const Ogre::Exception& failure) {
            leaveOut(system, index, where, image, failure.getDescription());
        } catch (const std::exception& failure) {
            // A standard exception out of a codec (an allocation the
            // machine cannot make) leaves nothing behind but the picture
            // read here; the affector would let it out of a frame.
            leaveOut(system, index, where, image, failure.what());
        }
    }
}

}  // namespace qv::loader
