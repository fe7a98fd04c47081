#pragma once
// The subtitles: one movie overlay, made from the template "subtitles".
// Dialogs and videos show, hide, fill and place the subtitle text through
// the four engine calls (the movie's ActionScript functions "showText",
// "hideText", "setText" and "setTextPosition" decide what that looks like);
// scripts show, hide, move and order the overlay through the Lua class
// "SubtitlesManager". The movie manager draws it with the other overlays,
// and alone in the cut-scene overlay scene.
//
// Without a "subtitles" identifier in the archive there is no overlay: the
// engine's calls are skipped (the first one of each load says so in the
// log) and the Lua functions do nothing or answer false and 0.
#include <memory>
#include <string>
#include <vector>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"

namespace qv::resource {

class FMovieOverlay;

// Where the engine's subtitle calls go: the subtitles overlay's movie, or a
// stand-in that tests install to watch them.
class SubtitlesCalls {
public:
    virtual ~SubtitlesCalls() = default;
    // The argument text is cut into string arguments at ',', TAB and CR.
    virtual void invoke(const std::string& method, const std::string& argumentText) = 0;
    virtual void invoke(const std::string& method, const std::vector<std::u16string>& arguments) = 0;
};

class SubtitlesManager : public qv::core::Manager<SubtitlesManager> {
public:
    // Loads the overlay.
    SubtitlesManager();
    ~SubtitlesManager() override;

    // "showText" with true, "hideText" with false; each with one empty
    // string argument.
    void showText(bool show);
    // "setText" with the text as its one argument.
    void setText(const std::u16string& text);
    // "setTextPosition" with the position text cut into arguments at ','.
    void setTextPosition(const std::string& position);

    // When the archive has the identifier "subtitles": a new overlay from
    // that template, hidden. Otherwise none. An overlay held before is let go.
    void loadOverlay();
    // The game reset: the overlay is dropped and loaded again.
    void reset();
    // Drops the overlay.
    bool release() override;
    // The resource layer's shut-down: drops the overlay, and no overlay is
    // made any more (dialogs and videos stopped later by the shut-down still
    // call, and must not bring the movie manager back).
    static void shutDown();

    // Null when there is none.
    FMovieOverlay* overlay() const;
    // Tests: the engine's calls go to the stand-in instead of the movie;
    // null gives them back to the movie.
    void setCallsStandIn(SubtitlesCalls* standIn) { callsStandIn = standIn; }

    // The class table `SubtitlesManager`: setVisible, isVisible,
    // changeViewport, setZOrder, getZOrder, called without an object.
    static void registerLuaClass();

private:
    template <class Arguments>
    void call(const std::string& method, const Arguments& arguments);

    struct Overlay;
    std::unique_ptr<Overlay> held;
    SubtitlesCalls* callsStandIn = nullptr;
    bool missingLogged = false;
    static inline bool shutDownDone = false;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::SubtitlesManager, "class qv::resource::SubtitlesManager")
