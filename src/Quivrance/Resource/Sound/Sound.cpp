#include "Quivrance/Resource/Sound/Sound.h"

#include <OGRE/OgreException.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Loader/DescriptionNumbers.h"
#include "Quivrance/Loader/DescriptionSwitches.h"
#include "Quivrance/Resource/Sound/SoundManager.h"
#include "Quivrance/Resource/Sound/SoundStream.h"

namespace qv::resource {

namespace {

// The text of the child element, or null when it is absent or empty.
const char* childText(TiXmlElement* parent, const char* name) {
    TiXmlElement* element = parent ? parent->FirstChildElement(name) : nullptr;
    return element ? element->GetText() : nullptr;
}

// A number of the description (its leading decimal number), or the default
// when the element is absent or empty; a text that is no number at all reads
// as 0, said. Gains and pitches OpenAL takes are not negative; a variance is
// the half width of the pitch's random offset, 0 to 1 as a script may set
// it. Outside: a data error, and the default.
float numberOr(const char* text, const char* name, double low, double high, float otherwise,
               const std::string& source) {
    if (!text) return otherwise;
    return float(qv::loader::readDescriptionRealSayingNonNumbers(text, low, high, otherwise, source, name));
}
constexpr double kMaxSoundNumber = 1e6;

}  // namespace

SoundTemplate::~SoundTemplate() {
    if (buffer) alDeleteBuffers(1, &buffer);
}

void SoundTemplate::readDescription(const std::string& xml, const std::string& source) {
    TiXmlDocument document;
    qv::core::parseXml(document, xml, source);
    TiXmlElement* root = document.FirstChildElement("soundTemplate");
    // The file first: when it cannot be had, the exception leaves the
    // template with its defaults, not with half of the description.
    const char* soundName = childText(root, "soundName");
    try {
        buffer = qv::core::sound::loadSoundBuffer(soundName ? soundName : "");
    } catch (const Ogre::Exception& error) {
        // Which description asked for the file, in the game's words.
        throw std::runtime_error(source + ": " + error.getDescription());
    } catch (const std::exception& error) {
        throw std::runtime_error(source + ": " + error.what());
    }
    gain = numberOr(childText(root, "gain"), "gain", 0.0, kMaxSoundNumber, 1.0f, source);
    loop = qv::loader::readDescriptionSwitch(root, "loop", source);
    pan = numberOr(childText(root, "pan"), "pan", -kMaxSoundNumber, kMaxSoundNumber, 0.0f, source);
    pitch = numberOr(childText(root, "pitch"), "pitch", 0.0, kMaxSoundNumber, 1.0f, source);
    pitchVariance = numberOr(childText(root, "variance"), "variance", 0.0, 1.0, 0.0f, source);
}

Sound::Sound(qv::core::Handle<SoundTemplate> soundTemplate)
    : templ(std::move(soundTemplate)),
      loop(templ->loop),
      gain(templ->gain),
      pitch(templ->pitch),
      pan(templ->pan),
      pitchVariance(templ->pitchVariance) {}

Sound::~Sound() {
    dropSource(true);
    if (auto* manager = SoundManager::peekInstance()) manager->forgetSound(this);
}

void Sound::dropSource(bool stopFirst) {
    if (!sourceName) return;
    if (stopFirst) alSourceStop(sourceName);
    alSourcei(sourceName, AL_BUFFER, 0);
    alDeleteSources(1, &sourceName);
    sourceName = 0;
}

void Sound::applyPan() {
    alSource3f(sourceName, AL_POSITION, pan, 0.0f, std::fabs(pan) - 1.0f);
}

void Sound::createSource() {
    if (sourceName) return;
    alGetError();
    alGenSources(1, &sourceName);
    if (alGetError() != AL_NO_ERROR) {
        sourceName = 0;
        return;
    }
    alSourcei(sourceName, AL_BUFFER, ALint(templ->buffer));
    alSourcei(sourceName, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(sourceName, AL_MIN_GAIN, gain);
    alSourcef(sourceName, AL_MAX_GAIN, gain);
    alSourcei(sourceName, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    applyPan();
    alSourcef(sourceName, AL_PITCH, pitch);
}

float Sound::variedPitch(float pitch, float variance, int r) {
    float varied = pitch + float(r) / 32768.0f * 2.0f * variance - variance;
    return varied < 0.0f ? 0.0f : varied;
}

void Sound::play() {
    createSource();
    if (!sourceName) return;
    if (pitchVariance != 0.0f) alSourcef(sourceName, AL_PITCH, variedPitch(pitch, pitchVariance, std::rand() & 0x7fff));
    alSourcePlay(sourceName);
}

void Sound::stop() { dropSource(true); }

bool Sound::isPlaying() {
    if (!sourceName) return false;
    if (qv::core::sound::sourceState(sourceName) == 1) return true;
    dropSource(false);
    return false;
}

void Sound::setGain(float value) {
    gain = value;
    if (sourceName) {
        alSourcef(sourceName, AL_MIN_GAIN, gain);
        alSourcef(sourceName, AL_MAX_GAIN, gain);
    }
}

void Sound::setPitch(float value) {
    pitch = value;
    if (sourceName) alSourcef(sourceName, AL_PITCH, pitch);
}

void Sound::setPan(float value) {
    pan = value;
    if (sourceName) applyPan();
}

void Sound::setPitchVariance(float value) {
    if (value >= 0.0f && value <= 1.0f) pitchVariance = value;
}

void Sound::setLoop(bool value) {
    loop = value;
    if (sourceName) alSourcei(sourceName, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

void Sound::restoreParametersFromTemplate() {
    setGain(templ->gain);
    setPitch(templ->pitch);
    setPan(templ->pan);
    setPitchVariance(templ->pitchVariance);
}

void Sound::updateTemplateParametersFromThisSound() {
    templ->gain = gain;
    templ->pitch = pitch;
    templ->pan = pan;
    templ->pitchVariance = pitchVariance;
}

}  // namespace qv::resource
