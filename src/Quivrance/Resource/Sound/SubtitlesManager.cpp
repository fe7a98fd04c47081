/*
 * Forwards subtitle requests to the installed overlay as ActionScript calls; without an overlay
 * each request does nothing.
 */
#include "Quivrance/Resource/Sound/SubtitlesManager.h"

#include "Quivrance/Core/Utf16.h"

namespace qv::resource {

void SubtitlesManager::showText(bool show) {
    if (subtitlesOverlay) subtitlesOverlay->invoke(show ? "showText" : "hideText", nullptr);
}

void SubtitlesManager::setText(const std::u16string& text) {
    if (subtitlesOverlay) subtitlesOverlay->invoke("setText", &text);
}

// The overlay takes UTF-16 arguments, so the UTF-8 position name is converted first, with the
// lenient conversion.
void SubtitlesManager::setTextPosition(const std::string& position) {
    if (!subtitlesOverlay) return;
    std::u16string argument = qv::core::utf8ToUtf16Lenient(position);
    subtitlesOverlay->invoke("setTextPosition", &argument);
}

}  // namespace qv::resource
