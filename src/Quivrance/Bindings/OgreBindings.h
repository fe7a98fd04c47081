#pragma once
#include "Quivrance/Core/Lua.h"
// Entry point of the core start-up for the OGRE bindings.


namespace qv::bindings {

// With `ogreClasses` true, registers the OGRE value classes and scene classes;
// always registers the global functions over OGRE.
void registerOgreBindings(lua_State* L, bool ogreClasses);

// The same steps on the main Lua state, shaped for the core's start-up hooks
// (StartupHook::OgreClassBindings and StartupHook::OgreGlobalFunctions).
void registerOgreClassBindingsHook();
void registerOgreGlobalFunctionsHook();

}  // namespace qv::bindings
