#include "EngineModules.h"

#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/StartupHooks.h"

// Each library is plugged in once its entry point exists; a library still
// being written leaves its hook empty and the start-up skips that step.
#if __has_include("Quivrance/Bindings/OgreBindings.h")
#include "Quivrance/Bindings/OgreBindings.h"
#define QV_HAVE_OGRE_BINDINGS 1
#endif

#if __has_include("Quivrance/Core/EditorLinkManager.h")
#include "Quivrance/Core/EditorLinkManager.h"
#define QV_HAVE_EDITOR_LINK 1
#endif

#if __has_include("Quivrance/Resource/ResourceModule.h")
#include "Quivrance/Resource/ResourceModule.h"
#define QV_HAVE_RESOURCE_MODULE 1
#endif

#if __has_include("Quivrance/Entity/EntityModule.h")
#include "Quivrance/Entity/EntityModule.h"
#define QV_HAVE_ENTITY_MODULE 1
#endif

#if __has_include("Quivrance/Loader/CameraLoaderHook.h")
#include "Quivrance/Loader/CameraLoaderHook.h"
#define QV_HAVE_CAMERA_FILE_LOADER 1
#endif

#if __has_include("Quivrance/Game/GameHooks.h")
#include "Quivrance/Game/GameHooks.h"
#define QV_HAVE_GAME_HOOKS 1
#endif

#if __has_include("Quivrance/Core/DebuggerEntryPoints.h") && __has_include("OgreChanges/PausableTimer.h")
#include "OgreChanges/PausableTimer.h"
#include "Quivrance/Core/DebuggerEntryPoints.h"
#define QV_HAVE_SCRIPT_DEBUGGER 1
#endif

namespace qv::launcher {

namespace {

#ifdef QV_HAVE_SCRIPT_DEBUGGER
// The script debugger stops the game clock while it holds a script.
void pauseGameTimer(bool paused) { ogre::gameTimer().setPaused(paused); }
#endif

#ifdef QV_HAVE_OGRE_BINDINGS
// The OGRE class registrars (when `ogre_bindings` is not false) followed by
// the global functions over OGRE, at the point of the global functions.
void registerOgreBindings() {
    core::LuaManager* lua = core::Manager<core::LuaManager>::getInstance();
    bindings::registerOgreBindings(lua->getMainState(), lua->getConfigBool("ogre_bindings", true));
}
#endif

}  // namespace

void installEngineModules() {
    using core::StartupHook;
#ifdef QV_HAVE_SCRIPT_DEBUGGER
    // Also links the exported debugging entry points into the executable.
    ldb::setTimerPauseFunction(&pauseGameTimer);
#endif
#ifdef QV_HAVE_EDITOR_LINK
    core::addStartupHook(StartupHook::EditorLink, &core::MessageManager::openEditorLink);
#endif
#ifdef QV_HAVE_OGRE_BINDINGS
    core::addStartupHook(StartupHook::OgreGlobalFunctions, &registerOgreBindings);
#endif
#ifdef QV_HAVE_RESOURCE_MODULE
    core::addStartupHook(StartupHook::ResourceModule, &resource::initialize);
#endif
#ifdef QV_HAVE_ENTITY_MODULE
    core::addStartupHook(StartupHook::EntityModule, &entity::initialize);
#endif
#ifdef QV_HAVE_CAMERA_FILE_LOADER
    // Cut-scene cameras are linked from animated-camera files.
    loader::installAnimatedCameraLoader();
#endif
#ifdef QV_HAVE_GAME_HOOKS
    game::installStartupHooks();
#endif
}

}  // namespace qv::launcher
