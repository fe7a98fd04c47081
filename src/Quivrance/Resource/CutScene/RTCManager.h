#pragma once
// Links real-time cut-scenes (resource type 11 "RTC") by identifier from their
// XML descriptions, owns the scene manager "overlaySceneManager" in which
// overlay cut-scenes are drawn over the game, plays one cut-scene at a time
// from OGRE's frame listener, and blends the animations of two cut-scenes
// that share entities.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Resource/CutScene/RTC.h"
#include "Quivrance/Resource/CutScene/TakeIntervals.h"
#include "Quivrance/Resource/LinkedResourceManager.h"

#include <OgreFrameListener.h>

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qv::resource {

// The settings of a cut-scene description.
struct RTCDescription {
    std::string sceneName;
    std::string modelName;
    bool overlay = false;
    std::map<std::string, std::string> actors;  // entity name -> skeleton name
    std::map<double, std::string> markers;      // time -> name, first one per time

    // Text that is not XML, or a root other than "rtc", is refused with
    // std::runtime_error; missing elements keep the defaults. An actor or
    // marker without one of its attributes is refused as well. Data errors
    // name source (by default "RTC 'IDENTIFIER'").
    static RTCDescription parse(const std::string& xml, const std::string& identifier,
                                const std::string& source = "");
};

class RTCManager : public LinkedResourceManager<RTCManager, RTC>, public Ogre::FrameListener {
public:
    static constexpr const char* kOverlaySceneManager = "overlaySceneManager";

    RTCManager();
    ~RTCManager() override;

    qv::core::Handle<RTC> get(const std::string& identifier) { return getOrLink(identifier); }
    // The game reset's entry: drops every stop callback, stops the current
    // cut-scene, then unlinks what only the table holds.
    void unlinkAll();
    // The type's unlinkAll: the cut-scenes only the table holds, then the
    // cameras only the camera manager holds.
    void unlinkUnreferenced() override;

    void pause();
    void resume();
    bool isPaused() const { return mPaused; }

    double getBlendDuration() const { return mBlendDuration; }
    void setBlendDuration(double seconds) { mBlendDuration = seconds; }

    // Playback.
    void play(RTC& cutScene);
    void stopCurrent();
    RTC* current() const { return mCurrent; }
    bool frameStarted(const Ogre::FrameEvent& event) override;
    // The weight each blended state had when the current cut-scene started.
    const std::map<Ogre::AnimationState*, double>& startWeights() const { return mStartWeights; }
    const RTC::EntityStates& blendSources() const { return mBlendSources; }

    // Stops listening to frames, unlinks every cut-scene, stops the current
    // one and destroys the scene manager "overlaySceneManager".
    bool release() override;

    static void registerLuaClass();
    static ResourceType resourceType() { return registryOperations(TypeIds::RTC); }

private:
    qv::core::Handle<RTC> createResource(const std::string& identifier) override;
    // Any unlink request drops the stop callback of the playing cut-scene.
    void beforeUnlink(const std::string& identifier) override;
    void build(RTC& cutScene, const RTCDescription& description);
    void pose(RTC& cutScene, double t);
    void smooth(Ogre::Animation* animation) const;

    RTC* mCurrent = nullptr;
    std::list<RTC::Marker*> mPendingMarkers;
    bool mPaused = false;
    double mBlendDuration = 0.0;
    RTC::EntityStates mBlendSources;
    std::map<Ogre::AnimationState*, double> mStartWeights;
    TakeIntervals mTakeIntervals;
    Ogre::SceneManager* mOverlaySceneManager = nullptr;
    bool mListening = false;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::RTCManager, "class qv::resource::RTCManager")
