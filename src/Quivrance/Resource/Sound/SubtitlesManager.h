#pragma once
#include <string>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"

namespace qv::resource {

// The movie overlay that draws subtitles: it runs the named ActionScript
// function with no argument (argument null) or with one text argument.
class SubtitlesOverlay {
public:
    virtual ~SubtitlesOverlay() = default;
    virtual void invoke(const std::string& function, const std::u16string* argument) = 0;
};

// Shows, hides and places the subtitle text through the subtitles overlay.
// The movie overlays install the overlay when the archive holds "subtitles";
// without one every call does nothing (subtitles are then simply not drawn).
class SubtitlesManager : public qv::core::Manager<SubtitlesManager> {
public:
    // "showText" with true, "hideText" with false.
    void showText(bool show);
    void setText(const std::u16string& text);
    void setTextPosition(const std::string& position);

    // Not owned; null removes it.
    void setOverlay(SubtitlesOverlay* overlay) { subtitlesOverlay = overlay; }
    SubtitlesOverlay* overlay() const { return subtitlesOverlay; }

private:
    SubtitlesOverlay* subtitlesOverlay = nullptr;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::SubtitlesManager, "class qv::resource::SubtitlesManager")
