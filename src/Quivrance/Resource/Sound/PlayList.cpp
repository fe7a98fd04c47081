/*
 * Plays its music names in order through one stream, made anew whenever the next name differs, and
 * moves on each time the stream reports its end. currentIndex is -1 when no music is chosen;
 * next() advances it, wrapping to 0 only when looping. The sound manager runs the fades and is
 * told when the list is destroyed.
 */
#include "Quivrance/Resource/Sound/PlayList.h"

#include <OGRE/OgreException.h>
#include <tinyxml.h>

#include <exception>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Resource/Sound/SoundManager.h"

namespace qv::resource {

using namespace qv::core::sound;

PlayList::~PlayList() {
    if (auto* manager = SoundManager::peekInstance()) manager->playListDestroyed(this);
    releaseStream();
}

void PlayList::streamEnded() {
    try {
        next(true);
    } catch (const std::exception& error) {
        // The game's author is told which music stopped the list.
        const auto* ogreError = dynamic_cast<const Ogre::Exception*>(&error);
        const std::string why = ogreError ? ogreError->getDescription() : std::string(error.what());
        // next() has moved on to the music it could not open.
        const bool named = currentIndex >= 0 && currentIndex < int(musics.size());
        const std::string file = named ? oggFileName(musics[std::size_t(currentIndex)]) : "a play list";
        qv::core::reportDataError(file, "the play list's next music cannot be played: " + why + "; the list stops");
        stop(0.0f);
    }
}

void PlayList::readDescription(const std::string& xml, const std::string& source) {
    TiXmlDocument document;
    qv::core::parseXml(document, xml, source);
    TiXmlElement* root = document.FirstChildElement("musicPlayList");
    if (!root) return;
    for (TiXmlElement* music = root->FirstChildElement("music"); music; music = music->NextSiblingElement()) {
        const char* text = music->GetText();
        // An empty entry names no file; keeping it would only fail later.
        if (text && *text) musics.push_back(text);
    }
}

void PlayList::releaseStream() {
    if (!streamId) return;
    if (SoundStream* stream = getStream(streamId)) {
        // The stream stops pointing at this list before it is stopped and destroyed.
        stream->notifier = nullptr;
        stream->stop();
    }
    destroyStream(streamId);
    streamId = 0;
}

void PlayList::next(bool playNow) {
    int count = int(musics.size());
    std::string previous = currentIndex >= 0 && currentIndex < count ? musics[currentIndex] : std::string();
    ++currentIndex;
    // With three musics, index 2 becomes 3: looping wraps to 0, otherwise the list ends at -1 and
    // stops playing; an empty list never wraps.
    if (currentIndex >= count) {
        if (loop && count > 0) {
            currentIndex = 0;
        } else {
            currentIndex = -1;
            playing = false;
        }
    }
    if (currentIndex == -1) return;

    SoundStream* stream = getStream(streamId);
    // The same name as before reuses the stream, stopped and then played when asked; any other
    // name gets a fresh stream carrying the list's gain, pitch and notifier.
    if (!stream || musics[currentIndex] != previous) {
        releaseStream();
        streamId = createStream(musics[currentIndex]);
        stream = getStream(streamId);
        if (!stream) {
            stop(0.0f);
            return;
        }
        stream->gain = gain;
        stream->applyGain();
        setStreamPitch(streamId, pitch);
        stream->notifier = this;
    } else {
        stream->stop();
    }
    if (playNow) stream->play();
}

void PlayList::play(float fadeInSeconds) {
    playing = true;
    SoundStream* stream = getStream(streamId);
    // A current music with a stream resumes; otherwise next() advances, from -1 to the first
    // music.
    if (stream && currentIndex != -1) {
        stream->gain = gain;
        stream->applyGain();
        stream->play();
    } else {
        next(true);
        stream = getStream(streamId);
    }
    fadeInDuration = fadeInSeconds;
    // The stream starts silent while the list's gain keeps its value.
    if (fadeInSeconds > 0.0f && stream) {
        stream->gain = 0.0f;
        stream->applyGain();
        SoundManager::getInstance()->addPlayListFadeIn(this, fadeInSeconds);
    }
}

void PlayList::pause() {
    if (SoundStream* stream = getStream(streamId)) stream->pause();
}

void PlayList::stop(float fadeOutSeconds) {
    fadeOutDuration = fadeOutSeconds;
    if (SoundStream* stream = getStream(streamId)) {
        if (fadeOutSeconds > 0.0f)
            SoundManager::getInstance()->addPlayListFadeOut(this, fadeOutSeconds);
        else
            stream->stop();
    }
    playing = false;
    // Index 0 is kept, so a list stopped on its first music resumes that stream on play(); any
    // other index returns to -1 and play() starts over from the first music.
    if (currentIndex != 0) currentIndex = -1;
}

void PlayList::setGain(float value) {
    gain = value;
    if (SoundStream* stream = getStream(streamId)) {
        stream->gain = value;
        stream->applyGain();
    }
}

void PlayList::setPitch(float value) {
    pitch = value;
    // Without a stream the pitch is only stored; next() applies it to the stream it makes.
    if (streamId) setStreamPitch(streamId, value);
}

}  // namespace qv::resource
