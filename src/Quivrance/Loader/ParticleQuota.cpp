#include "Quivrance/Loader/ParticleQuota.h"

#include <OGRE/OgreParticleSystem.h>

#include "Quivrance/Core/ErrorReport.h"

namespace qv::loader {

void limitParticleQuota(Ogre::ParticleSystem& system, const std::string& where) {
    const std::size_t quota = system.getParticleQuota();
    if (quota <= kMaxParticleQuota) return;
    // Nothing is allocated yet: a new system grows its pools on demand.
    system.setParticleQuota(kMaxParticleQuota);
    qv::core::reportDataError(where, "the particle system \"" + system.getName() + "\" asks for " +
                                         std::to_string(quota) + " particles; it is held to " +
                                         std::to_string(kMaxParticleQuota));
}

}  // namespace qv::loader
