#pragma once

// The game module's initialisation (the game library's classes are
// registered through the core's start-up hooks).
namespace qv::game {

// Refuses a second call ("qv::game already initialized"), pushes the game
// layer of globals, registers the game's Lua classes and the exit check.
void initialize();
// Takes the game layer down (the GameShutDown hooks, then the game's and
// the scripts' layers of globals). Does nothing when the module is not up.
void shutDown();
// At exit: reports a game module still initialised.
void checkShutDown();
bool isInitialized();

}  // namespace qv::game
