/*
 * Plays one spoken line through a sound stream and fires its subtitle markers on the triggerer's
 * clock. The constructor makes the dialog its stream's notifier, so the stream's end calls stop();
 * play(), stop() and the destructor keep the sound manager told. Each frame while playing,
 * frameUpdate() runs the markers, then sets the pitch from correctedPitch().
 */
#include "Quivrance/Resource/Sound/Dialog.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>

#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Resource/Sound/SoundManager.h"
#include "Quivrance/Resource/FMovies/SubtitlesManager.h"

namespace qv::resource {

using namespace qv::core::sound;

std::string Dialog::soundFileOf(TiXmlElement* description) {
    TiXmlElement* fileElement = description ? description->FirstChildElement("dialogFile") : nullptr;
    const char* text = fileElement ? fileElement->GetText() : nullptr;
    std::string fileName = text ? text : "";
    // The localized variant is used only when some resource group holds it; otherwise the name as
    // written, "" when the element is absent or empty.
    std::string variant = qv::core::LocalizationManager::getInstance()->localizedFileName(fileName);
    return resourceExistsInAnyGroup(variant) ? variant : fileName;
}

Dialog::Dialog(const std::string& fileName) : AbstractTimeStampTriggerer("Dialog", fileName) {
    streamId = createStream(fileName);
    if (SoundStream* stream = getStream(streamId)) stream->notifier = this;
}

Dialog::~Dialog() {
    // peekInstance() can give null, so the manager is only told while it exists.
    if (auto* manager = SoundManager::peekInstance()) manager->dialogStopped(this);
    if (SoundStream* stream = getStream(streamId)) {
        stream->stop();
        stream->notifier = nullptr;
        destroyStream(streamId);
    }
}

void Dialog::play() {
    SoundStream* stream = getStream(streamId);
    if (!stream) return;
    SoundManager::getInstance()->dialogStarted(this);
    selectLanguageMarkers();
    startTimer();
    stream->play();
    playing = true;
    subtitlesRemoved = false;
}

void Dialog::pause() {
    SoundStream* stream = getStream(streamId);
    if (!stream) return;
    stream->pause();
    pauseTime = now();
    playing = false;
}

void Dialog::stop() {
    if (auto* manager = SoundManager::peekInstance()) manager->dialogStopped(this);
    SoundStream* stream = getStream(streamId);
    if (!stream) return;
    stream->stop();
    startTimer();
    // Subtitles are hidden only for a dialog that was playing and whose subtitles
    // removeSubtitles() has not already ended.
    if (playing && !subtitlesRemoved) SubtitlesManager::getInstance()->showText(false);
    playing = false;
    subtitlesRemoved = false;
}

void Dialog::fadeOut(float seconds) {
    if (!playing) return;
    fadeOutDuration = seconds;
    SoundManager::getInstance()->addDialogFadeOut(this, seconds);
}

void Dialog::setGain(float value) {
    gain = value;
    if (SoundStream* stream = getStream(streamId)) {
        stream->gain = value;
        stream->applyGain();
    }
}

void Dialog::removeSubtitles() {
    subtitlesRemoved = true;
    AbstractTimeStampTriggerer::stop();
}

float Dialog::correctedPitch(double elapsedSeconds, double t) {
    double diff = elapsedSeconds - t;
    // The result is only ever 1.0, 1.1 or 0.9: elapsed 2.0 and t 1.5 give (0.5 + 0.2) / 0.2 = 3.5,
    // clamped to 1.1; elapsed 1.5 and t 2.0 give -1.5, clamped to 0.9.
    if (std::fabs(diff) < 0.25) return 1.0f;
    double c = (diff + 0.2) / 0.2;
    return float(std::clamp(c, 0.9, 1.1));
}

void Dialog::frameUpdate() {
    if (!playing) return;
    update(-1.0);
    SoundStream* stream = getStream(streamId);
    if (!stream) return;
    double t = double(stream->position());
    // The pitch is not touched until the stream's position passes 0.03 s.
    if (t > 0.03) setStreamPitch(streamId, correctedPitch(elapsed, t));
}

}  // namespace qv::resource
