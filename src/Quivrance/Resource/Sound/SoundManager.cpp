#include "Quivrance/Resource/Sound/SoundManager.h"

namespace qv::resource {

// Empty until the sound subsystem lands: the callers' order and timing are
// already in place.
SoundManager::SoundManager() = default;
void SoundManager::update(float frameTime) {}
void SoundManager::stopAllSounds() {}
void SoundManager::pauseAllPlayLists() {}
void SoundManager::pauseAllDialogs() {}
void SoundManager::resumeDialogs() {}
void SoundManager::resumePlayLists() {}
void SoundManager::resumeSounds() {}
void SoundManager::reset() {}

}  // namespace qv::resource
