#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

class TiXmlElement;

namespace qv::resource {

// Subtitle markers timed per language, fired on a clock while the owner (a
// dialog or a video) plays. The clock runs on the game's clock, which stands
// still while the game is held.
class AbstractTimeStampTriggerer {
public:
    struct Marker {
        double time = 0.0;
        std::string key;
        std::string position = "Down";
    };

    AbstractTimeStampTriggerer(const std::string& kindName, const std::string& sourceName);
    virtual ~AbstractTimeStampTriggerer() = default;

    // Pending markers become the current language's list.
    virtual void selectLanguageMarkers();
    // Reads <markers> inside the owner's description element (null: none);
    // a time beyond kMaxMarkerSeconds is a data error naming source (the
    // description) and its entry is skipped.
    virtual void loadMarkers(TiXmlElement* description, const std::string& source);
    static constexpr double kMaxMarkerSeconds = 1e9;
    // Fires every pending marker strictly before the time; a negative time
    // uses the triggerer's own clock.
    virtual void update(double time);
    // Resumes the clock after a pause, else restarts it from 0.
    virtual void startTimer();
    // Drops the pending markers and hides the text.
    virtual void stop();
    virtual void pause();
    virtual double getTime() { return elapsed; }

    const std::string& getSourceName() const { return sourceName; }
    const std::list<Marker>& pendingMarkersList() const { return pendingMarkers; }
    const std::unordered_map<int, std::list<Marker>>& markers() const { return markersByLanguage; }

    // Milliseconds of the game clock.
    static std::uint32_t now();

protected:
    std::unordered_map<int, std::list<Marker>> markersByLanguage;
    std::list<Marker> pendingMarkers;
    std::uint32_t startTime = 0;
    std::uint32_t pauseTime = 0;
    double elapsed = 0.0;
    std::string kindName;
    std::string sourceName;

private:
    void fire(const Marker& marker);
};

}  // namespace qv::resource
