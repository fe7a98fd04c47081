#include "Quivrance/Resource/CutScene/RTC.h"

#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/DotSceneLoader.h"
#include "Quivrance/Resource/Camera/Camera.h"
#include "Quivrance/Resource/Camera/CameraManager.h"
#include "Quivrance/Resource/CutScene/EmitterNames.h"
#include "Quivrance/Resource/CutScene/LinkedSkeletons.h"
#include "Quivrance/Resource/CutScene/RTCManager.h"
#include "Quivrance/Resource/Particles/ParticleEmitter.h"
#include "Quivrance/Resource/Particles/ParticleEmitterManager.h"
#include "Quivrance/Resource/Visual/AnimationBank.h"
#include "Quivrance/Resource/Visual/Visual.h"
#include "Quivrance/Resource/Visual/VisualManager.h"

#include <Ogre.h>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace qv::resource {

using qv::core::Handle;

namespace {
constexpr std::uint32_t kOverlayFlag = 4;

// Never culled: the animations move the actors far from their bind pose.
void setHugeBounds(Ogre::Entity* entity) {
    entity->getMesh()->_setBounds(Ogre::AxisAlignedBox(-1e8f, -1e8f, -1e8f, 1e8f, 1e8f, 1e6f), true);
}

// Asks every animation of the skeleton and of its linked sources for its
// key-frame index, which builds the index up front.
void buildTimeIndexes(Ogre::Entity* entity) {
    Ogre::SkeletonInstance* skeleton = entity->getSkeleton();
    if (!skeleton) return;
    for (unsigned short i = 0; i < skeleton->getNumAnimations(); ++i) skeleton->getAnimation(i)->_getTimeIndex(0);
    for (const auto& source : skeleton->getLinkedSkeletonAnimationSources()) {
        if (!source.pSkeleton) continue;
        for (unsigned short i = 0; i < source.pSkeleton->getNumAnimations(); ++i)
            source.pSkeleton->getAnimation(i)->_getTimeIndex(0);
    }
}

// The visual's node with everything below it when the entity hangs directly
// from it, otherwise the entity alone.
void setVisualShown(Visual& visual, bool shown) {
    Ogre::Entity* entity = visual.entity();
    if (entity && entity->getParentSceneNode() == visual.node())
        visual.node()->setVisible(shown, true);
    else if (entity)
        entity->setVisible(shown);
}

lua_State* mainState() { return qv::core::LuaManager::getInstance()->getMainState(); }

// Whether the game shows this camera: as its current camera, or in the
// overlay viewport for an overlay cut-scene.
bool showsCamera(const Camera* camera, bool overlay) {
    if (!camera) return false;
    if (!overlay) {
        CameraManager* cameras = CameraManager::peekInstance();
        return cameras && cameras->getCurrentCamera().get() == camera;
    }
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    Ogre::RenderTarget* window =
        root && root->getRenderSystem() ? root->getRenderSystem()->getRenderTarget("Quivrance/Game") : nullptr;
    return window && window->hasViewportWithZOrder(1) &&
           window->getViewportByZOrder(1)->getCamera() == camera->ogreCamera();
}

}  // namespace

RTC::RTC() = default;

// The camera is linked in the same scene manager as the node ("overlay-
// SceneManager" or "default"). Null once that scene manager is gone (the
// manager's release destroys the overlay one).
Ogre::SceneManager* RTC::sceneManager() const {
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (!mSceneManager || !root || !root->hasSceneManager(mSceneManagerName)) return nullptr;
    return mSceneManager;
}

bool RTC::isAttached() const {
    Ogre::SceneManager* scene = sceneManager();
    return mNode && scene && mNode->getParent() == scene->getRootSceneNode();
}

void RTC::attachNode() {
    Ogre::SceneManager* scene = sceneManager();
    if (!mNode || !scene || isAttached()) return;
    scene->getRootSceneNode()->addChild(mNode);
    mNode->setVisible(true, true);
}

void RTC::detachNode() {
    if (!isAttached()) return;
    mNode->setVisible(false, true);
    mNode->getParent()->removeChild(mNode);
}

Ogre::SceneManager* RTC::requireSceneManager() const {
    Ogre::SceneManager* scene = sceneManager();
    if (!scene) throw std::runtime_error("RTC '" + mModelName + "': its scene manager no longer exists");
    return scene;
}

void RTC::play() {
    requireSceneManager();
    attachNode();
    mPlaying = true;
    RTCManager* manager = RTCManager::getInstance();
    manager->play(*this);
    // Playing the current cut-scene again stopped it first, which detached
    // it; it plays again, so it is shown again.
    if (manager->current() == this) {
        attachNode();
        mPlaying = true;
    }
    CameraManager* cameras = CameraManager::getInstance();
    if (mOverlay)
        cameras->showOverlayCamera(mCamera);
    else
        cameras->setCurrentCamera(mCamera);
}

void RTC::restoreCamera() {
    CameraManager* cameras = CameraManager::peekInstance();
    if (!cameras) return;
    if (mOverlay)
        cameras->hideOverlayCamera();
    else
        cameras->setCurrentCamera(cameras->getDefaultCamera());
}

// A cut-scene that is not playing has nothing to stop: stopping it leaves
// whichever one plays, the camera and every callback alone.
void RTC::stop() {
    RTCManager* manager = RTCManager::peekInstance();
    if (!manager || manager->current() != this) return;
    manager->stopCurrent();
    // A camera that cannot be switched back (an effect of the chain refuses
    // it) still leaves the cut-scene stopped, its callback called; the
    // failure is thrown afterwards.
    std::exception_ptr cameraFailure;
    try {
        restoreCamera();
    } catch (const std::exception&) {
        cameraFailure = std::current_exception();
    }
    mPlaying = false;
    detachNode();
    callStopCallback();
    if (cameraFailure) std::rethrow_exception(cameraFailure);
}

void RTC::callStopCallback() {
    if (mStopCallbackReference == -1 || !mStopCallbackState) return;
    lua_State* L = mainState();
    // Every thread of the game shares the main state's registry, so the value
    // is fetched there: the state that set it may be a finished coroutine.
    int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, mStopCallbackReference);
    if (lua_pcall(L, 0, 0, 0) != 0) qv::core::reportScriptErrorOnTop(L, "a cut-scene stop callback");
    lua_settop(L, top);
}

void RTC::releaseReference(lua_State*& state, int& reference) {
    if (reference != -1 && state) luaL_unref(mainState(), LUA_REGISTRYINDEX, reference);
    state = nullptr;
    reference = -1;
}

void RTC::setStopCallback(lua_State* L, int index) {
    if (lua_isnil(L, index) || lua_isnone(L, index)) {
        releaseReference(mStopCallbackState, mStopCallbackReference);
        return;
    }
    lua_pushvalue(L, index);
    int reference = luaL_ref(L, LUA_REGISTRYINDEX);
    releaseReference(mStopCallbackState, mStopCallbackReference);
    mStopCallbackState = L;
    mStopCallbackReference = reference;
}

bool RTC::setMarkersCallback(const std::string& name, lua_State* L, int index) {
    auto found = std::find_if(mMarkers.begin(), mMarkers.end(), [&](const auto& m) { return m->name == name; });
    if (found == mMarkers.end()) return false;
    Marker& marker = **found;
    releaseReference(marker.callbackState, marker.callbackReference);
    if (!lua_isnil(L, index) && !lua_isnone(L, index)) {
        lua_pushvalue(L, index);
        marker.callbackReference = luaL_ref(L, LUA_REGISTRYINDEX);
        marker.callbackState = L;
    }
    return true;
}

void RTC::addActor(const Handle<Visual>& visual, const std::string& stateName) {
    Ogre::Entity* entity = visual->entity();
    setHugeBounds(entity);
    if (mPlaying || mActors.count(visual.get())) return;
    // Looked up first: an unknown name leaves the cut-scene as it was.
    Ogre::AnimationState* state = entity->getAnimationState(stateName);
    mActors.insert(visual.get());
    buildTimeIndexes(entity);
    mAnimationStates[entity].insert(state);
    mVisuals.push_back(visual);
}

void RTC::addActorFromVisual(const Handle<Visual>& visual, const std::string& bankIdentifier) {
    if (mPlaying || mActors.count(visual.get())) return;
    Ogre::Entity* entity = visual->entity();
    // The bank and its skeleton first, so that an unknown one adds nothing.
    visual->addAnimationBank(bankIdentifier);
    std::string skeletonName = AnimationBankManager::getInstance()->get(bankIdentifier)->skeletonName();
    Ogre::SkeletonPtr skeleton = Ogre::SkeletonManager::getSingleton().getByName(skeletonName);
    if (!skeleton)
        throw std::runtime_error("RTC::addActorFromVisual: the skeleton '" + skeletonName + "' is not loaded");
    mActors.insert(visual.get());
    setHugeBounds(entity);
    entity->refreshAvailableAnimationState();
    buildTimeIndexes(entity);
    std::set<Ogre::AnimationState*>& states = mAnimationStates[entity];
    for (unsigned short i = 0; i < skeleton->getNumAnimations(); ++i) {
        const std::string& name = skeleton->getAnimation(i)->getName();
        if (entity->getAllAnimationStates()->hasAnimationState(name)) states.insert(entity->getAnimationState(name));
    }
    mVisuals.push_back(visual);
}

void RTC::removeActor(const Handle<Visual>& visual) {
    if (mPlaying || !mActors.count(visual.get())) return;
    setVisualShown(*visual, false);
    mActors.erase(visual.get());
    mAnimationStates.erase(visual->entity());
    auto found = std::find_if(mVisuals.begin(), mVisuals.end(), [&](const auto& v) { return v.get() == visual.get(); });
    if (found != mVisuals.end()) mVisuals.erase(found);
}

void RTC::setActorsVisible(bool visible) {
    if (visible)
        attachNode();
    else
        detachNode();
}

std::string RTC::freeVisualName(const std::string& templateIdentifier) const {
    Ogre::SceneManager* scene = requireSceneManager();
    std::string name = mModelName + templateIdentifier;
    for (unsigned counter = 1; scene->hasEntity(name); ++counter)
        name = mModelName + templateIdentifier + std::to_string(counter);
    return name;
}

Handle<Visual> RTC::createVisualFromTemplate(const std::string& templateIdentifier) {
    Handle<Visual> visual =
        VisualManager::getInstance()->createVisual(templateIdentifier, freeVisualName(templateIdentifier), sceneManager());
    if (mOverlay) visual->entity()->setVisibilityFlags(kOverlayFlag);
    mVisuals.push_back(visual);
    return visual;
}

Handle<Visual> RTC::createActorFromTemplate(const std::string& templateIdentifier, const std::string& bankIdentifier) {
    Handle<Visual> visual =
        VisualManager::getInstance()->createVisual(templateIdentifier, freeVisualName(templateIdentifier), sceneManager());
    if (mOverlay) visual->entity()->setVisibilityFlags(kOverlayFlag);
    addActorFromVisual(visual, bankIdentifier);
    return visual;
}

Handle<ParticleEmitter> RTC::createParticleEmitterFromTemplate(const std::string& templateIdentifier) {
    Ogre::SceneManager* scene = requireSceneManager();
    const std::string name = freeEmitterName(mModelName + templateIdentifier, [scene](const std::string& candidate) {
        return scene->hasParticleSystem(candidate);
    });
    Handle<ParticleEmitter> emitter =
        ParticleEmitterManager::getInstance()->instanciateFromTemplate(templateIdentifier, name, scene);
    if (mOverlay) emitter->particleSystem()->setVisibilityFlags(kOverlayFlag);
    mEmitters.push_back(emitter);
    return emitter;
}

RTC::~RTC() {
    // Only a cut-scene that plays stops the playback as it goes.
    RTCManager* manager = RTCManager::peekInstance();
    const bool wasCurrent = manager && manager->current() == this;
    if (wasCurrent) manager->stopCurrent();
    for (Visual* actor : mActors) mAnimationStates.erase(actor->entity());
    // The game camera goes back only from a cut-scene that still shows its
    // own (one whose link failed before its camera existed never took it).
    if (showsCamera(mCamera.get(), mOverlay)) {
        try {
            restoreCamera();
        } catch (const std::exception&) {
        }
    }
    mPlaying = false;
    releaseReference(mStopCallbackState, mStopCallbackReference);
    for (auto& marker : mMarkers) releaseReference(marker->callbackState, marker->callbackReference);
    mMarkers.clear();

    Ogre::SceneManager* cameraScene = sceneManager();
    for (auto& entry : mAnimationStates) {
        if (!cameraScene) break;  // went with its scene manager
        Ogre::Entity* entity = entry.first;
        if (Ogre::SkeletonInstance* skeleton = entity->getSkeleton()) {
            auto linked = mLinkedSources.find(entity);
            std::vector<std::string> kept;
            for (const auto& source : skeleton->getLinkedSkeletonAnimationSources())
                if (linked != mLinkedSources.end() && source.skeletonName == linked->second)
                    kept.push_back(source.skeletonName);
            skeleton->removeAllLinkedSkeletonAnimationSources();
            // Loaded before, so this cannot fail for a missing file; nothing
            // may leave a destructor all the same.
            try {
                for (const std::string& name : kept) linkSkeletonSource(skeleton, name);
            } catch (const std::exception&) {
            }
        }
        cameraScene->destroyEntity(entity);
    }
    mLinkedSources.clear();

    if (cameraScene)
        for (Ogre::Light* light : mLights) cameraScene->destroyLight(light);
    mLights.clear();

    if (mNode && cameraScene) {
        qv::loader::DotSceneLoader::destroyNodeContents(cameraScene, mNode);
        cameraScene->destroySceneNode(mNode);
    }
    mNode = nullptr;

    if (mCamera) {
        mCamera = Handle<Camera>();
        if (CameraManager* cameras = CameraManager::peekInstance()) {
            try {
                mCamera = cameras->getDefaultCamera();
            } catch (const std::exception&) {
            }
            cameras->unlink(mModelName);
        }
    }
    mAnimationStates.clear();
    mActors.clear();
    // stopCurrent above left the manager without a current cut-scene.
}

}  // namespace qv::resource
