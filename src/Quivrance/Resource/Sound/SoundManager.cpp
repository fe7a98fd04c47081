/*
 * Keeps the linked sound templates, play lists and dialogs in three tables keyed by identifier,
 * and tracks the game's 2D sounds, running fades and paused objects. Getting a resource links it
 * on first request, reading its description from the archive. The bookkeeping sets hold raw
 * pointers without references, so the objects report back through forgetSound, dialogStopped and
 * playListDestroyed as they stop or go; the paused lists hold handles instead. Each frame, update
 * advances the fades, lets playing dialogs update, frees sources that stopped and then updates the
 * streams. The constructor opens the sound device, and release takes everything down in the
 * reverse order, ending with the device.
 */
#include "Quivrance/Resource/Sound/SoundManager.h"

#include <AL/al.h>
#include <tinyxml.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Resource/Archive.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/DescriptionSource.h"
#include "Quivrance/Resource/LinkedResourceTable.h"
#include "Quivrance/Resource/Sound/Dialog.h"
#include "Quivrance/Resource/Sound/PlayList.h"
#include "Quivrance/Resource/Sound/Sound.h"
#include "Quivrance/Resource/Sound/SoundStream.h"

namespace qv::resource {

using qv::core::Handle;
using namespace qv::core::sound;

// Each table maps an identifier to the one handle it keeps for that resource.
template <class T>
using SoundTable = LinkedResourceTable<T, std::map<std::string, Handle<T>>>;

// The fade maps store the seconds left in each fade. Only the paused lists keep objects alive:
// their handles hold a reference until the objects are resumed or the lists are cleared.
struct SoundManager::Private {
    SoundTable<SoundTemplate> soundTemplates;
    SoundTable<PlayList> playLists;
    SoundTable<Dialog> dialogs;
    // Entries are added by instanciateSoundFromTemplate and removed by forgetSound, so the set
    // always lists sounds that still exist.
    std::set<Sound*> sounds2D;
    std::map<PlayList*, float> playListFadeIns;
    std::map<PlayList*, float> playListFadeOuts;
    std::map<Dialog*, float> dialogFadeOuts;
    std::unordered_set<Dialog*> playingDialogs;
    std::list<Handle<PlayList>> pausedPlayLists;
    std::list<Handle<Dialog>> pausedDialogs;
    std::list<Sound*> stoppedLoopingSounds;
};

namespace {

// The description of identifier, and how data errors name it (its file).
struct Description {
    // Whether the description is XML depends only on the format registered for the type, never on
    // the stream's content.
    bool isXml = false;
    std::string text;
    std::string source;
};
// Opens the identifier's stream and reads its whole text only when the type's format is XML;
// otherwise text stays empty and only source is filled in.
Description describedBy(const std::string& identifier, TypeId type, const char* kind) {
    Handle<qv::core::Stream> stream = ArchiveManager::fopen(identifier);
    Description description;
    description.isXml = ArchiveManager::formatOf(type) == FORMAT_XML;
    if (description.isXml) description.text = stream->readAll();
    description.source = descriptionSource(kind, identifier, *stream);
    return description;
}

// A source is stopped before it is dropped only if it is still playing; a sound without a source
// is left alone.
void dropSoundSource(Sound* sound) {
    if (!sound->source()) return;
    sound->dropSource(sourceState(sound->source()) == 1);
}

}  // namespace

// When the device cannot be opened, openSoundDevice throws after showing its message box, so the
// constructor fails and no manager comes into existence.
SoundManager::SoundManager() : data(new Private()) { openSoundDevice(); }

// Does nothing after an earlier release, which has already emptied data.
SoundManager::~SoundManager() {
    if (data) release();
}

// Safe to call twice: the first call resets data, and later calls return at once.
bool SoundManager::release() {
    if (!data) return true;
    // The paused lists are cleared first, so their handles stop counting as references before the
    // tables drop theirs.
    data->pausedPlayLists.clear();
    data->pausedDialogs.clear();
    // Each object leaves its table before it goes: its destructor calls back
    // into the manager.
    data->soundTemplates.clear();
    data->playLists.clear();
    data->dialogs.clear();
    // Streams nobody owns any more would otherwise outlive the context.
    destroyAllStreams();
    // The device closes only after every buffer holder and stream has gone, and data is reset last
    // so that the objects' callbacks during the clears still find the tables.
    closeSoundDevice();
    data.reset();
    return true;
}

// ---- linking ----------------------------------------------------------------

Handle<SoundTemplate> SoundManager::getSoundTemplate(const std::string& identifier) {
    // getOrLink returns the handle already linked, or runs the lambda once for an unknown
    // identifier. A description that is not XML throws before any template is created.
    auto& table = data->soundTemplates;
    return table.getOrLink(identifier, [&table](const std::string& id) {
        const Description description = describedBy(id, SoundTemplate::kTypeId, "sound template");
        if (!description.isXml)
            throw std::runtime_error("Sound template " + id + ": the archive holds no XML description");
        Handle<SoundTemplate> soundTemplate(new SoundTemplate());
        // The template is entered before its description is read, so it is already in the table if
        // readDescription throws.
        table.enter(id, soundTemplate);
        soundTemplate->readDescription(description.text, description.source);
        return soundTemplate;
    });
}

Handle<PlayList> SoundManager::getPlayList(const std::string& identifier) {
    auto& table = data->playLists;
    return table.getOrLink(identifier, [&table](const std::string& id) {
        const Description description = describedBy(id, PlayList::kTypeId, "play list");
        Handle<PlayList> playList(new PlayList());
        table.enter(id, playList);
        // A play list whose type is not XML is still created and linked, just without a
        // description; next(false) runs in either case.
        if (description.isXml) playList->readDescription(description.text, description.source);
        playList->next(false);
        return playList;
    });
}

Handle<Dialog> SoundManager::getDialog(const std::string& identifier) {
    // Unlike the other two getters, this lambda never enters the dialog itself; it only returns
    // the handle to getOrLink.
    return data->dialogs.getOrLink(identifier, [](const std::string& id) {
        // Dialog descriptions are filed under the sound type's format.
        const Description description = describedBy(id, SoundTemplate::kTypeId, "dialog");
        if (!description.isXml) throw std::runtime_error("Dialog " + id + ": the archive holds no XML description");
        TiXmlDocument document;
        qv::core::parseXml(document, description.text, description.source);
        TiXmlElement* root = document.FirstChildElement("dialog");
        Handle<Dialog> dialog(new Dialog(Dialog::soundFileOf(root)));
        dialog->loadMarkers(root, description.source);
        return dialog;
    });
}

// The handle is discarded, but the table keeps its own, so the object stays linked.
void SoundManager::linkSoundTemplate(const std::string& identifier) { getSoundTemplate(identifier); }
void SoundManager::linkPlayList(const std::string& identifier) { getPlayList(identifier); }
void SoundManager::linkDialog(const std::string& identifier) { getDialog(identifier); }

void SoundManager::unlinkSoundTemplate(const std::string& identifier) { data->soundTemplates.unlink(identifier); }

// A play list's or dialog's fades end with any unlink request, refused or not.
void SoundManager::unlinkPlayList(const std::string& identifier) {
    // find only looks the list up and never links, so unlinking an unknown identifier loads
    // nothing.
    if (Handle<PlayList> playList = data->playLists.find(identifier)) {
        data->playListFadeIns.erase(playList.get());
        data->playListFadeOuts.erase(playList.get());
    }
    data->playLists.unlink(identifier);
}

void SoundManager::unlinkDialog(const std::string& identifier) {
    if (Handle<Dialog> dialog = data->dialogs.find(identifier)) data->dialogFadeOuts.erase(dialog.get());
    data->dialogs.unlink(identifier);
}

std::vector<std::string> SoundManager::linkedSoundTemplateIdentifiers() const {
    return data->soundTemplates.identifiers();
}
std::vector<std::string> SoundManager::linkedPlayListIdentifiers() const { return data->playLists.identifiers(); }
std::vector<std::string> SoundManager::linkedDialogIdentifiers() const { return data->dialogs.identifiers(); }

// Any type other than dialog or play list is treated as a sound template.
Handle<qv::core::AbstractReferenceCounted> SoundManager::getSoundResource(const std::string& identifier) {
    TypeId type = ArchiveManager::typeOf(identifier);
    if (type == Dialog::kTypeId) return getDialog(identifier);
    if (type == PlayList::kTypeId) return getPlayList(identifier);
    return getSoundTemplate(identifier);
}

// Goes through the unlink methods rather than the tables, so the fade entries of the play lists
// and dialogs that go are erased too.
void SoundManager::unlinkUnreferenced() {
    for (const std::string& identifier : data->soundTemplates.unreferenced()) unlinkSoundTemplate(identifier);
    for (const std::string& identifier : data->dialogs.unreferenced()) unlinkDialog(identifier);
    for (const std::string& identifier : data->playLists.unreferenced()) unlinkPlayList(identifier);
}

// ---- 2D sounds --------------------------------------------------------------

Handle<Sound> SoundManager::instanciateSoundFromTemplate(const std::string& identifier) {
    // The template is linked first if needed, and each call makes a new Sound with its own
    // parameters.
    Handle<Sound> sound(new Sound(getSoundTemplate(identifier)));
    data->sounds2D.insert(sound.get());
    return sound;
}

void SoundManager::resetSoundsParametersFromTemplates() {
    for (Sound* sound : data->sounds2D) sound->restoreParametersFromTemplate();
}

// Can be reached from a sound's destructor after release, when data is already gone.
void SoundManager::forgetSound(Sound* sound) {
    if (!data) return;
    data->sounds2D.erase(sound);
    data->stoppedLoopingSounds.remove(sound);
}

const std::set<Sound*>& SoundManager::sounds() const { return data->sounds2D; }

// ---- bookkeeping ------------------------------------------------------------

void SoundManager::addPlayListFadeIn(PlayList* playList, float seconds) { data->playListFadeIns.emplace(playList, seconds); }
void SoundManager::addPlayListFadeOut(PlayList* playList, float seconds) { data->playListFadeOuts.emplace(playList, seconds); }
void SoundManager::addDialogFadeOut(Dialog* dialog, float seconds) { data->dialogFadeOuts.emplace(dialog, seconds); }
void SoundManager::dialogStarted(Dialog* dialog) { data->playingDialogs.insert(dialog); }
// Called during shut-down as well, so it checks data first.
void SoundManager::dialogStopped(Dialog* dialog) {
    if (!data) return;
    data->playingDialogs.erase(dialog);
    // A destroyed dialog must not stay behind in a fade table.
    if (dialog->referenceCount() == 0) data->dialogFadeOuts.erase(dialog);
}
void SoundManager::playListDestroyed(PlayList* playList) {
    if (!data) return;
    data->playListFadeIns.erase(playList);
    data->playListFadeOuts.erase(playList);
}
bool SoundManager::isFadingIn(PlayList* playList) const { return data->playListFadeIns.count(playList) != 0; }
bool SoundManager::isFadingOut(PlayList* playList) const { return data->playListFadeOuts.count(playList) != 0; }
bool SoundManager::isFadingOut(Dialog* dialog) const { return data->dialogFadeOuts.count(dialog) != 0; }
bool SoundManager::isPlayingDialog(Dialog* dialog) const { return data->playingDialogs.count(dialog) != 0; }

// ---- per frame --------------------------------------------------------------

void SoundManager::update(float dt) {
    // Each entry holds the seconds left. The gain applied is (1 - left / duration) * gain: with a
    // duration of 2, 1.5 left and a gain of 0.8 this gives 0.2. The time is taken off after the
    // gain is applied, so the first frame plays at 0. An entry whose stream is missing is kept and
    // its time does not advance.
    for (auto entry = data->playListFadeIns.begin(); entry != data->playListFadeIns.end();) {
        PlayList* playList = entry->first;
        SoundStream* stream = getStream(playList->getStreamId());
        if (!stream) { ++entry; continue; }
        if (entry->second > 0.0f) {
            stream->gain = (1.0f - entry->second / playList->getFadeInDuration()) * playList->getGain();
            stream->applyGain();
            entry->second -= dt;
            ++entry;
        } else {
            // At the end, the play list's full gain is set exactly and the entry goes.
            stream->gain = playList->getGain();
            stream->applyGain();
            entry = data->playListFadeIns.erase(entry);
        }
    }
    // The gain falls as left * gain / duration: with 0.5 left of 2 seconds and a gain of 0.8, 0.2
    // is applied. When the time runs out the stream is stopped and its gain is not restored.
    for (auto entry = data->playListFadeOuts.begin(); entry != data->playListFadeOuts.end();) {
        PlayList* playList = entry->first;
        SoundStream* stream = getStream(playList->getStreamId());
        if (!stream) { ++entry; continue; }
        if (entry->second > 0.0f) {
            stream->gain = entry->second * playList->getGain() / playList->getFadeOutDuration();
            stream->applyGain();
            entry->second -= dt;
            ++entry;
        } else {
            stream->stop();
            entry = data->playListFadeOuts.erase(entry);
        }
    }
    for (auto entry = data->dialogFadeOuts.begin(); entry != data->dialogFadeOuts.end();) {
        Dialog* dialog = entry->first;
        SoundStream* stream = getStream(dialog->getStreamId());
        if (!stream) { ++entry; continue; }
        if (entry->second > 0.0f) {
            stream->gain = dialog->getGain() * entry->second / dialog->getFadeOutDuration();
            stream->applyGain();
            entry->second -= dt;
            ++entry;
        } else {
            // After stopping the dialog, its stream is put back to the dialog's gain, so the faded
            // level does not stay on it.
            dialog->stop();
            stream->gain = dialog->getGain();
            stream->applyGain();
            entry = data->dialogFadeOuts.erase(entry);
        }
    }
    // A copy is iterated because frameUpdate can stop dialogs, and dialogStopped erases them from
    // the set. The count check skips any dialog that an earlier one in the same frame stopped.
    std::vector<Dialog*> dialogs(data->playingDialogs.begin(), data->playingDialogs.end());
    for (Dialog* dialog : dialogs)
        if (data->playingDialogs.count(dialog)) dialog->frameUpdate();
    // Sources that no longer play are freed here without a stop; sounds keep their settings and
    // get a new source on the next play.
    for (Sound* sound : data->sounds2D)
        if (sound->source() && sourceState(sound->source()) != 1) sound->dropSource(false);
    // The streams update last, after this frame's gains and stops have been applied.
    updateStreams();
}

// ---- pause, resume, reset ---------------------------------------------------

void SoundManager::stopAllSounds() {
    // The list is emptied first, so that a resume only restarts the sounds that were looping and
    // playing at this call; sounds that do not loop are just stopped.
    data->stoppedLoopingSounds.clear();
    for (Sound* sound : data->sounds2D) {
        if (!sound->source()) continue;
        bool wasPlaying = sourceState(sound->source()) == 1;
        if (wasPlaying && sound->getLoop()) data->stoppedLoopingSounds.push_back(sound);
        sound->dropSource(wasPlaying);
    }
}

void SoundManager::resumeSounds() {
    // The moved-from list is left valid but unspecified, so it is cleared before the sounds play
    // again.
    std::list<Sound*> sounds = std::move(data->stoppedLoopingSounds);
    data->stoppedLoopingSounds.clear();
    for (Sound* sound : sounds) sound->play();
}

namespace {
template <class Table>
void stopFadingOutStreams(Table& fadeOuts) {
    for (const auto& entry : fadeOuts)
        if (SoundStream* stream = getStream(entry.first->getStreamId())) stream->stop();
    fadeOuts.clear();
}
}  // namespace

// Fade-ins are dropped first, so that no play list is faded back up after it has been stopped.
void SoundManager::stopAllPlaylists() {
    data->playListFadeIns.clear();
    for (const auto& entry : data->playLists.entries())
        if (entry.second->isPlaying()) entry.second->stop(0.0f);
    stopFadingOutStreams(data->playListFadeOuts);
}

void SoundManager::pauseAllPlayLists() {
    for (const auto& entry : data->playLists.entries()) {
        if (!entry.second->isPlaying()) continue;
        entry.second->pause();
        // The handle keeps the play list linked and alive until resumePlayLists or release.
        data->pausedPlayLists.push_back(entry.second);
    }
    stopFadingOutStreams(data->playListFadeOuts);
}

// Pending fade-ins are discarded, and only the paused play lists that report isPlaying are played
// again, with the number 0.
void SoundManager::resumePlayLists() {
    data->playListFadeIns.clear();
    auto paused = std::move(data->pausedPlayLists);
    data->pausedPlayLists.clear();
    for (const auto& playList : paused)
        if (playList->isPlaying()) playList->play(0.0f);
}

void SoundManager::stopAllDialogs() {
    for (const auto& entry : data->dialogs.entries())
        if (entry.second->isPlaying()) entry.second->stop();
}

void SoundManager::pauseAllDialogs() {
    for (const auto& entry : data->dialogs.entries()) {
        if (!entry.second->isPlaying()) continue;
        entry.second->pause();
        data->pausedDialogs.push_back(entry.second);
    }
}

// Every dialog paused by pauseAllDialogs is played again, whatever its state is now.
void SoundManager::resumeDialogs() {
    auto paused = std::move(data->pausedDialogs);
    data->pausedDialogs.clear();
    for (const auto& dialog : paused) dialog->play();
}

void SoundManager::reset() {
    // Sounds still held somewhere stay in the set until they go themselves
    // (their destructor takes them out): emptied here, they would slip out of
    // the game's pause and of the per-frame clean-up for good.
    for (Sound* sound : data->sounds2D) dropSoundSource(sound);
    // Dialogs and play lists are stopped before the bookkeeping is cleared, since stopping can
    // still report back to it; unlinkUnreferenced runs last, on tables that no fade or pause list
    // refers to.
    stopAllDialogs();
    for (const auto& entry : data->playLists.entries())
        if (entry.second->isPlaying()) entry.second->stop(0.0f);
    data->playListFadeIns.clear();
    data->playListFadeOuts.clear();
    data->dialogFadeOuts.clear();
    data->stoppedLoopingSounds.clear();
    data->pausedDialogs.clear();
    data->pausedPlayLists.clear();
    data->playingDialogs.clear();
    unlinkUnreferenced();
}

// ---- statistics and resource types ------------------------------------------

void SoundManager::notify(qv::core::Statistics& statistics) {
    // Reports nothing after release. The counts are set as numbers, and each table then reports
    // its own identifiers.
    if (!data) return;
    qv::core::Statistics::Entry& sound = statistics.child("Quivrance").child("Sound");
    sound.setCounted(true);
    auto number = [](std::size_t value) {
        return qv::core::Statistics::Entry(std::uint32_t(value), qv::core::Statistics::UNIT_NUMBER, true);
    };
    sound.child("Sound Template") = number(data->soundTemplates.size());
    sound.child("Sound 2D") = number(data->sounds2D.size());
    sound.child("Dialog") = number(data->dialogs.size());
    sound.child("PlayList") = number(data->playLists.size());
    data->soundTemplates.reportIdentifiers(statistics);
    data->dialogs.reportIdentifiers(statistics);
    data->playLists.reportIdentifiers(statistics);
}

namespace {
// Unlike the helpers below, this uses getInstance, because getting a resource needs the manager.
Handle<qv::core::AbstractReferenceCounted> getAny(std::string identifier) {
    return SoundManager::getInstance()->getSoundResource(identifier);
}
// Before the manager exists nothing is linked: sweeps and listings must not
// open the sound device just to find that out.
void unlinkAllSounds() {
    if (auto* manager = SoundManager::peekInstance()) manager->unlinkUnreferenced();
}
template <void (SoundManager::*Unlink)(const std::string&)>
void unlinkIfAny(std::string identifier) {
    if (auto* manager = SoundManager::peekInstance()) (manager->*Unlink)(identifier);
}
template <std::vector<std::string> (SoundManager::*List)() const>
std::vector<std::string> listIfAny() {
    auto* manager = SoundManager::peekInstance();
    return manager ? (manager->*List)() : std::vector<std::string>();
}
}  // namespace

// All three types share getAny and unlinkAllSounds, so any one of them sweeping unreferenced
// resources sweeps all three tables.
ResourceType SoundManager::soundResourceType() {
    ResourceType type;
    type.id = SoundTemplate::kTypeId;
    type.link = [](std::string id) { SoundManager::getInstance()->linkSoundTemplate(id); };
    type.unlink = &unlinkIfAny<&SoundManager::unlinkSoundTemplate>;
    type.unlinkAll = &unlinkAllSounds;
    type.linkedIdentifiers = &listIfAny<&SoundManager::linkedSoundTemplateIdentifiers>;
    type.get = &getAny;
    return type;
}

ResourceType SoundManager::playListResourceType() {
    ResourceType type;
    type.id = PlayList::kTypeId;
    type.link = [](std::string id) { SoundManager::getInstance()->linkPlayList(id); };
    type.unlink = &unlinkIfAny<&SoundManager::unlinkPlayList>;
    type.unlinkAll = &unlinkAllSounds;
    type.linkedIdentifiers = &listIfAny<&SoundManager::linkedPlayListIdentifiers>;
    type.get = &getAny;
    return type;
}

ResourceType SoundManager::dialogResourceType() {
    ResourceType type;
    type.id = Dialog::kTypeId;
    type.link = [](std::string id) { SoundManager::getInstance()->linkDialog(id); };
    type.unlink = &unlinkIfAny<&SoundManager::unlinkDialog>;
    type.unlinkAll = &unlinkAllSounds;
    type.linkedIdentifiers = &listIfAny<&SoundManager::linkedDialogIdentifiers>;
    type.get = &getAny;
    return type;
}

}  // namespace qv::resource
