#pragma once
#include <string>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"
#include "Quivrance/Resource/ResourceTypeIds.h"
#include "Quivrance/Resource/Sound/SoundStream.h"
#include "Quivrance/Resource/Sound/TimeStampTriggerer.h"

namespace qv::resource {

// A spoken line: one streamed file in the player's language with subtitle
// markers fired on the dialog's own clock; the stream's pitch is nudged so
// the audio keeps up with that clock.
class Dialog : public qv::core::ReferenceCounted<Dialog>,
               public qv::core::sound::StreamNotifierInterface,
               public ResourceAlloc,
               public AbstractTimeStampTriggerer {
public:
    static constexpr TypeId kTypeId = TypeIds::Dialog;

    explicit Dialog(const std::string& fileName);
    ~Dialog() override;
    void streamEnded() override { stop(); }

    // The sound file of a <dialog> description (its language variant when
    // a resource group holds it).
    static std::string soundFileOf(TiXmlElement* description);

    void play();
    void pause() override;
    void stop() override;
    void fadeOut(float seconds);
    void setGain(float value);
    float getGain() const { return gain; }
    float getFadeOutDuration() const { return fadeOutDuration; }
    bool isPlaying() const { return playing; }
    void removeSubtitles();
    // Per frame while playing: markers, then pitch correction.
    void frameUpdate();
    int getStreamId() const { return streamId; }

    // The pitch that steers audio at position t towards the clock's elapsed.
    static float correctedPitch(double elapsed, double t);

    static void registerLuaClass();

private:
    int streamId = 0;
    float gain = 1.0f;
    float fadeOutDuration = 0.0f;
    bool playing = false;
    bool subtitlesRemoved = false;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::Dialog, "class qv::resource::Dialog")
