#pragma once

#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Entity/Struct.h"

namespace qv {
namespace entity {

// Module start-up, once, after the resource layer: registers the resource
// types Declaration (1), Struct (2) and ScriptFunction (4), pushes the
// entity layer of Lua globals, registers StructManager, Struct, Array,
// ScriptFunction, ScriptManager and SaveManager, and creates the global ID.
// A second call throws "qv::entity already initialized".
void initialize();
bool isInitialized();
// At the end of the process, after the game layer: drops every struct and
// declaration (no onUnlink runs), every script function and save slot, and
// the entity layer of globals. Does nothing when the module is not up.
void shutDown();

// The game's entry point, as the run loop starts it:
// - useMainStructure: the struct "main" is got from the struct manager (which
//   links it and calls its onLink functions); the returned handle is to be
//   kept for the whole run;
// - otherwise: the script function "main" is linked, called once with no
//   argument, released and unlinked; the result is a null handle. An error
//   inside it throws std::runtime_error "error in ScriptFunction <message>".
core::Handle<Struct> startGame(bool useMainStructure);

} // namespace entity
} // namespace qv
