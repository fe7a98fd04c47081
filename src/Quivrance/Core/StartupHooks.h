#pragma once

// The seam through which libraries built after the core take part in the
// start-up and the shut-down without the core depending on them. Each library installs its
// functions (the launcher's EngineModules.cpp does so for the executable);
// the core and the launcher run them at the fixed points below.
namespace qv::core {

enum class StartupHook {
    EditorLink,           // core configuration, after the start script: open the editor link
    OgreClassBindings,    // core configuration: OGRE class registrars (only when `ogre_bindings`)
    OgreGlobalFunctions,  // core configuration: global Lua functions over OGRE (always)
    ResourceModule,       // launcher: the resource module's initialisation
    EntityModule,         // launcher: the entity module's initialisation
    GameLuaClasses,       // game module initialisation: GameManager, IDEManager, LoadingManager, AbstractGizmo
    GameRun,              // launcher: intro player, loading screen, then the game manager's run loop
    GameShutDown,            // launcher, at the end: the game manager, its input and the video screens
    EntityModuleShutDown,    // launcher, after the game: structs, script functions, save slots
    ResourceModuleShutDown,  // launcher, after the entities: every resource manager, the sound device
    HookCount
};

using StartupFunction = void (*)();

// Adds function to hook; lower order runs first, equal orders in the order
// they were added. Adding the same function twice to a hook adds it once.
void addStartupHook(StartupHook hook, StartupFunction function, int order = 0);
// Runs hook's functions; returns how many ran.
int runStartupHooks(StartupHook hook);
bool hasStartupHooks(StartupHook hook);
void clearStartupHooks(StartupHook hook);

}  // namespace qv::core
