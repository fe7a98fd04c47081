#pragma once
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Resource/Resource.h"

namespace qv::resource {

class Dialog;
class PlayList;
class Sound;
class SoundTemplate;

// Everything audible that scripts link: sound templates (type 16 "Sound"),
// music play lists (18 "MusicPlayList") and dialogs (19 "Dialog"), and the
// 2D sounds made from templates. Runs the fades, the dialogs' subtitles and
// the stream refills once per frame, and follows the game's pause, resume
// and reset.
class SoundManager : public qv::core::Manager<SoundManager> {
public:
    // Opens the OpenAL device and context; without a device the localised
    // message is shown and a std::runtime_error ends the construction.
    SoundManager();
    ~SoundManager() override;

    void notify(qv::core::Statistics& statistics) override;
    // Unlinks everything and closes the device.
    bool release() override;

    // Linking by identifier: get links on first use.
    qv::core::Handle<SoundTemplate> getSoundTemplate(const std::string& identifier);
    qv::core::Handle<PlayList> getPlayList(const std::string& identifier);
    qv::core::Handle<Dialog> getDialog(const std::string& identifier);
    void linkSoundTemplate(const std::string& identifier);
    void linkPlayList(const std::string& identifier);
    void linkDialog(const std::string& identifier);
    // Ignored when not linked or still referenced elsewhere.
    void unlinkSoundTemplate(const std::string& identifier);
    void unlinkPlayList(const std::string& identifier);
    void unlinkDialog(const std::string& identifier);
    std::vector<std::string> linkedSoundTemplateIdentifiers() const;
    std::vector<std::string> linkedPlayListIdentifiers() const;
    std::vector<std::string> linkedDialogIdentifiers() const;
    qv::core::Handle<qv::core::AbstractReferenceCounted> getSoundResource(const std::string& identifier);
    void unlinkUnreferenced();

    // 2D sounds.
    qv::core::Handle<Sound> instanciateSoundFromTemplate(const std::string& identifier);
    void resetSoundsParametersFromTemplates();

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
    void stopAllPlaylists();
    void stopAllDialogs();
    // Stops and forgets everything and unlinks every unreferenced resource.
    void reset();

    // Bookkeeping the sounds, play lists and dialogs keep up themselves.
    void forgetSound(Sound* sound);
    void addPlayListFadeIn(PlayList* playList, float seconds);
    void addPlayListFadeOut(PlayList* playList, float seconds);
    void addDialogFadeOut(Dialog* dialog, float seconds);
    void dialogStarted(Dialog* dialog);
    void dialogStopped(Dialog* dialog);
    void playListDestroyed(PlayList* playList);

    // Read-only views for statistics and tests.
    const std::set<Sound*>& sounds() const;
    bool isFadingIn(PlayList* playList) const;
    bool isFadingOut(PlayList* playList) const;
    bool isFadingOut(Dialog* dialog) const;
    bool isPlayingDialog(Dialog* dialog) const;

    static void registerLuaClass();
    static ResourceType soundResourceType();
    static ResourceType playListResourceType();
    static ResourceType dialogResourceType();

private:
    struct Private;
    std::unique_ptr<Private> data;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::SoundManager, "class qv::resource::SoundManager")
