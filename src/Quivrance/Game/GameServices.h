#pragma once
#include <memory>
#include <string>

namespace qv::game {

// Every call the game loop, its start-up, reset and pause make into the other
// subsystems (archives, cameras, movies, physics, sound, video, packages,
// structs, script functions, the Wii client). The game manager reaches them
// only through this interface; the default implementation forwards to the
// subsystems. Tests install a recording implementation to see the calls and
// their order.
class GameServices {
public:
    virtual ~GameServices() = default;

    // Start-up (run, steps 6 to 9).
    virtual void installArchive(const std::string& type, const std::string& path, bool packed) {}
    virtual void setCameraAnamorphoseMode(int mode) {}
    virtual void setCameraAspectRatio(double ratio) {}
    virtual void setupDefaultCamera() {}
    virtual void createMovieManager() {}
    virtual void createSaveSlots() {}
    // The loading manager makes sure the video manager exists.
    virtual void ensureVideoManager() {}
    // The game start: the struct "main" (held for the rest of the run) or
    // the script function "main", linked, invoked once and unlinked.
    virtual void startMainStruct() {}
    virtual void startMainScriptFunction() {}

    // Per frame.
    virtual void updateMovies(float dt) {}
    virtual void updateInteractions(float dt) {}
    virtual void updateVideos() {}
    virtual void updateSound(float dt) {}
    virtual void unlinkUnreferencedPackages() {}

    // Game pause and resume fan-out, one call per step, in the loop's order.
    virtual void setPhysicsPaused(bool paused) {}
    virtual bool movieManagerCreated() { return false; }
    virtual void pauseAllMovies() {}
    virtual void resumeAllMovies() {}
    virtual void pauseDialogsPlayListsAndStopSounds() {}
    virtual void resumeDialogsPlayListsAndSounds() {}
    virtual void pauseParticleEmitters() {}
    virtual void resumeParticleEmitters() {}
    virtual void pauseCutScenes() {}
    virtual void resumeCutScenes() {}
    virtual void setVisualsPaused(bool paused) {}
    virtual void pauseAllVideos() {}
    virtual void resumeAllVideos() {}

    // Reset.
    virtual void setStructLinkFunctionsEnabled(bool enabled) {}
    virtual void unlinkAllResourceTypes() {}
    // One pass of the reset's clean-up before the Lua steps: packages,
    // structs, collision threads and groups, ties, movies, subtitles, the
    // extra overlay, the managers' unlinks, script functions and cameras.
    virtual void resetSubsystemsPass() {}

    // Wii client: remote count, connection, buttons and axes.
    virtual void initialiseWii(int remoteCount) {}
    virtual void updateWii() {}
    virtual int wiiRemoteCount() { return 0; }
    virtual bool wiiRemoteConnected(int remote) { return false; }
    virtual bool wiiButtonDown(int remote, int button) { return false; }
    virtual float wiiAxis(int remote, int axis) { return 0.0f; }
    virtual void wiiSetRumble(int remote, bool on) {}
    virtual void wiiEnablePointer(int remote, bool on) {}
    virtual bool wiiPointerEnabled(int remote) { return false; }
};

// The services the game manager uses; never null.
GameServices& gameServices();
// Replaces the services (tests); null puts the default back.
void setGameServices(std::unique_ptr<GameServices> services);

}  // namespace qv::game
