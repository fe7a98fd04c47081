#pragma once
#include <cstddef>
#include <string>

namespace Ogre {
class ParticleSystem;
}

namespace qv::loader {

// A particle script can ask for any number of particles; OGRE sizes its
// particle and billboard pools from that number, so an absurd quota takes
// the machine's memory (and minutes) before a single particle shows. A
// system made from such a script is held to this many particles, and the
// game's author is told (core::reportDataError).
constexpr std::size_t kMaxParticleQuota = 100000;
// The same for the emitters a system's emitters emit: OGRE makes a pool of
// that many copies of each emitted emitter at the first update, and an
// emitter that emits itself fills it, each copy emitting in turn.
constexpr std::size_t kMaxEmittedEmitterQuota = 1000;

// Holds a particle system just made (no particle emitted yet) to the limits;
// `where` names what made it for the report.
void limitParticleQuota(Ogre::ParticleSystem& system, const std::string& where);

}  // namespace qv::loader
