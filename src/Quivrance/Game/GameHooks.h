#pragma once

// The game layer's share of the start-up, for the launcher.
namespace qv::game {

// Registers the Lua classes `GameManager`, `LoadingManager`,
// `AbstractGizmo` and `IDEManager` in the current globals layer (the game
// layer).
void registerLuaClasses();
// Runs the game manager's start-up and main loop; returns only when an OGRE
// I/O exception ended the run (the loop itself ends the process with 0).
void runGame();
// Adds registerLuaClasses to the core's GameLuaClasses hook and runGame,
// last, to its GameRun hook.
void installStartupHooks();

}  // namespace qv::game
