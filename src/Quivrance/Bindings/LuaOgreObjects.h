#pragma once
// OGRE objects in Lua. A pushed object is a userdata that does not own the
// object (OGRE does), but remembers how to find it again: every use first
// checks that OGRE still has it, so a script that keeps a value past the
// object's destruction gets a Lua error instead of touching freed memory.

#include <OgreMaterial.h>
#include <OgrePrerequisites.h>
#include <OgreRenderTarget.h>

#include "Quivrance/Core/Lua.h"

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

template <class T> struct LuaObjectTraits;
#define QV_LUA_OBJECT(T, NAME)                           \
    template <> struct LuaObjectTraits<T> {               \
        static constexpr const char* typeName = NAME;     \
    };
QV_LUA_OBJECT(Ogre::MovableObject, "class Ogre::MovableObject")
QV_LUA_OBJECT(Ogre::Frustum, "class Ogre::Frustum")
QV_LUA_OBJECT(Ogre::Camera, "class Ogre::Camera")
QV_LUA_OBJECT(Ogre::Light, "class Ogre::Light")
QV_LUA_OBJECT(Ogre::Entity, "class Ogre::Entity")
QV_LUA_OBJECT(Ogre::Node, "class Ogre::Node")
QV_LUA_OBJECT(Ogre::SceneNode, "class Ogre::SceneNode")
QV_LUA_OBJECT(Ogre::SceneManager, "class Ogre::SceneManager")
QV_LUA_OBJECT(Ogre::Root, "class Ogre::Root")
QV_LUA_OBJECT(Ogre::Timer, "class Ogre::Timer")
QV_LUA_OBJECT(Ogre::Viewport, "class Ogre::Viewport")
QV_LUA_OBJECT(Ogre::OverlayManager, "class Ogre::OverlayManager")
QV_LUA_OBJECT(Ogre::Overlay, "class Ogre::Overlay")
QV_LUA_OBJECT(Ogre::OverlayElement, "class Ogre::OverlayElement")
QV_LUA_OBJECT(Ogre::Material, "class Ogre::Material")
QV_LUA_OBJECT(Ogre::Technique, "class Ogre::Technique")
QV_LUA_OBJECT(Ogre::Pass, "class Ogre::Pass")
QV_LUA_OBJECT(Ogre::TextureUnitState, "class Ogre::TextureUnitState")
QV_LUA_OBJECT(Ogre::RenderTarget::FrameStats, "struct Ogre::RenderTarget::FrameStats")
#undef QV_LUA_OBJECT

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
    luaPushObject(L, object, LuaObjectTraits<T>::typeName);
}

// The reference at `index` when it stands for an object of class `typeName`
// (or a class below it); raises a Lua error otherwise, and when OGRE has
// destroyed the object since it was pushed.
LuaObjectRef& luaCheckObjectRef(lua_State* L, int index, const char* typeName);

template <class T> T* luaToObject(lua_State* L, int index) {
    return static_cast<T*>(luaCheckObjectRef(L, index, LuaObjectTraits<T>::typeName).object);
}

// The "__gc" of every object class table: frees the reference, not the object.
int luaCollectObjectRef(lua_State* L);

// Registers the OGRE scene classes (class tables and their globals).
void registerOgreSceneClasses(lua_State* L);

}  // namespace qv::bindings
