#include "Quivrance/Loader/ParticleQuota.h"

#include <OGRE/OgreParticleSystem.h>

#include "Quivrance/Core/ErrorReport.h"

namespace qv::loader {

namespace {

// Holds one of a new system's counts to `limit`, telling the author.
void holdCount(Ogre::ParticleSystem& system, const std::string& where, std::size_t asked, std::size_t limit,
               void (Ogre::ParticleSystem::*set)(std::size_t), const char* what) {
    if (asked <= limit) return;
    (system.*set)(limit);
    qv::core::reportDataError(where, "the particle system \"" + system.getName() + "\" asks for " +
                                         std::to_string(asked) + " " + what + "; it is held to " +
                                         std::to_string(limit));
}

}  // namespace

void limitParticleQuota(Ogre::ParticleSystem& system, const std::string& where) {
    // Nothing is allocated yet: a new system grows its pools on demand.
    holdCount(system, where, system.getParticleQuota(), kMaxParticleQuota, &Ogre::ParticleSystem::setParticleQuota,
              "particles");
    holdCount(system, where, system.getEmittedEmitterQuota(), kMaxEmittedEmitterQuota,
              &Ogre::ParticleSystem::setEmittedEmitterQuota, "emitted emitters");
}

}  // namespace qv::loader
