/*
 * Supplies the game loop's GameServices by forwarding each call to the engine's singleton
 * managers, the Wii remote client and the main Lua state. Some calls use getInstance only to make
 * a manager exist, such as createMovieManager and ensureVideoManager. Most update, pause and reset
 * calls use peekInstance and skip a manager that has not been made yet. The one piece of state is
 * the handle to the struct "main": startMainStruct takes it and resetSubsystemsPass releases it
 * before the struct manager clears. makeDefaultGameServices hands out a new instance on each call.
 */
#include "Quivrance/Game/GameServices.h"

#include <stdexcept>

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreSceneNode.h>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LoadingScreenPulse.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/WiiDeviceClient.h"
#include "Quivrance/Game/LuaThreads.h"

#include "Quivrance/Entity/BinarizedArchive.h"
#include "Quivrance/Entity/SaveManager.h"
#include "Quivrance/Entity/ScriptManager.h"
#include "Quivrance/Entity/Struct.h"
#include "Quivrance/Entity/StructManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/Camera/CameraManager.h"
#include "Quivrance/Resource/CutScene/RTCManager.h"
#include "Quivrance/Resource/DataManager/DataManagerArchive.h"
#include "Quivrance/Resource/Decor/DecorManager.h"
#include "Quivrance/Resource/FMovies/FMoviesManager.h"
#include "Quivrance/Resource/FMovies/SubtitlesManager.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "Quivrance/Resource/PackageManager.h"
#include "Quivrance/Resource/Particles/ParticleEmitterManager.h"
#include "Quivrance/Resource/Physics/InteractionsManager.h"
#include "Quivrance/Resource/Resource.h"
#include "Quivrance/Resource/Sound/SoundManager.h"
#include "Quivrance/Resource/Splines/SplineManager.h"
#include "Quivrance/Resource/Ties/TieManager.h"
#include "Quivrance/Resource/Video/VideoManager.h"
#include "Quivrance/Resource/Visual/AnimationBank.h"
#include "Quivrance/Resource/Visual/VisualManager.h"

namespace qv::game {

namespace {

// The Lua manager's main state. The script function main is pushed onto it and called there.
lua_State* mainState() { return core::Manager<core::LuaManager>::getInstance()->getMainState(); }

// Calls the function on top of the main stack once, in protected mode. An
// OGRE I/O exception raised inside ends the run as it would outside Lua;
// any other failure becomes a runtime error with Lua's message.
void callGameStart(lua_State* L) {
    // Cleared first, so that a binding exception left over from an earlier call is not taken as
    // one raised by this call.
    core::clearLastBindingException();
    if (lua_pcall(L, 0, 0, 0) == 0)
        return;
    // The message is copied out and the error value popped before anything is thrown. The stack is
    // then back where it was before the function was pushed.
    const std::string message = core::errorValueText(L, -1, "the script function main");
    lua_pop(L, 1);
    rethrowIOExceptionFromLua();
    throw std::runtime_error(message);
}

class DefaultGameServices : public GameServices {
public:
    // The type name picks the archive class, and packed is used only by the binarized archive. An
    // unknown type throws before any archive is created.
    void installArchive(const std::string& type, const std::string& path, bool packed) override {
        resource::Archive* archive = nullptr;
        if (type == "FileSystemWithXMLFat") {
            archive = new resource::FileSystemWithXMLFATArchive(path);
        } else if (type == "DataManager") {
            archive = new resource::DataManagerArchive(path);
        } else if (type == "BinarizedArchive") {
            archive = new entity::BinarizedArchive(path, packed);
        } else {
            throw std::runtime_error("archive type " + type + " is not available in this build");
        }
        resource::ArchiveManager::install(archive);
    }

    void initialiseWii(int remoteCount) override { WiimoteClient::init(remoteCount); }
    void updateWii() override { WiimoteClient::update(); }
    int wiiRemoteCount() override { return WiimoteClient::deviceCount(); }
    bool wiiRemoteConnected(int remote) override { return WiimoteClient::isConnected(remote); }
    // True when the remote's button bits share at least one bit with the mask buttonMask gives for
    // that button.
    bool wiiButtonDown(int remote, int button) override {
        return (WiimoteClient::buttons(remote) & WiimoteClient::buttonMask(button)) != 0;
    }
    float wiiAxis(int remote, int axis) override { return WiimoteClient::axis(remote, axis); }
    void wiiSetRumble(int remote, bool on) override { WiimoteClient::setMotor(remote, on); }
    // WiimoteClient::setPointer takes the flag first and the remote second, the reverse of this
    // method's parameters.
    void wiiEnablePointer(int remote, bool on) override { WiimoteClient::setPointer(on, remote); }
    bool wiiPointerEnabled(int remote) override { return WiimoteClient::isPointerEnabled(remote); }

    void setCameraAnamorphoseMode(int mode) override {
        core::Manager<resource::CameraManager>::getInstance()->setAnamorphoseMode(mode);
    }
    void setCameraAspectRatio(double ratio) override {
        core::Manager<resource::CameraManager>::getInstance()->setAspectRatio(ratio);
    }

    // Does nothing when the camera manager has no default camera. place itself checks the node and
    // the OGRE camera for null.
    void setupDefaultCamera() override {
        core::Handle<resource::Camera> camera = core::Manager<resource::CameraManager>::getInstance()->getDefaultCamera();
        if (camera.get())
            place(camera->cameraNode(), camera->ogreCamera());
    }

    // Called only for its side effect of making the movie manager. After this, movieManagerCreated
    // returns true and the peekInstance-guarded movie calls reach the manager.
    void createMovieManager() override {
        core::Manager<resource::FMoviesManager>::getInstance();
    }
    void createSaveSlots() override {
        core::Manager<entity::SaveManager>::getInstance()->createSlots();
    }

    // The handle stays in mMainStruct until resetSubsystemsPass releases it.
    void startMainStruct() override {
        // Held for the whole run.
        mMainStruct = core::Manager<entity::StructManager>::getInstance()->get("main");
    }

    // The inner block ends the ScriptFunction handle before unlink("main") runs. If callGameStart
    // throws, the handle is still released by unwinding, but unlink is not reached.
    void startMainScriptFunction() override {
        lua_State* L = mainState();
        entity::ScriptManager* scripts = core::Manager<entity::ScriptManager>::getInstance();
        {
            core::Handle<entity::ScriptFunction> function = scripts->linkGameStart("main");
            function->pushFunction(L);
            callGameStart(L);
        }
        scripts->unlink("main");
    }

    // peekInstance returns null while no movie manager exists, so a game without movies skips this
    // update.
    void updateMovies(float dt) override {
        if (auto* movies = core::Manager<resource::FMoviesManager>::peekInstance())
            movies->update(dt);
    }
    // Unlike the sound and movie updates, this uses getInstance rather than peekInstance, so it
    // does not skip a manager that is missing.
    void updateInteractions(float dt) override {
        core::Manager<resource::InteractionsManager>::getInstance()->update(dt);
    }
    void setPhysicsPaused(bool paused) override {
        core::Manager<resource::InteractionsManager>::getInstance()->setPaused(paused);
    }
    void updateSound(float dt) override {
        if (auto* sound = core::Manager<resource::SoundManager>::peekInstance())
            sound->update(dt);
    }
    // A video manager not created yet has no video to advance, pause or stop.
    void ensureVideoManager() override {
        core::Manager<resource::VideoManager>::getInstance();
    }
    void updateVideos() override {
        if (auto* videos = core::Manager<resource::VideoManager>::peekInstance())
            videos->update();
    }
    void pauseAllVideos() override {
        if (auto* videos = core::Manager<resource::VideoManager>::peekInstance())
            videos->pauseAll();
    }
    void resumeAllVideos() override {
        if (auto* videos = core::Manager<resource::VideoManager>::peekInstance())
            videos->resumeAll();
    }
    void unlinkUnreferencedPackages() override {
        if (auto* packages = core::Manager<resource::PackageManager>::peekInstance())
            packages->unlinkUnreferenced();
    }

    // Uses peekInstance, so asking does not itself make the manager.
    bool movieManagerCreated() override {
        return core::Manager<resource::FMoviesManager>::peekInstance() != nullptr;
    }
    // Unlike the particle and cut-scene pauses, these reach the movie manager through getInstance
    // without checking that it exists.
    void pauseAllMovies() override {
        core::Manager<resource::FMoviesManager>::getInstance()->pauseAll();
    }
    void resumeAllMovies() override {
        core::Manager<resource::FMoviesManager>::getInstance()->resumeAll();
    }
    // Dialogs and play lists are paused, while the other sounds are stopped, in that order.
    void pauseDialogsPlayListsAndStopSounds() override {
        auto* sound = core::Manager<resource::SoundManager>::getInstance();
        sound->pauseAllDialogs();
        sound->pauseAllPlayLists();
        sound->stopAllSounds();
    }
    void resumeDialogsPlayListsAndSounds() override {
        auto* sound = core::Manager<resource::SoundManager>::getInstance();
        sound->resumeDialogs();
        sound->resumePlayLists();
        sound->resumeSounds();
    }
    // Emitters exist only once the manager does.
    void pauseParticleEmitters() override {
        if (auto* emitters = core::Manager<resource::ParticleEmitterManager>::peekInstance())
            emitters->pauseAll();
    }
    void resumeParticleEmitters() override {
        if (auto* emitters = core::Manager<resource::ParticleEmitterManager>::peekInstance())
            emitters->resumeAll();
    }
    // The movie manager creates the cut-scene manager in a game; until then
    // nothing plays in the overlay scene.
    void pauseCutScenes() override {
        if (auto* cutScenes = core::Manager<resource::RTCManager>::peekInstance()) cutScenes->pause();
    }
    void resumeCutScenes() override {
        if (auto* cutScenes = core::Manager<resource::RTCManager>::peekInstance()) cutScenes->resume();
    }
    void setVisualsPaused(bool paused) override {
        core::Manager<resource::VisualManager>::getInstance()->setPaused(paused);
    }

    // Passed straight to the struct manager, which decides whether structs' on-link and on-unlink
    // functions may run.
    void setStructLinkFunctionsEnabled(bool enabled) override {
        core::Manager<entity::StructManager>::getInstance()->setOnLinkAndOnUnlinkAllowed(enabled);
    }
    // A single static call on resource::Resource, unlike the per-manager unlinkAll calls in
    // resetSubsystemsPass.
    void unlinkAllResourceTypes() override {
        resource::Resource::unlinkAll();
    }

    // Managers created only on demand are reset only when they exist. The
    // loading screen gets its frames between the long steps.
    void resetSubsystemsPass() override {
        // The order below is the order the subsystems are emptied: packages first, then structs,
        // with scripts and cameras last.
        core::Manager<resource::PackageManager>::getInstance()->reset();
        // The struct "main" goes with every other struct: held across the
        // reset, it would keep the previous game's objects and functions.
        mMainStruct.release();
        core::Manager<entity::StructManager>::getInstance()->clearForReset();
        core::keepLoadingScreenMoving();
        // Collision threads are unregistered before unreferenced interactions are unlinked and the
        // collision masks cleared.
        if (auto* interactions = core::Manager<resource::InteractionsManager>::peekInstance()) {
            interactions->unregisterAllCollisionThreads();
            interactions->unlinkUnreferenced();
            interactions->clearCollisionMasks();
        }
        core::keepLoadingScreenMoving();
        // Forgets the ties without cutting them; scripts may still hold some.
        if (auto* ties = core::Manager<resource::TieManager>::peekInstance()) ties->clear();
        // Movies: lists emptied, unused templates unlinked, Lua threads
        // unregistered; then the subtitles overlay is loaded again, and the
        // TRC overlay is made again after it.
        if (auto* movies = core::Manager<resource::FMoviesManager>::peekInstance()) movies->reset();
        // Fetched with getInstance, so subtitles are reset even when no movie manager exists. This
        // reset sits between the movie reset and createTRCOverlay, as the comment above describes.
        core::Manager<resource::SubtitlesManager>::getInstance()->reset();
        if (auto* movies = core::Manager<resource::FMoviesManager>::peekInstance()) movies->createTRCOverlay();
        if (auto* cutScenes = core::Manager<resource::RTCManager>::peekInstance())
            cutScenes->unlinkAll();
        core::keepLoadingScreenMoving();
        core::Manager<resource::SoundManager>::getInstance()->reset();
        if (auto* videos = core::Manager<resource::VideoManager>::peekInstance())
            videos->unlinkAll();
        core::Manager<resource::VisualManager>::getInstance()->unlinkAll();
        core::keepLoadingScreenMoving();
        core::Manager<resource::AnimationBankManager>::getInstance()->unlinkAll();
        if (auto* splines = core::Manager<resource::SplineManager>::peekInstance())
            splines->unlinkAll();
        if (auto* decors = core::Manager<resource::DecorManager>::peekInstance())
            decors->unlinkAll();
        core::keepLoadingScreenMoving();
        if (auto* emitters = core::Manager<resource::ParticleEmitterManager>::peekInstance())
            emitters->unlinkAll();
        // Scripts are cleared after every step above has run.
        core::Manager<entity::ScriptManager>::getInstance()->clearForReset();
        core::Manager<resource::CameraManager>::getInstance()->unlinkAll();
    }

private:
    // The default camera's place: 300 units along x, looking at the origin.
    static void place(Ogre::SceneNode* node, Ogre::Camera* camera) {
        // Either pointer may be null, and each part is set only when it is present.
        if (node) {
            node->setPosition(300, 0, 0);
            // World-space lookAt with negative Z as the local direction turned toward the target,
            // which is the axis an OGRE camera looks along.
            node->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD, Ogre::Vector3::NEGATIVE_UNIT_Z);
        }
        if (camera) {
            camera->setNearClipDistance(5);
            camera->setFarClipDistance(5000);
        }
    }

    // Holds the struct "main" between startMainStruct and resetSubsystemsPass.
    core::Handle<entity::Struct> mMainStruct;
};

}  // namespace

// Each call makes a separate instance, so two instances hold their own main handles.
std::unique_ptr<GameServices> makeDefaultGameServices() {
    return std::make_unique<DefaultGameServices>();
}

}  // namespace qv::game
