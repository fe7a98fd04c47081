#pragma once
#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"

namespace qv::resource {

// The sound manager as the launcher, the main loop, the pause and the reset
// see it. The sound subsystem (OpenAL device, Vorbis streams, play lists,
// dialogs) fills these operations in; until then they do nothing.
class SoundManager : public qv::core::Manager<SoundManager> {
public:
    // Opens the sound device (once the sound subsystem provides one).
    SoundManager();

    // Advances fades and streams by one frame (seconds).
    void update(float frameTime);

    // Game pause and reset.
    void stopAllSounds();
    void pauseAllPlayLists();
    void pauseAllDialogs();
    // Game resume, in this order.
    void resumeDialogs();
    void resumePlayLists();
    void resumeSounds();
    // Stops and forgets everything and unlinks every sound resource.
    void reset();
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::SoundManager, "class qv::resource::SoundManager")
