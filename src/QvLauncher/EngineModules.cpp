#include "EngineModules.h"

#include "Quivrance/Core/ConfigValues.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/StartupHooks.h"

#include "OgreChanges/PausableTimer.h"
#include "Quivrance/Bindings/OgreBindings.h"
#include "Quivrance/Core/DebuggerEntryPoints.h"
#include "Quivrance/Core/EditorLinkManager.h"
#include "Quivrance/Entity/EntityModule.h"
#include "Quivrance/Game/GameHooks.h"
#include "Quivrance/Resource/ResourceModule.h"

namespace qv::launcher {

namespace {

// The script debugger stops the game clock while it holds a script.
void pauseGameTimer(bool paused) { ogre::gameTimer().setPaused(paused); }

// The OGRE class registrars (when `ogre_bindings` is not false) followed by
// the global functions over OGRE, at the point of the global functions.
void registerOgreBindings() {
    core::LuaManager* lua = core::Manager<core::LuaManager>::getInstance();
    bindings::registerOgreBindings(lua->getMainState(), core::configSwitch("ogre_bindings"));
}

}  // namespace

void installEngineModules() {
    using core::StartupHook;
    // Also links the exported debugging entry points into the executable.
    ldb::setTimerPauseFunction(&pauseGameTimer);
    core::addStartupHook(StartupHook::EditorLink, &core::MessageManager::openEditorLink);
    core::addStartupHook(StartupHook::OgreGlobalFunctions, &registerOgreBindings);
    core::addStartupHook(StartupHook::ResourceModule, &resource::initialize);
    core::addStartupHook(StartupHook::EntityModule, &entity::initialize);
    core::addStartupHook(StartupHook::EntityModuleShutDown, &entity::shutDown);
    core::addStartupHook(StartupHook::ResourceModuleShutDown, &resource::shutDown);
    game::installStartupHooks();
}

}  // namespace qv::launcher
