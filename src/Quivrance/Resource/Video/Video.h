#pragma once
// A video resource: one video file decoded into an OGRE render texture
// named "Rttex_" + file name, with subtitles from its time-stamp triggerer.
// Linked by the video manager; scripts drive it through the class `Video`.

#include <OGRE/OgreTexture.h>

#include <cstddef>
#include <memory>
#include <string>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"
#include "Quivrance/Resource/ResourceTypeIds.h"

struct lua_State;

namespace qv::platform {
class VideoDecoder;
}

namespace qv::resource {

class AbstractTimeStampTriggerer;
class _Video_private;

class Video : public qv::core::ReferenceCounted<Video>, public ResourceAlloc {
public:
    static constexpr TypeId kTypeId = TypeIds::Video;

    // Finds the file through OGRE's resource groups, opens it once where its
    // name leads then, and decodes it from that descriptor, paused. A file
    // that no group holds (a pipe or device under the name is none) raises
    // OGRE's I/O exception "Disc Ejection"; one refused (in a zip, a link on
    // its way leading out of its location, no file when opened, not in a
    // container the game plays, naming other files, past the bounds of
    // Platform/Video/VideoBounds.h) or whose first frame does not decode
    // raises std::runtime_error naming it and why.
    explicit Video(const std::string& fileName);
    ~Video() override;

    Ogre::TexturePtr getTexture();
    // One decoding step per game frame; a read error raises "Disc Ejection",
    // said first as a data error naming the file. Frames that end before
    // the count the file's header gives end the video there, said once.
    void update();
    void play();
    void pause();
    void stop();
    // A new decoder of the file opened at the construction (not found again).
    void reopen();

    bool isPlaying() const;
    void setPlaying(bool playing);
    bool reopenNeeded() const;
    void setReopenNeeded(bool needed);
    bool loop() const;
    void setLoop(bool loop);
    // Lifts the decoder's pause (the video manager's resume).
    void resumePlayback();

    // The stop callback: the function at index of L's stack, or nil to clear.
    void setStopCallback(lua_State* L, int index);
    bool hasStopCallback() const;
    void clearStopCallback();

    AbstractTimeStampTriggerer& triggerer();
    platform::VideoDecoder& decoder();
    const std::string& fileName() const;
    // The most bytes its sound queue held at once, over every decoder it
    // has opened (a stopped video plays again on a fresh one).
    std::size_t largestSoundQueueBytes() const;

    // The handle class `Video` (play, pause, stop, setLoop, setStopCallback).
    static void registerLuaClass();
    // The sound track a language index plays (french 0, english UK 1, ...).
    static int soundTrackForLanguage(int language);

private:
    std::unique_ptr<_Video_private> d;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::Video, "class qv::resource::Video")
