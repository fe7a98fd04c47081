/*
 * Reads per-language subtitle markers from a description, sorts them by time and fires them as a
 * clock passes them, sending text and position to the subtitles manager. loadMarkers fills
 * markersByLanguage. selectLanguageMarkers copies one language's list into pendingMarkers, which
 * update consumes from the front. stop empties it, so markers must be selected again before a
 * replay. The clock is game time in milliseconds: startTimer starts or resumes it, and pause
 * records when it was held.
 */
#include "Quivrance/Resource/Sound/TimeStampTriggerer.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "OgreChanges/PausableTimer.h"
#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Loader/DescriptionNumbers.h"
#include "Quivrance/Resource/FMovies/SubtitlesManager.h"

namespace qv::resource {

// The game's clock, like every other clock of the engine: it stands still
// while the game is held (GameManager.pause, the debugger, a lost device).
std::uint32_t AbstractTimeStampTriggerer::now() { return qv::ogre::gameTimer().getMilliseconds(); }

AbstractTimeStampTriggerer::AbstractTimeStampTriggerer(const std::string& kind, const std::string& source)
    : kindName(kind), sourceName(source) {}

// Copies the list, so markersByLanguage stays whole for later replays. A language without markers
// gets an empty list and nothing fires.
void AbstractTimeStampTriggerer::selectLanguageMarkers() {
    int language = qv::core::LocalizationManager::getInstance()->currentLanguage();
    auto found = markersByLanguage.find(language);
    pendingMarkers = found == markersByLanguage.end() ? std::list<Marker>() : found->second;
}

// Markers are grouped by language code in document order. A marker without a name, a language
// entry without a name or time, and a time outside the range are all skipped.
void AbstractTimeStampTriggerer::loadMarkers(TiXmlElement* description, const std::string& source) {
    TiXmlElement* markersElement = description ? description->FirstChildElement("markers") : nullptr;
    if (!markersElement) return;
    std::map<std::string, std::vector<Marker>> byCode;
    for (TiXmlElement* marker = markersElement->FirstChildElement("marker"); marker;
         marker = marker->NextSiblingElement()) {
        const char* key = marker->Attribute("name");
        if (!key) continue;  // a marker without a key has nothing to show
        const char* position = marker->Attribute("pos");
        for (TiXmlElement* language = marker->FirstChildElement("language"); language;
             language = language->NextSiblingElement()) {
            const char* code = language->Attribute("name");
            const char* time = language->Attribute("time");
            if (!code || !time) continue;
            // NaN or an infinity would leave the markers in no order.
            const std::optional<double> seconds =
                qv::loader::readDescriptionRealWithin(time, -kMaxMarkerSeconds, kMaxMarkerSeconds, source,
                                                      std::string("marker ") + key + " time", "the entry is skipped");
            if (!seconds) continue;
            Marker entry;
            entry.time = *seconds;
            entry.key = key;
            if (position) entry.position = position;
            byCode[code].push_back(entry);
        }
    }
    // The stable sort keeps document order among equal times, so markers at the same time fire in
    // the order written.
    for (auto& entry : byCode)
        std::stable_sort(entry.second.begin(), entry.second.end(),
                         [](const Marker& a, const Marker& b) { return a.time < b.time; });
    // Codes are mapped to language ids through the localization manager's languages; a code that
    // no language has is dropped. The entries are appended to what that language already holds.
    for (const auto& language : qv::core::LocalizationManager::getInstance()->languages()) {
        auto found = byCode.find(language.second.code);
        if (found == byCode.end()) continue;
        std::list<Marker>& list = markersByLanguage[language.first];
        list.insert(list.end(), found->second.begin(), found->second.end());
    }
}

// A non-zero pauseTime means paused: startTime moves forward by the pause's length, so elapsed
// leaves it out. Example: start at 1000, pause at 4000, resume at 6000 gives startTime 3000, so at
// 7000 elapsed is 4 s. A pause recorded at game time 0 reads as no pause and restarts the clock.
void AbstractTimeStampTriggerer::startTimer() {
    std::uint32_t current = now();
    if (pauseTime != 0) {
        startTime += current - pauseTime;
        pauseTime = 0;
    } else {
        elapsed = 0.0;
        startTime = current;
    }
}

void AbstractTimeStampTriggerer::pause() { pauseTime = now(); }

void AbstractTimeStampTriggerer::stop() {
    pendingMarkers.clear();
    SubtitlesManager::getInstance()->showText(false);
}

void AbstractTimeStampTriggerer::update(double time) {
    // The unsigned 32-bit subtraction still gives the right difference when the millisecond
    // counter wraps.
    elapsed = double(std::uint32_t(now() - startTime)) / 1000.0;
    double firing = time >= 0.0 ? time : elapsed;
    // Fires every passed marker in one call. Example: pending at 1.0 and 2.5 with firing 3.0 fires
    // both. A marker at exactly the current time waits, because the test is strict.
    while (!pendingMarkers.empty() && firing > pendingMarkers.front().time) {
        Marker marker = pendingMarkers.front();
        pendingMarkers.pop_front();
        fire(marker);
    }
}

// A key starting with TXT_BLANK hides the text without being translated. Any other key is
// translated, shown, then placed at its position ("Down" unless the marker named one).
void AbstractTimeStampTriggerer::fire(const Marker& marker) {
    SubtitlesManager* subtitles = SubtitlesManager::getInstance();
    if (marker.key.compare(0, 9, "TXT_BLANK") == 0) {
        subtitles->showText(false);
        return;
    }
    subtitles->setText(qv::core::LocalizationManager::getInstance()->translate(marker.key));
    subtitles->showText(true);
    subtitles->setTextPosition(marker.position);
}

}  // namespace qv::resource
