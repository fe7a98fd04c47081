#pragma once
// One linked real-time cut-scene: the node holding the actors of its .scene
// file, the animated camera, its lights and markers, and the animation states
// it plays on every actor entity. Scripts add visuals as further actors,
// create visuals and particle emitters it keeps, hang Lua callbacks on its
// markers and on its end, and play and stop it; the manager advances it.

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"
#include "Quivrance/Resource/ResourceTypeIds.h"

#include <OgreColourValue.h>
#include <OgrePrerequisites.h>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qv::resource {

class Camera;
class ParticleEmitter;
class RTCManager;
class Visual;

class RTC : public qv::core::ReferenceCounted<RTC>, public ResourceAlloc {
public:
    static constexpr TypeId kTypeId = TypeIds::RTC;

    using EntityStates = std::map<Ogre::Entity*, std::set<Ogre::AnimationState*>>;

    // A named time that calls Lua when the cut-scene's time reaches it.
    struct Marker {
        std::string name;
        double time = 0.0;
        lua_State* callbackState = nullptr;
        int callbackReference = -1;
    };

    RTC();
    ~RTC() override;

    void play();
    // Stops whatever cut-scene is current, then puts this one's camera,
    // node and stop callback back as after a stop.
    void stop();

    void addActor(const qv::core::Handle<Visual>& visual, const std::string& stateName);
    void addActorFromVisual(const qv::core::Handle<Visual>& visual, const std::string& bankIdentifier);
    void removeActor(const qv::core::Handle<Visual>& visual);
    void setActorsVisible(bool visible);
    qv::core::Handle<Visual> createActorFromTemplate(const std::string& templateIdentifier,
                                                     const std::string& bankIdentifier);
    qv::core::Handle<Visual> createVisualFromTemplate(const std::string& templateIdentifier);
    qv::core::Handle<ParticleEmitter> createParticleEmitterFromTemplate(const std::string& templateIdentifier);

    const qv::core::Handle<Camera>& getCamera() const { return mCamera; }

    // The value at `index` of L (nil clears). The value is referenced in the
    // registry; it is called as a function when the cut-scene stops.
    void setStopCallback(lua_State* L, int index);
    // False when no marker has that name (nothing changes then).
    bool setMarkersCallback(const std::string& name, lua_State* L, int index);

    bool isPlaying() const { return mPlaying; }
    bool isOverlay() const { return mOverlay; }
    bool isAttached() const;
    double time() const { return mTime; }
    double length() const { return mLength; }
    Ogre::SceneNode* node() const { return mNode; }
    const std::string& modelName() const { return mModelName; }
    const EntityStates& animationStates() const { return mAnimationStates; }
    const std::set<Visual*>& actors() const { return mActors; }
    const std::vector<Ogre::Light*>& lights() const { return mLights; }
    const std::list<std::unique_ptr<Marker>>& markers() const { return mMarkers; }
    const Ogre::ColourValue& ambientLight() const { return mAmbientLight; }
    // The scene manager of the camera (where the node and actors live).
    Ogre::SceneManager* sceneManager() const;

    // The class tables "RTC" and "RTCManager".
    static void registerLuaClass();

private:
    friend class RTCManager;

    void attachNode();
    void detachNode();
    void restoreCamera();
    void callStopCallback();
    std::string freeVisualName(const std::string& templateIdentifier) const;
    Ogre::SceneManager* requireSceneManager() const;
    static void releaseReference(lua_State*& state, int& reference);

    EntityStates mAnimationStates;
    std::map<Ogre::Entity*, std::string> mLinkedSources;
    std::set<Visual*> mActors;
    std::list<qv::core::Handle<ParticleEmitter>> mEmitters;
    std::list<qv::core::Handle<Visual>> mVisuals;
    qv::core::Handle<Camera> mCamera;
    std::string mModelName;
    bool mPlaying = false;
    bool mOverlay = false;
    lua_State* mStopCallbackState = nullptr;
    int mStopCallbackReference = -1;
    Ogre::ColourValue mAmbientLight = Ogre::ColourValue(1, 1, 1, 1);
    std::vector<Ogre::Light*> mLights;
    Ogre::SceneNode* mNode = nullptr;
    // The scene manager the node was created in ("default" or the overlay's).
    Ogre::SceneManager* mSceneManager = nullptr;
    std::string mSceneManagerName;
    std::list<std::unique_ptr<Marker>> mMarkers;
    double mTime = 0.0;
    double mLength = 0.0;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::RTC, "class qv::resource::RTC")
