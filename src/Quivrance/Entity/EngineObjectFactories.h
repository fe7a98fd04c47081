#pragma once

#include <functional>
#include <string>

#include <OgreVector.h>
#include <lua.hpp>

namespace qv {
namespace entity {

// Struct fields of the engine-object types (collisional, physical, rtc,
// movie overlay, particle emitter, sound, visual) are turned into objects by
// the subsystems that own those types. Each subsystem installs its factory
// here when it starts; the struct polisher only knows the type codes.
//
// A factory pushes exactly one value: the object's handle (or nil). It gets
// the template identifier and the field's path (such as
// StructManager.get(ID.main).crate): collision objects are named after the
// field and its owner, visuals after the path.
using EngineObjectFactory =
    std::function<void(lua_State* L, const std::string& identifier, const std::string& fieldPath)>;

// The visual factory gets the visual table of the struct file: template
// identifier, position, rotation axis and angle (radians).
using VisualFactory = std::function<void(lua_State* L, const std::string& templateIdentifier,
                                         const std::string& fieldPath, const Ogre::Vector3& position,
                                         const Ogre::Vector3& axis, float angle)>;

void setEngineObjectFactory(int fieldType, EngineObjectFactory factory);
void setVisualFactory(VisualFactory factory);

// Push the object for a non-empty identifier; a type without a factory is a
// std::runtime_error naming the type and identifier, never a silent nil.
void pushEngineObject(lua_State* L, int fieldType, const std::string& identifier, const std::string& fieldPath);
void pushVisual(lua_State* L, const std::string& templateIdentifier, const std::string& fieldPath,
                const Ogre::Vector3& position, const Ogre::Vector3& axis, float angle);

// Installs the factories of the engine-object managers this build has
// (visuals); the entity start-up calls it. The other subsystems install
// theirs with setEngineObjectFactory when they start.
void installEngineObjectFactories();

} // namespace entity
} // namespace qv
