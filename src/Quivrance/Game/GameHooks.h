#pragma once

// The game layer's share of the start-up, for the launcher.
namespace qv::game {

// Registers the Lua classes `GameManager`, `LoadingManager`,
// `AbstractGizmo` and `IDEManager` in the current globals layer (the game
// layer).
void registerLuaClasses();
// Runs the game manager's start-up and main loop; returns when the exit flag
// ended the loop or an OGRE I/O exception did.
void runGame();
// Takes the game layer down: the intro, the loading screen, the game's Lua
// threads and input devices, the editor's gizmos; the game manager goes.
void shutDownGame();
// Adds registerLuaClasses to the core's GameLuaClasses hook, runGame, last,
// to its GameRun hook and shutDownGame to its GameShutDown hook.
void installStartupHooks();

}  // namespace qv::game
