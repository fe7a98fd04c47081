#pragma once
#include <string>
#include <vector>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"
#include "Quivrance/Resource/ResourceTypeIds.h"
#include "Quivrance/Resource/Sound/SoundStream.h"

namespace qv::resource {

// Music files played one after the other through one stream, optionally
// looping over the list, with fade-in on play and fade-out on stop (the
// sound manager runs the fades).
class PlayList : public qv::core::ReferenceCounted<PlayList>,
                 public qv::core::sound::StreamNotifierInterface,
                 public ResourceAlloc {
public:
    static constexpr TypeId kTypeId = TypeIds::MusicPlayList;

    ~PlayList() override;
    // Moves to the next music. A next music that cannot be opened stops the
    // list with a log line: the error must not escape the frame update.
    void streamEnded() override;

    // Adds the music names of a <musicPlayList> description.
    void readDescription(const std::string& xml, const std::string& source);

    // Moves to the following music (preparing its stream), playing it when asked.
    void next(bool play);
    void play(float fadeInSeconds);
    void pause();
    void stop(float fadeOutSeconds);
    void setGain(float value);
    float getGain() const { return gain; }
    void setPitch(float value);
    float getPitch() const { return pitch; }
    void setLoop(bool value) { loop = value; }
    bool getLoop() const { return loop; }
    bool isPlaying() const { return playing; }

    int getStreamId() const { return streamId; }
    int getCurrentIndex() const { return currentIndex; }
    float getFadeInDuration() const { return fadeInDuration; }
    float getFadeOutDuration() const { return fadeOutDuration; }
    const std::vector<std::string>& getMusics() const { return musics; }

    static void registerLuaClass();

private:
    void releaseStream();

    std::vector<std::string> musics;
    int streamId = 0;
    int currentIndex = -1;
    bool loop = false;
    float gain = 1.0f;
    float pitch = 1.0f;
    float fadeInDuration = 0.0f;
    float fadeOutDuration = 0.0f;
    bool playing = false;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::PlayList, "class qv::resource::PlayList")
