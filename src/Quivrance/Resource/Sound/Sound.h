#pragma once
#include <AL/al.h>

#include <string>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"
#include "Quivrance/Resource/ResourceTypeIds.h"

namespace qv::resource {

// A short sound effect decoded once into one OpenAL buffer, with the default
// parameters of the sounds made from it. Linked by identifier.
class SoundTemplate : public qv::core::ReferenceCounted<SoundTemplate>, public ResourceAlloc {
public:
    static constexpr TypeId kTypeId = TypeIds::Sound;

    ~SoundTemplate() override;

    // Fills the values from a <soundTemplate> description. The sound file is
    // decoded first: a file that is missing, too large or not Ogg Vorbis
    // throws, naming it, and leaves the template with buffer 0 and its
    // default values.
    void readDescription(const std::string& xml, const std::string& source);

    ALuint buffer = 0;
    float gain = 1.0f;
    float pan = 0.0f;
    float pitch = 1.0f;
    bool loop = false;
    float pitchVariance = 0.0f;
};

// A 2D sound made from a template: its own source (while it plays) placed by
// a pan value relative to the listener, with gain, pitch, random pitch
// variance and looping.
class Sound : public qv::core::ReferenceCounted<Sound>, public ResourceAlloc {
public:
    explicit Sound(qv::core::Handle<SoundTemplate> soundTemplate);
    ~Sound() override;

    void play();
    void stop();
    // False without a source; a source that no longer plays is freed.
    bool isPlaying();

    void setGain(float value);
    float getGain() const { return gain; }
    void setPitch(float value);
    float getPitch() const { return pitch; }
    void setPan(float value);
    float getPan() const { return pan; }
    // Only values in [0, 1] are taken.
    void setPitchVariance(float value);
    float getPitchVariance() const { return pitchVariance; }
    void setLoop(bool value);
    bool getLoop() const { return loop; }
    void setOutput(int value) { output = value; }
    int getOutput() const { return output; }

    void restoreParametersFromTemplate();
    void updateTemplateParametersFromThisSound();

    ALuint source() const { return sourceName; }
    // Stops the source (when asked), detaches the buffer and deletes it.
    void dropSource(bool stopFirst);
    const qv::core::Handle<SoundTemplate>& soundTemplate() const { return templ; }

    // The pitch a play uses: pitch + r / 32768 * 2v - v, never negative.
    static float variedPitch(float pitch, float variance, int r);

    static void registerLuaClass();

private:
    void createSource();
    void applyPan();

    ALuint sourceName = 0;
    qv::core::Handle<SoundTemplate> templ;
    bool loop;
    float gain;
    float pitch;
    float pan;
    float pitchVariance;
    int output = 1;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::SoundTemplate, "class qv::resource::SoundTemplate")
QV_LUA_TYPENAME(qv::resource::Sound, "class qv::resource::Sound")
