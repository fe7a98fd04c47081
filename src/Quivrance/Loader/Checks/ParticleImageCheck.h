#pragma once
#include <string>

namespace Ogre {
class ParticleSystem;
}

namespace qv::loader {

// A colour-image affector loads its picture only when the first particle
// needs it, in the middle of a frame, and OGRE's error for a picture it
// cannot read (or a standard exception out of its codec, an allocation the
// machine cannot make) would end the game there. The picture of each such affector of
// a particle system just made is loaded now; an affector whose picture cannot
// be read is taken out of the system (the particles keep their colours), and
// the game's author is told (core::reportDataError), `where` naming what
// made the system.
void leaveOutAffectorsWithoutImage(Ogre::ParticleSystem& system, const std::string& where);

}  // namespace qv::loader
