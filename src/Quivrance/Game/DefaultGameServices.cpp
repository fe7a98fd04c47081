#include "Quivrance/Game/GameServices.h"

#include <stdexcept>

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreViewport.h>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/WiiDeviceClient.h"
#include "Quivrance/Game/LuaThreads.h"

// The subsystems are plugged in as their headers land; a subsystem not
// there yet leaves its calls as empty bodies (or the stand-in below).
#if __has_include("Quivrance/Resource/ArchiveManager.h")
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/DataManager/DataManagerArchive.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "Quivrance/Resource/PackageManager.h"
#include "Quivrance/Resource/Resource.h"
#define QV_GAME_HAVE_RESOURCES 1
#endif
#if __has_include("Quivrance/Resource/Camera/CameraManager.h")
#include "Quivrance/Resource/Camera/CameraManager.h"
#define QV_GAME_HAVE_CAMERAS 1
#endif
#if __has_include("Quivrance/Resource/FMovies/FMoviesManager.h")
#include "Quivrance/Resource/FMovies/FMoviesManager.h"
#define QV_GAME_HAVE_MOVIES 1
#endif
#if __has_include("Quivrance/Resource/Sound/SoundManager.h")
#include "Quivrance/Resource/Sound/SoundManager.h"
#define QV_GAME_HAVE_SOUND 1
#endif
#if __has_include("Quivrance/Resource/Visual/VisualManager.h")
#include "Quivrance/Resource/Visual/AnimationBank.h"
#include "Quivrance/Resource/Visual/VisualManager.h"
#define QV_GAME_HAVE_VISUALS 1
#endif
#if __has_include("Quivrance/Resource/Video/VideoManager.h")
#include "Quivrance/Resource/Video/VideoManager.h"
#define QV_GAME_HAVE_VIDEOS 1
#endif
#if __has_include("Quivrance/Resource/Particles/ParticleEmitterManager.h")
#include "Quivrance/Resource/Decor/DecorManager.h"
#include "Quivrance/Resource/Particles/ParticleEmitterManager.h"
#include "Quivrance/Resource/Splines/SplineManager.h"
#define QV_GAME_HAVE_SCENE_OBJECTS 1
#endif
#if __has_include("Quivrance/Resource/CutScene/RTCManager.h")
#include "Quivrance/Resource/CutScene/RTCManager.h"
#define QV_GAME_HAVE_CUTSCENES 1
#endif
#if __has_include("Quivrance/Resource/Physics/InteractionsManager.h")
#include "Quivrance/Resource/Physics/InteractionsManager.h"
#define QV_GAME_HAVE_PHYSICS 1
#endif
#if __has_include("Quivrance/Resource/Ties/TieManager.h")
#include "Quivrance/Resource/Ties/TieManager.h"
#define QV_GAME_HAVE_TIES 1
#endif
#if __has_include("Quivrance/Entity/ScriptManager.h")
#include "Quivrance/Entity/BinarizedArchive.h"
#include "Quivrance/Entity/SaveManager.h"
#include "Quivrance/Entity/ScriptManager.h"
#include "Quivrance/Entity/Struct.h"
#include "Quivrance/Entity/StructManager.h"
#define QV_GAME_HAVE_ENTITIES 1
#endif

namespace qv::game {

namespace {

lua_State* mainState() { return core::Manager<core::LuaManager>::getInstance()->getMainState(); }

// Calls the function on top of the main stack once, in protected mode. An
// OGRE I/O exception raised inside ends the run as it would outside Lua;
// any other failure becomes a runtime error with Lua's message.
void callGameStart(lua_State* L) {
    core::clearLastBindingException();
    if (lua_pcall(L, 0, 0, 0) == 0)
        return;
    const std::string message = core::luaToString(L, -1);
    lua_pop(L, 1);
    rethrowIOExceptionFromLua();
    throw std::runtime_error(message);
}

class DefaultGameServices : public GameServices {
public:
    void installArchive(const std::string& type, const std::string& path, bool packed) override {
#ifdef QV_GAME_HAVE_RESOURCES
        resource::Archive* archive = nullptr;
        if (type == "FileSystemWithXMLFat") {
            archive = new resource::FileSystemWithXMLFATArchive(path);
        } else if (type == "DataManager") {
            archive = new resource::DataManagerArchive(path);
#ifdef QV_GAME_HAVE_ENTITIES
        } else if (type == "BinarizedArchive") {
            archive = new entity::BinarizedArchive(path, packed);
#endif
        } else {
            throw std::runtime_error("archive type " + type + " is not available in this build");
        }
        resource::ArchiveManager::install(archive);
#endif
    }

    void initialiseWii(int remoteCount) override { WiimoteClient::init(remoteCount); }
    void updateWii() override { WiimoteClient::update(); }
    int wiiRemoteCount() override { return WiimoteClient::deviceCount(); }
    bool wiiRemoteConnected(int remote) override { return WiimoteClient::isConnected(remote); }
    bool wiiButtonDown(int remote, int button) override {
        return (WiimoteClient::buttons(remote) & WiimoteClient::buttonMask(button)) != 0;
    }
    float wiiAxis(int remote, int axis) override { return WiimoteClient::axis(remote, axis); }
    void wiiSetRumble(int remote, bool on) override { WiimoteClient::setMotor(remote, on); }
    void wiiEnablePointer(int remote, bool on) override { WiimoteClient::setPointer(on, remote); }
    bool wiiPointerEnabled(int remote) override { return WiimoteClient::isPointerEnabled(remote); }

    void setCameraAnamorphoseMode(int mode) override {
#ifdef QV_GAME_HAVE_CAMERAS
        core::Manager<resource::CameraManager>::getInstance()->setAnamorphoseMode(mode);
#endif
    }
    void setCameraAspectRatio(double ratio) override {
#ifdef QV_GAME_HAVE_CAMERAS
        core::Manager<resource::CameraManager>::getInstance()->setAspectRatio(ratio);
#endif
    }

    void setupDefaultCamera() override {
#ifdef QV_GAME_HAVE_CAMERAS
        core::Handle<resource::Camera> camera = core::Manager<resource::CameraManager>::getInstance()->getDefaultCamera();
        if (camera.get())
            place(camera->cameraNode(), camera->ogreCamera());
#else
        setupStandInCamera();
#endif
    }

    void createMovieManager() override {
#ifdef QV_GAME_HAVE_MOVIES
        core::Manager<resource::FMoviesManager>::getInstance();
#endif
    }
    void createSaveSlots() override {
#ifdef QV_GAME_HAVE_ENTITIES
        core::Manager<entity::SaveManager>::getInstance()->createSlots();
#endif
    }

    void startMainStruct() override {
#ifdef QV_GAME_HAVE_ENTITIES
        // Held for the whole run.
        mMainStruct = core::Manager<entity::StructManager>::getInstance()->get("main");
#endif
    }

    void startMainScriptFunction() override {
        lua_State* L = mainState();
#if defined(QV_GAME_HAVE_ENTITIES) && defined(QV_GAME_HAVE_RESOURCES)
        if (resource::ArchiveManager::current() && resource::ArchiveManager::contains("main")) {
            entity::ScriptManager* scripts = core::Manager<entity::ScriptManager>::getInstance();
            {
                core::Handle<entity::ScriptFunction> function = scripts->link("main");
                function->pushFunction(L);
                callGameStart(L);
            }
            scripts->unlink("main");
            return;
        }
#endif
        startGlobalMain(L);
    }

    void updateMovies(float dt) override {
#ifdef QV_GAME_HAVE_MOVIES
        if (auto* movies = core::Manager<resource::FMoviesManager>::peekInstance())
            movies->update(dt);
#endif
    }
    void updateInteractions(float dt) override {
#ifdef QV_GAME_HAVE_PHYSICS
        core::Manager<resource::InteractionsManager>::getInstance()->update(dt);
#endif
    }
    void setPhysicsPaused(bool paused) override {
#ifdef QV_GAME_HAVE_PHYSICS
        core::Manager<resource::InteractionsManager>::getInstance()->setPaused(paused);
#endif
    }
    void updateSound(float dt) override {
#ifdef QV_GAME_HAVE_SOUND
        if (auto* sound = core::Manager<resource::SoundManager>::peekInstance())
            sound->update(dt);
#endif
    }
    // A video manager not created yet has no video to advance, pause or stop.
    void ensureVideoManager() override {
#ifdef QV_GAME_HAVE_VIDEOS
        core::Manager<resource::VideoManager>::getInstance();
#endif
    }
    void updateVideos() override {
#ifdef QV_GAME_HAVE_VIDEOS
        if (auto* videos = core::Manager<resource::VideoManager>::peekInstance())
            videos->update();
#endif
    }
    void pauseAllVideos() override {
#ifdef QV_GAME_HAVE_VIDEOS
        if (auto* videos = core::Manager<resource::VideoManager>::peekInstance())
            videos->pauseAll();
#endif
    }
    void resumeAllVideos() override {
#ifdef QV_GAME_HAVE_VIDEOS
        if (auto* videos = core::Manager<resource::VideoManager>::peekInstance())
            videos->resumeAll();
#endif
    }
    void unlinkUnreferencedPackages() override {
#ifdef QV_GAME_HAVE_RESOURCES
        if (core::Manager<resource::PackageManager>::peekInstance())
            resource::PackageManager::unlinkUnreferenced();
#endif
    }

    bool movieManagerCreated() override {
#ifdef QV_GAME_HAVE_MOVIES
        return core::Manager<resource::FMoviesManager>::peekInstance() != nullptr;
#else
        return false;
#endif
    }
    void pauseAllMovies() override {
#ifdef QV_GAME_HAVE_MOVIES
        core::Manager<resource::FMoviesManager>::getInstance()->pauseAll();
#endif
    }
    void resumeAllMovies() override {
#ifdef QV_GAME_HAVE_MOVIES
        core::Manager<resource::FMoviesManager>::getInstance()->resumeAll();
#endif
    }
    void pauseDialogsPlayListsAndStopSounds() override {
#ifdef QV_GAME_HAVE_SOUND
        auto* sound = core::Manager<resource::SoundManager>::getInstance();
        sound->pauseAllDialogs();
        sound->pauseAllPlayLists();
        sound->stopAllSounds();
#endif
    }
    void resumeDialogsPlayListsAndSounds() override {
#ifdef QV_GAME_HAVE_SOUND
        auto* sound = core::Manager<resource::SoundManager>::getInstance();
        sound->resumeDialogs();
        sound->resumePlayLists();
        sound->resumeSounds();
#endif
    }
    // Emitters exist only once the manager does.
    void pauseParticleEmitters() override {
#ifdef QV_GAME_HAVE_SCENE_OBJECTS
        if (auto* emitters = core::Manager<resource::ParticleEmitterManager>::peekInstance())
            emitters->pauseAll();
#endif
    }
    void resumeParticleEmitters() override {
#ifdef QV_GAME_HAVE_SCENE_OBJECTS
        if (auto* emitters = core::Manager<resource::ParticleEmitterManager>::peekInstance())
            emitters->resumeAll();
#endif
    }
    // The movie manager creates the cut-scene manager in a game; until then
    // nothing plays in the overlay scene.
    void pauseCutScenes() override {
#ifdef QV_GAME_HAVE_CUTSCENES
        if (auto* cutScenes = core::Manager<resource::RTCManager>::peekInstance()) cutScenes->pause();
#endif
    }
    void resumeCutScenes() override {
#ifdef QV_GAME_HAVE_CUTSCENES
        if (auto* cutScenes = core::Manager<resource::RTCManager>::peekInstance()) cutScenes->resume();
#endif
    }
    void setVisualsPaused(bool paused) override {
#ifdef QV_GAME_HAVE_VISUALS
        core::Manager<resource::VisualManager>::getInstance()->setPaused(paused);
#endif
    }

    void setStructLinkFunctionsEnabled(bool enabled) override {
#ifdef QV_GAME_HAVE_ENTITIES
        core::Manager<entity::StructManager>::getInstance()->setOnLinkAndOnUnlinkAllowed(enabled);
#endif
    }
    void unlinkAllResourceTypes() override {
#ifdef QV_GAME_HAVE_RESOURCES
        resource::Resource::unlinkAll();
#endif
    }

    // The managers of physics, ties, subtitles, cut-scenes, videos, splines,
    // decors and particle emitters are called here once they exist.
    void resetSubsystemsPass() override {
#ifdef QV_GAME_HAVE_RESOURCES
        core::Manager<resource::PackageManager>::getInstance()->reset();
#endif
#ifdef QV_GAME_HAVE_ENTITIES
        core::Manager<entity::StructManager>::getInstance()->clearForReset();
#endif
#ifdef QV_GAME_HAVE_PHYSICS
        if (auto* interactions = core::Manager<resource::InteractionsManager>::peekInstance()) {
            interactions->unregisterAllCollisionThreads();
            interactions->unlinkUnreferenced();
            interactions->clearCollisionMasks();
        }
#endif
#ifdef QV_GAME_HAVE_TIES
        // Forgets the ties without cutting them; scripts may still hold some.
        if (auto* ties = core::Manager<resource::TieManager>::peekInstance()) ties->clear();
#endif
#ifdef QV_GAME_HAVE_MOVIES
        if (auto* movies = core::Manager<resource::FMoviesManager>::peekInstance()) {
            movies->unlinkUnreferenced();
            movies->createTRCOverlay();
        }
#endif
#ifdef QV_GAME_HAVE_CUTSCENES
        if (auto* cutScenes = core::Manager<resource::RTCManager>::peekInstance())
            cutScenes->unlinkAll();
#endif
#ifdef QV_GAME_HAVE_SOUND
        core::Manager<resource::SoundManager>::getInstance()->reset();
#endif
#ifdef QV_GAME_HAVE_VIDEOS
        if (auto* videos = core::Manager<resource::VideoManager>::peekInstance())
            videos->unlinkAll();
#endif
#ifdef QV_GAME_HAVE_VISUALS
        core::Manager<resource::VisualManager>::getInstance()->unlinkAll();
        core::Manager<resource::AnimationBankManager>::getInstance()->unlinkAll();
#endif
#ifdef QV_GAME_HAVE_SCENE_OBJECTS
        if (auto* splines = core::Manager<resource::SplineManager>::peekInstance())
            splines->unlinkAll();
        if (auto* decors = core::Manager<resource::DecorManager>::peekInstance())
            decors->unlinkAll();
        if (auto* emitters = core::Manager<resource::ParticleEmitterManager>::peekInstance())
            emitters->unlinkAll();
#endif
#ifdef QV_GAME_HAVE_ENTITIES
        core::Manager<entity::ScriptManager>::getInstance()->unlinkAll();
#endif
#ifdef QV_GAME_HAVE_CAMERAS
        core::Manager<resource::CameraManager>::getInstance()->unlinkAll();
#endif
    }

private:
    // The default camera's place: 300 units along x, looking at the origin.
    static void place(Ogre::SceneNode* node, Ogre::Camera* camera) {
        if (node) {
            node->setPosition(300, 0, 0);
            node->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD, Ogre::Vector3::NEGATIVE_UNIT_Z);
        }
        if (camera) {
            camera->setNearClipDistance(5);
            camera->setFarClipDistance(5000);
        }
    }

    // SEAM (cameras), used only while the camera manager is absent: an OGRE
    // camera "default" on scene manager "default" shown by viewport 0.
    static void setupStandInCamera() {
        Ogre::Root* root = Ogre::Root::getSingletonPtr();
        if (!root || !root->hasSceneManager("default") || !root->getRenderSystem())
            return;
        auto* window = dynamic_cast<Ogre::RenderWindow*>(root->getRenderSystem()->getRenderTarget("Quivrance/Game"));
        if (!window)
            return;
        Ogre::SceneManager* scene = root->getSceneManager("default");
        Ogre::Camera* camera = scene->hasCamera("default") ? scene->getCamera("default") : scene->createCamera("default");
        Ogre::SceneNode* node = camera->getParentSceneNode();
        if (!node) {
            node = scene->getRootSceneNode()->createChildSceneNode("default");
            node->setFixedYawAxis(true, Ogre::Vector3::UNIT_Y);
            node->attachObject(camera);
        }
        place(node, camera);
        camera->setAspectRatio(static_cast<Ogre::Real>(window->getWidth()) / window->getHeight());
        if (window->getNumViewports() == 0)
            window->addViewport(camera, 0, 0, 0, 1, 1);
    }

    // SEAM (script functions): when no archive holds "main", the game starts
    // from a global Lua function `main`, called once in protected mode. Like
    // a script function linked now, it runs in the scripts' globals layer.
    static void startGlobalMain(lua_State* L) {
        lua_getfield(L, LUA_GLOBALSINDEX, "main");
        if (!lua_isfunction(L, -1)) {
            lua_pop(L, 1);
            return;
        }
        if (!lua_iscfunction(L, -1)) {
            lua_pushvalue(L, LUA_GLOBALSINDEX);
            lua_setfenv(L, -2);
        }
        callGameStart(L);
    }

#ifdef QV_GAME_HAVE_ENTITIES
    core::Handle<entity::Struct> mMainStruct;
#endif
};

}  // namespace

std::unique_ptr<GameServices> makeDefaultGameServices() {
    return std::make_unique<DefaultGameServices>();
}

}  // namespace qv::game
