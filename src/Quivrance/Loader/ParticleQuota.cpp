#include "Quivrance/Loader/ParticleQuota.h"

#include <OGRE/OgreParticleSystem.h>

#include "Quivrance/Core/ErrorReport.h"

namespace qv::loader {

void limitParticleQuota(Ogre::ParticleSystem& system, const std::string& where) {
    // Nothing is allocated yet: a new system grows its pools on demand.
    const std::size_t quota = system.getParticleQuota();
    if (quota > kMaxParticleQuota) {
        system.setParticleQuota(kMaxParticleQuota);
        qv::core::reportDataError(where, "the particle system \"" + system.getName() + "\" asks for " +
                                             std::to_string(quota) + " particles; it is held to " +
                                             std::to_string(kMaxParticleQuota));
    }
    const std::size_t emitted = system.getEmittedEmitterQuota();
    if (emitted > kMaxEmittedEmitterQuota) {
        system.setEmittedEmitterQuota(kMaxEmittedEmitterQuota);
        qv::core::reportDataError(where, "the particle system \"" + system.getName() + "\" asks for " +
                                             std::to_string(emitted) + " emitted emitters; it is held to " +
                                             std::to_string(kMaxEmittedEmitterQuota));
    }
}

}  // namespace qv::loader
