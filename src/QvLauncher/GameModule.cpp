#include "GameModule.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/StartupHooks.h"

namespace qv::game {

namespace {
std::uint16_t initialized = 0;
}

void initialize() {
    if (initialized) throw std::runtime_error("qv::game already initialized");
    initialized = 1;
    core::Manager<core::LuaManager>::getInstance()->pushGlobals();
    // GameManager, IDEManager, LoadingManager and AbstractGizmo, in that
    // order, from the game library.
    core::runStartupHooks(core::StartupHook::GameLuaClasses);
    std::atexit(&checkShutDown);
}

void checkShutDown() {
    if (initialized) std::cerr << "qv::game not shut down at end" << std::endl;
}

bool isInitialized() { return initialized != 0; }

}  // namespace qv::game
