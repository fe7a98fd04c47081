#pragma once
#include <memory>
#include <string>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"

namespace qv::game {

// What shows the loading screen. The launcher installs the real one; until
// then a default that only remembers whether it was started stands in.
class LoadingManagerImplInterface {
public:
    virtual ~LoadingManagerImplInterface() = default;
    // The empty name selects the implementation's default screen.
    virtual void start(const std::string& name) = 0;
    // Returns once the screen has ended.
    virtual void stop() = 0;
    virtual bool isPlaying() = 0;
    virtual void setViewport(float x, float y, float width, float height) = 0;
};

// The engine's handle on the loading screen: scripts and the reset start it
// around long work, and the main loop renders nothing while it plays.
class LoadingManager : public core::Manager<LoadingManager> {
public:
    LoadingManager();
    ~LoadingManager() override;

    // Destroys the implementation; the manager is left without one.
    bool release() override;
    // Destroys the current implementation and takes ownership of the new one.
    void setImplementation(LoadingManagerImplInterface* implementation);
    // Null once released.
    LoadingManagerImplInterface* implementation() const { return mImplementation.get(); }

    static void registerLuaClass();

private:
    std::unique_ptr<LoadingManagerImplInterface> mImplementation;
};

}  // namespace qv::game

QV_LUA_TYPENAME(qv::game::LoadingManager, "class qv::game::LoadingManager")
