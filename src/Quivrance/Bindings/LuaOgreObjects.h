#pragma once
// OGRE objects in Lua. A pushed object is a userdata that does not own the
// object (OGRE does), but remembers how to find it again: every use first
// checks that OGRE still has it, so a script that keeps a value past the
// object's destruction gets a Lua error instead of touching freed memory.

#include <OgreMaterial.h>
#include <OgreNode.h>
#include <OgrePrerequisites.h>
#include <OgreRenderTarget.h>

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaMethod.h"
#include "Quivrance/Core/LuaTypeName.h"

#include <memory>
#include <string>

namespace Ogre {
class Overlay;
class OverlayElement;
class OverlayManager;
}  // namespace Ogre

namespace qv::bindings {

// What a userdata of an OGRE object holds.
struct LuaObjectRef {
    void* object = nullptr;
    const char* typeName = nullptr;  // the class it was pushed as
    // How to find the object again (filled by kind).
    Ogre::SceneManager* sceneManager = nullptr;
    std::string sceneManagerName;
    std::string name;
    std::string movableType;
    std::string targetName;
    int zOrder = 0;
    Ogre::MaterialPtr material;
    unsigned short technique = 0, pass = 0, unit = 0;
    std::shared_ptr<bool> alive;  // for objects tracked by destruction callbacks
};


// Kind-specific pushes; each fills in how the object is found again.
void luaPushObject(lua_State* L, Ogre::MovableObject* object, const char* typeName);
void luaPushObject(lua_State* L, Ogre::SceneNode* node, const char* typeName);
void luaPushObject(lua_State* L, Ogre::SceneManager* manager, const char* typeName);
void luaPushObject(lua_State* L, Ogre::Root* root, const char* typeName);
void luaPushObject(lua_State* L, Ogre::Timer* timer, const char* typeName);
void luaPushObject(lua_State* L, Ogre::Viewport* viewport, const char* typeName);
void luaPushObject(lua_State* L, Ogre::OverlayManager* manager, const char* typeName);
void luaPushObject(lua_State* L, Ogre::Overlay* overlay, const char* typeName);
void luaPushObject(lua_State* L, Ogre::OverlayElement* element, const char* typeName);
void luaPushObject(lua_State* L, Ogre::Material* material, const char* typeName);
void luaPushObject(lua_State* L, Ogre::Technique* technique, const char* typeName);
void luaPushObject(lua_State* L, Ogre::Pass* pass, const char* typeName);
void luaPushObject(lua_State* L, Ogre::TextureUnitState* unit, const char* typeName);
// The statistics live as long as the process (the game manager keeps them).
void luaPushObject(lua_State* L, Ogre::RenderTarget::FrameStats* stats, const char* typeName);

// Pushes nil for null, else a new userdata standing for the object as class T
// (the binding's class, not the object's own).
template <class T> void luaPush(lua_State* L, T* object) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    luaPushObject(L, object, qv::core::luaTypeName<T>());
}

// The reference at `index` when it stands for an object of class `typeName`
// (or a class below it); raises a Lua error otherwise, and when OGRE has
// destroyed the object since it was pushed.
LuaObjectRef& luaCheckObjectRef(lua_State* L, int index, const char* typeName);

template <class T> T* luaToObject(lua_State* L, int index) {
    return static_cast<T*>(luaCheckObjectRef(L, index, qv::core::luaTypeName<T>()).object);
}

// The "__gc" of every object class table: frees the reference, not the object.
int luaCollectObjectRef(lua_State* L);

// Registers the OGRE scene classes (class tables and their globals).
void registerOgreSceneClasses(lua_State* L);

}  // namespace qv::bindings

// The bound OGRE classes: the names of their class tables.
QV_LUA_TYPENAME(Ogre::MovableObject, "class Ogre::MovableObject")
QV_LUA_TYPENAME(Ogre::Frustum, "class Ogre::Frustum")
QV_LUA_TYPENAME(Ogre::Camera, "class Ogre::Camera")
QV_LUA_TYPENAME(Ogre::Light, "class Ogre::Light")
QV_LUA_TYPENAME(Ogre::Entity, "class Ogre::Entity")
QV_LUA_TYPENAME(Ogre::Node, "class Ogre::Node")
QV_LUA_TYPENAME(Ogre::SceneNode, "class Ogre::SceneNode")
QV_LUA_TYPENAME(Ogre::SceneManager, "class Ogre::SceneManager")
QV_LUA_TYPENAME(Ogre::Root, "class Ogre::Root")
QV_LUA_TYPENAME(Ogre::Timer, "class Ogre::Timer")
QV_LUA_TYPENAME(Ogre::Viewport, "class Ogre::Viewport")
QV_LUA_TYPENAME(Ogre::OverlayManager, "class Ogre::OverlayManager")
QV_LUA_TYPENAME(Ogre::Overlay, "class Ogre::Overlay")
QV_LUA_TYPENAME(Ogre::OverlayElement, "class Ogre::OverlayElement")
QV_LUA_TYPENAME(Ogre::Material, "class Ogre::Material")
QV_LUA_TYPENAME(Ogre::Technique, "class Ogre::Technique")
QV_LUA_TYPENAME(Ogre::Pass, "class Ogre::Pass")
QV_LUA_TYPENAME(Ogre::TextureUnitState, "class Ogre::TextureUnitState")
QV_LUA_TYPENAME(Ogre::RenderTarget::FrameStats, "struct Ogre::RenderTarget::FrameStats")

namespace qv::core {

// An OGRE object as an argument (also the object a member is called on) and
// as a result: a reference that OGRE's own bookkeeping can find again.
template <class T>
struct LuaArg<T*> {
    static T* get(lua_State* L, int index) { return qv::bindings::luaToObject<T>(L, index); }
};
template <class T>
struct LuaResult<T*> {
    static void push(lua_State* L, T* object) { qv::bindings::luaPush(L, object); }
};

// Transform spaces by name: "TS_LOCAL", "TS_PARENT" or "TS_WORLD".
template <>
struct LuaArg<Ogre::Node::TransformSpace> {
    static Ogre::Node::TransformSpace get(lua_State* L, int index) {
        static const char* const names[] = {"TS_LOCAL", "TS_PARENT", "TS_WORLD", nullptr};
        return Ogre::Node::TransformSpace(luaL_checkoption(L, index, nullptr, names));
    }
};

}  // namespace qv::core
