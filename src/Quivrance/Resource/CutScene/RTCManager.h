#pragma once
// Links real-time cut-scenes (resource type 11 "RTC") by identifier from their
// XML descriptions, owns the scene manager "overlaySceneManager" in which
// overlay cut-scenes are drawn over the game, plays one cut-scene at a time
// from OGRE's frame listener, and blends the animations of two cut-scenes
// that share entities.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"
#include "Quivrance/Resource/CutScene/RTC.h"
#include "Quivrance/Resource/CutScene/TakeIntervals.h"
#include "Quivrance/Resource/Resource.h"

#include <OgreFrameListener.h>

#include <list>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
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
    // marker without one of its attributes is refused as well.
    static RTCDescription parse(const std::string& xml, const std::string& identifier);
};

class RTCManager : public qv::core::Manager<RTCManager>, public Ogre::FrameListener {
public:
    static constexpr const char* kOverlaySceneManager = "overlaySceneManager";

    RTCManager();
    ~RTCManager() override;

    qv::core::Handle<RTC> get(const std::string& identifier);
    void unlink(const std::string& identifier);
    // The game reset's entry: drops every stop callback, stops the current
    // cut-scene, then unlinks what only the table holds.
    void unlinkAll();
    std::vector<std::string> linkedIdentifiers() const;
    bool isLinked(const std::string& identifier) const { return mCutScenes.count(identifier) != 0; }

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

    void notify(qv::core::Statistics& statistics) override;
    bool release() override;

    static void registerLuaClass();
    static ResourceType resourceType();

private:
    qv::core::Handle<RTC> load(const std::string& identifier);
    void build(RTC& cutScene, const RTCDescription& description);
    void typeUnlinkAll();
    void pose(RTC& cutScene, double t);
    void smooth(Ogre::Animation* animation) const;

    std::unordered_map<std::string, qv::core::Handle<RTC>> mCutScenes;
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
