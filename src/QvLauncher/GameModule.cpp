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
int globalsDepth = 0;  // the game layer's place among the globals layers
}

void initialize() {
    if (initialized) throw std::runtime_error("qv::game already initialized");
    initialized = 1;
    core::Manager<core::LuaManager>::getInstance()->pushGlobals();
    globalsDepth = core::Manager<core::LuaManager>::getInstance()->globalsDepth();
    // GameManager, IDEManager, LoadingManager and AbstractGizmo, in that
    // order, from the game library.
    core::runStartupHooks(core::StartupHook::GameLuaClasses);
    std::atexit(&checkShutDown);
}

void shutDown() {
    if (!initialized) return;
    core::runStartupHooks(core::StartupHook::GameShutDown);
    if (auto* lua = core::Manager<core::LuaManager>::peekInstance()) lua->popGlobalsTo(globalsDepth - 1);
    initialized = 0;
}

void checkShutDown() {
    if (initialized) std::cerr << "qv::game not shut down at end" << std::endl;
}

bool isInitialized() { return initialized != 0; }

}  // namespace qv::game
