#pragma once
// One entry for the resource initialisation: the resource types and Lua
// classes of the physics world.
#include <string>

#include "Quivrance/Core/Lua.h"

namespace qv::resource {

// Registers the resource types 9 "Collisional" and 10 "Physical".
void registerPhysicsResourceTypes();
// Registers InteractionsManager, AbstractCollisionable, Collisional,
// Physical and PhysicalController, in that order.
void registerPhysicsLuaClasses();
// The struct system's factories for fields of the kinds collisional and
// physical: push a handle of a new object made from the template. The field
// path splits at its last "." into the owning struct's name and the field.
void pushCollisionalForField(lua_State* L, const std::string& identifier, const std::string& fieldPath);
void pushPhysicalForField(lua_State* L, const std::string& identifier, const std::string& fieldPath);

}  // namespace qv::resource
