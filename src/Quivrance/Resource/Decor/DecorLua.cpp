// The Lua classes "Decor" (methods on decor handles, base
// AbstractCollisionable) and "DecorManager" (functions called with a dot).

#include "Quivrance/Bindings/LuaOgreObjects.h"
#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Bindings/NodePlacement.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/Decor/Decor.h"
#include "Quivrance/Resource/Decor/DecorManager.h"
#include "Quivrance/Resource/Physics/CollisionableLua.h"
#include "Quivrance/Resource/Physics/InteractionsManager.h"

#include <Ogre.h>

namespace qv::resource {
namespace decorlua {

using qv::bindings::luaPushValue;
using qv::bindings::luaToOgreVector3;

Decor& self(lua_State* L) { return *qv::core::luaCheckHandle<Decor>(L, 1).get(); }
using C = CollisionableEntries<Decor>;
Ogre::SceneNode& node(lua_State* L) { return *self(L).node(); }
Ogre::Vector3 f3(lua_State* L, int i) { return qv::bindings::luaToFiniteReals3(L, i); }
// A direct child of the decor's node; OGRE raises item-not-found for others.
// Its world transform is brought up to date first: moving the decor since
// the last frame has not reached the children yet.
Ogre::Node* child(lua_State* L) {
    Ogre::Node* found = node(L).getChild(qv::core::luaToString(L, 2));
    node(L)._update(true, false);
    return found;
}

int none(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}
int vector(lua_State* L, const Ogre::Vector3& value) {
    lua_settop(L, 0);
    luaPushValue(L, value);
    return 1;
}

int setVisible(lua_State* L) { self(L).setVisible(lua_toboolean(L, 2)); return none(L); }
int getParentSceneNode(lua_State* L) {
    Ogre::SceneNode* sceneNode = self(L).node();
    lua_settop(L, 0);
    qv::bindings::luaPush(L, sceneNode);
    return 1;
}
int getMeshTranslationInWorld(lua_State* L) { return vector(L, child(L)->_getDerivedPosition()); }
int getMeshRotationAxisInWorld(lua_State* L) {
    Ogre::Radian angle;
    Ogre::Vector3 axis;
    child(L)->_getDerivedOrientation().ToAngleAxis(angle, axis);
    return vector(L, axis);
}
int getMeshRotationAngleInWorld(lua_State* L) {
    Ogre::Radian angle;
    Ogre::Vector3 axis;
    child(L)->_getDerivedOrientation().ToAngleAxis(angle, axis);
    lua_settop(L, 0);
    lua_pushnumber(L, angle.valueRadians());
    return 1;
}
// A move through the decor runs under the placement check that visuals and
// nodes have, then takes the collision body along at once, so that a ray
// cast right after it finds the decor where it now stands.
template <class Move>
int moving(lua_State* L, const Move& move) {
    Ogre::SceneNode& n = node(L);
    const qv::bindings::NodePlacementCheck placement(L, &n);
    move(n);
    placement.check(2);
    self(L).followNodeWithBody();
    return none(L);
}

int setPosition(lua_State* L) {
    return moving(L, [L](Ogre::SceneNode& n) { n.setPosition(luaToOgreVector3(L, 2)); });
}
int getPosition(lua_State* L) { return vector(L, node(L).getPosition()); }
int getTranslation(lua_State* L) {
    Ogre::SceneNode& n = node(L);
    return vector(L, n.getOrientation().Inverse() * n.getPosition());
}
int getTranslationInWorld(lua_State* L) { return vector(L, node(L)._getDerivedPosition()); }

// Moves the decor by v (Relative) or to v, in the space; v is a Vector3 or
// three numbers.
template <bool ThreeNumbers, Ogre::Node::TransformSpace Space, bool Relative>
int place(lua_State* L) {
    return moving(L, [L](Ogre::SceneNode& n) {
        const Ogre::Vector3 v = ThreeNumbers ? f3(L, 2) : luaToOgreVector3(L, 2);
        if (!Relative) n.setPosition(Ogre::Vector3::ZERO);
        n.translate(v, Space);
    });
}
constexpr Ogre::Node::TransformSpace kLocal = Ogre::Node::TS_LOCAL;
constexpr Ogre::Node::TransformSpace kWorld = Ogre::Node::TS_WORLD;

int managerGet(lua_State* L) {
    std::string identifier = qv::core::luaToString(L, 1);
    lua_settop(L, 0);
    qv::core::luaPushHandle(DecorManager::getInstance()->get(identifier), L);
    return 1;
}
int managerSetVisible(lua_State* L) {
    DecorManager::getInstance()->setVisible(lua_toboolean(L, 1));
    return none(L);
}

lua_State* mainState() { return qv::core::LuaManager::getInstance()->getMainState(); }

}  // namespace decorlua

void Decor::registerLuaClass() {
    auto r = qv::core::LuaClassRegistrar::forHandleClass<Decor>(decorlua::mainState(), "Decor",
                                                                 qv::core::luaTypeName<AbstractCollisionable>());
    r.method<&decorlua::setVisible>("setVisible");
    r.method<&decorlua::C::getCollisionableType>("getCollisionableType");
    r.method<&decorlua::C::getGroup>("getGroup");
    r.method<&decorlua::getParentSceneNode>("getParentSceneNode");
    r.method<&decorlua::getMeshTranslationInWorld>("getMeshTranslationInWorld");
    r.method<&decorlua::getMeshRotationAxisInWorld>("getMeshRotationAxisInWorld");
    r.method<&decorlua::getMeshRotationAngleInWorld>("getMeshRotationAngleInWorld");
    r.method<&decorlua::setPosition>("setPosition");
    r.method<&decorlua::getPosition>("getPosition");
    r.method<&decorlua::getTranslation>("getTranslation");
    r.method<&decorlua::getTranslationInWorld>("getTranslationInWorld");
    r.method<&decorlua::place<false, decorlua::kLocal, false>>("setTranslation");
    r.method<&decorlua::place<true, decorlua::kLocal, false>>("setTranslation3f");
    r.method<&decorlua::place<false, decorlua::kWorld, false>>("setTranslationInWorld");
    r.method<&decorlua::place<true, decorlua::kWorld, false>>("setTranslationInWorld3f");
    r.method<&decorlua::place<false, decorlua::kLocal, true>>("translate");
    r.method<&decorlua::place<true, decorlua::kLocal, true>>("translate3f");
    r.method<&decorlua::place<false, decorlua::kWorld, true>>("translateInWorld");
    r.method<&decorlua::place<true, decorlua::kWorld, true>>("translateInWorld3f");
    r.publish();
}

void DecorManager::registerLuaClass() {
    qv::core::LuaClassRegistrar r(decorlua::mainState(), qv::core::luaTypeName<DecorManager>(), "DecorManager");
    r.method<&decorlua::managerGet>("get");
    r.method<&decorlua::managerSetVisible>("setVisible");
    r.publish();
}

}  // namespace qv::resource
