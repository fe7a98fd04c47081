// The Lua class "Visual": every method forwards to the visual operation of the
// same name; the "3f" twins take three numbers instead of a Vector3.

#include "Quivrance/Bindings/LuaOgreObjects.h"
#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Bindings/NodePlacement.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Resource/Visual/Animator.h"
#include "Quivrance/Resource/Visual/Visual.h"

#include <Ogre.h>

namespace qv::resource {
namespace vislua {

using qv::bindings::luaPushValue;
using qv::bindings::luaToFiniteReal;
using qv::bindings::luaToFiniteReals3;
using qv::bindings::luaToOgreQuaternion;
using qv::bindings::luaToOgreVector3;

// The visual of argument 1. One whose entity or node OGRE destroyed under it
// (a cleared scene) is refused instead of being dereferenced.
Visual& self(lua_State* L) {
    // The raw pointer is taken from the handle without a second reference. The returned Visual&
    // therefore stays good only while argument 1 is on the stack. Every binding below clears the
    // stack only after its visual call has returned.
    Visual* visual = qv::core::luaCheckHandle<Visual>(L, 1).get();
    // The Lua value keeps its reference, so the visual outlives this call.
    if (!visual->hasOgreObjects()) luaL_error(L, "Visual used after its OGRE entity was destroyed");
    // luaL_error never returns, so past this point both the entity and the node exist.
    return *visual;
}
// Plain numbers: blend factors, colour components and the texture scroll or scale values.
double num(lua_State* L, int i) { return qv::core::luaCheckedFloat(L, i); }
// Indices wrap as C++ conversions do (-1 is out of range, not 0).
lua_Integer integer(lua_State* L, int i) { return qv::core::luaClampedInteger<lua_Integer>(L, i); }
// A single Vector3 argument, used by every non-3f form and by setAutoTracking's direction and
// offset.
Ogre::Vector3 v3(lua_State* L, int i) { return luaToOgreVector3(L, i); }
// Takes three numbers starting at i. A 3f twin's next argument therefore sits three places on:
// after f3(L, 2), the angle is argument 5.
Ogre::Vector3 f3(lua_State* L, int i) { return luaToFiniteReals3(L, i); }
double angle(lua_State* L, int i) { return luaToFiniteReal(L, i); }
// Sub-entity index. The clamped integer narrows to unsigned, so -1 becomes the largest unsigned
// value, which Visual reports as std::out_of_range rather than as sub-entity 0.
unsigned sub(lua_State* L, int i) { return static_cast<unsigned>(integer(L, i)); }
// Pass and texture-unit indices reduce modulo 65536 on this cast. For example, 65537 becomes 1 and
// addresses pass or unit 1.
unsigned short idx16(lua_State* L, int i) { return static_cast<unsigned short>(integer(L, i)); }
// Bank identifiers and material names.
std::string str(lua_State* L, int i) { return qv::core::luaToString(L, i); }

// The setters that move, turn or scale the visual's node.
Ogre::Node* placedNode(lua_State* L) { return self(L).holderNode(); }
// Every binding that moves, turns or scales is registered through this template. It gives
// luaPlacing both the setter and placedNode, so the node in play is the holder node rather than
// always the visual's own node.
template <lua_CFunction Setter> int placing(lua_State* L) { return qv::bindings::luaPlacing<Setter, &placedNode>(L); }

// Setters remove their arguments; getters leave exactly their result.
int none(lua_State* L) {
    // Clearing the stack leaves no arguments behind as results. This runs only after the visual
    // call, so argument 1 was still held during it.
    lua_settop(L, 0);
    return 0;
}
// The value is computed before this runs, since it is an argument, so the visual is still anchored
// by argument 1 while its getter works.
template <class T> int one(lua_State* L, const T& value) {
    lua_settop(L, 0);
    // The type of the pushed value follows T: a Vector3, Quaternion, ColourValue or AxisAlignedBox
    // from the getters here.
    luaPushValue(L, value);
    return 1;
}
// Counts, angles and blend factors all come back as Lua numbers. Unsigned counts convert to double
// without loss.
int number(lua_State* L, double value) {
    lua_settop(L, 0);
    lua_pushnumber(L, value);
    return 1;
}
int boolean(lua_State* L, bool value) {
    lua_settop(L, 0);
    lua_pushboolean(L, value);
    return 1;
}

// World-space box of the visual, as computed by Visual::worldBoundingBox.
int getBoundingBox(lua_State* L) { return one(L, self(L).worldBoundingBox()); }
int animator(lua_State* L) {
    // The pointer is read while argument 1 still holds the visual; only then is the stack cleared.
    Animator* a = self(L).animator();
    lua_settop(L, 0);
    luaPushAnimator(L, a);
    return 1;
}
// Raises the std::runtime_error cases listed in Visual.h. In those cases none is never reached.
int setAnimationBank(lua_State* L) { self(L).setAnimationBank(str(L, 2)); return none(L); }
int addAnimationBank(lua_State* L) { self(L).addAnimationBank(str(L, 2)); return none(L); }
// lua_toboolean counts every value but nil and false as true. So useRevertedSight(0) turns
// reverted sight on, and a missing argument turns it off.
int useRevertedSight(lua_State* L) { self(L).useRevertedSight(lua_toboolean(L, 2)); return none(L); }
int clearAnimationBank(lua_State* L) { self(L).clearAnimationBank(); return none(L); }
// Argument 3 is the cascade flag; when omitted, it reads false.
int setVisible(lua_State* L) { self(L).setVisible(lua_toboolean(L, 2), lua_toboolean(L, 3)); return none(L); }
int isVisible(lua_State* L) { return boolean(L, self(L).isVisible()); }
// The sub-entity index comes first, at 2, then the material name at 3.
int setMaterialByName(lua_State* L) { self(L).setMaterialByName(sub(L, 2), str(L, 3)); return none(L); }
int attachObject(lua_State* L) {
    // self runs before argument 2 is converted, so a visual whose OGRE objects are gone is refused
    // before the object is looked at.
    Visual& visual = self(L);
    visual.attachObject(qv::bindings::luaToObject<Ogre::MovableObject>(L, 2));
    return none(L);
}
int setAutoTracking(lua_State* L) {
    Visual& visual = self(L);
    // nil as argument 3 gives a null target. Any other value must convert to a SceneNode.
    Ogre::SceneNode* target = lua_isnil(L, 3) ? nullptr : qv::bindings::luaToObject<Ogre::SceneNode>(L, 3);
    // Arguments 4 and 5 are the local direction and the offset, each a Vector3.
    visual.setAutoTracking(lua_toboolean(L, 2), target, v3(L, 4), v3(L, 5));
    return none(L);
}
int showBoundingBox(lua_State* L) { self(L).showBoundingBox(lua_toboolean(L, 2)); return none(L); }
int setLightMask(lua_State* L) {
    // The cast keeps the low 32 bits: 2^32 + 2 becomes 2, and -1 sets all 32 bits.
    self(L).setLightMask(static_cast<std::uint32_t>(integer(L, 2)));
    return none(L);
}
int setPosition(lua_State* L) { self(L).setPosition(v3(L, 2)); return none(L); }
int getPosition(lua_State* L) { return one(L, self(L).getPosition()); }
int getTranslation(lua_State* L) { return one(L, self(L).getTranslation()); }
int getTranslationInWorld(lua_State* L) { return one(L, self(L).getTranslationInWorld()); }
int setTranslation(lua_State* L) { self(L).setTranslation(v3(L, 2)); return none(L); }
// The 3f forms read x, y and z from arguments 2, 3 and 4.
int setTranslation3f(lua_State* L) { self(L).setTranslation(f3(L, 2)); return none(L); }
int setTranslationInWorld(lua_State* L) { self(L).setTranslationInWorld(v3(L, 2)); return none(L); }
int setTranslationInWorld3f(lua_State* L) { self(L).setTranslationInWorld(f3(L, 2)); return none(L); }
int translate(lua_State* L) { self(L).translate(v3(L, 2)); return none(L); }
int translate3f(lua_State* L) { self(L).translate(f3(L, 2)); return none(L); }
int translateInWorld(lua_State* L) { self(L).translateInWorld(v3(L, 2)); return none(L); }
int translateInWorld3f(lua_State* L) { self(L).translateInWorld(f3(L, 2)); return none(L); }
int setScale(lua_State* L) { self(L).setScale(v3(L, 2)); return none(L); }
int setScale3f(lua_State* L) { self(L).setScale(f3(L, 2)); return none(L); }
int scale(lua_State* L) { self(L).scale(v3(L, 2)); return none(L); }
int scale3f(lua_State* L) { self(L).scale(f3(L, 2)); return none(L); }
int getScale(lua_State* L) { return one(L, self(L).getScale()); }
int getRotationAxisInWorld(lua_State* L) { return one(L, self(L).getRotationAxisInWorld()); }
// The angle comes back as a plain number; the axis has its own getter above.
int getRotationAngleInWorld(lua_State* L) { return number(L, self(L).getRotationAngleInWorld()); }
int setRotation(lua_State* L) { self(L).setRotation(v3(L, 2), angle(L, 3)); return none(L); }
// The axis fills arguments 2 to 4, so the angle is argument 5. The Vector3 form reads it at 3.
int setRotation3f(lua_State* L) { self(L).setRotation(f3(L, 2), angle(L, 5)); return none(L); }
int setRotationInWorld(lua_State* L) { self(L).setRotationInWorld(v3(L, 2), angle(L, 3)); return none(L); }
int setRotationInWorld3f(lua_State* L) { self(L).setRotationInWorld(f3(L, 2), angle(L, 5)); return none(L); }
// yaw, pitch and roll take only an angle, at argument 2.
int yaw(lua_State* L) { self(L).yaw(angle(L, 2)); return none(L); }
int pitch(lua_State* L) { self(L).pitch(angle(L, 2)); return none(L); }
int roll(lua_State* L) { self(L).roll(angle(L, 2)); return none(L); }
int rotate(lua_State* L) { self(L).rotate(v3(L, 2), angle(L, 3)); return none(L); }
int rotate3f(lua_State* L) { self(L).rotate(f3(L, 2), angle(L, 5)); return none(L); }
int rotateInWorld(lua_State* L) { self(L).rotateInWorld(v3(L, 2), angle(L, 3)); return none(L); }
int rotateInWorld3f(lua_State* L) { self(L).rotateInWorld(f3(L, 2), angle(L, 5)); return none(L); }
int setDirection3f(lua_State* L) { self(L).setDirection(f3(L, 2)); return none(L); }
int setDirectionInWorld3f(lua_State* L) { self(L).setDirectionInWorld(f3(L, 2)); return none(L); }
int setDirection(lua_State* L) { self(L).setDirection(v3(L, 2)); return none(L); }
int setDirectionInWorld(lua_State* L) { self(L).setDirectionInWorld(v3(L, 2)); return none(L); }
// The direction is at 2 and the up vector at 3. This one has no 3f twin.
int setDirectionWithUp(lua_State* L) { self(L).setDirectionWithUp(v3(L, 2), v3(L, 3)); return none(L); }
// Returns the index that restoreTranslationAndRotation takes back. Visuals from
// VisualManager::instantiate have already saved their starting placement once.
int saveTranslationAndRotation(lua_State* L) { return number(L, self(L).saveTranslationAndRotation()); }
int restoreTranslationAndRotation(lua_State* L) {
    // A negative index reads as a huge unsigned one, which restores nothing.
    self(L).restoreTranslationAndRotation(static_cast<unsigned>(integer(L, 2)));
    return none(L);
}
int setUpInWorld(lua_State* L) { self(L).setUpInWorld(v3(L, 2)); return none(L); }
int setUpInWorld3f(lua_State* L) { self(L).setUpInWorld(f3(L, 2)); return none(L); }
int setRightInWorld(lua_State* L) { self(L).setRightInWorld(v3(L, 2)); return none(L); }
int setRightInWorld3f(lua_State* L) { self(L).setRightInWorld(f3(L, 2)); return none(L); }
int getDirection(lua_State* L) { return one(L, self(L).getDirection()); }
int getUp(lua_State* L) { return one(L, self(L).getUp()); }
int getRight(lua_State* L) { return one(L, self(L).getRight()); }
int getOrientation(lua_State* L) { return one(L, self(L).getOrientation()); }
int getOrientationInWorld(lua_State* L) { return one(L, self(L).getOrientationInWorld()); }
// The quaternion is read from argument 2 by the bindings' conversion.
int setOrientation(lua_State* L) { self(L).setOrientation(luaToOgreQuaternion(L, 2)); return none(L); }
int setOrientationInWorld(lua_State* L) { self(L).setOrientationInWorld(luaToOgreQuaternion(L, 2)); return none(L); }
int getNumSubMaterials(lua_State* L) { return number(L, self(L).getNumSubMaterials()); }
int setCastShadows(lua_State* L) { self(L).setCastShadows(lua_toboolean(L, 2)); return none(L); }
// Sub-entity index at 2. An index out of range raises std::out_of_range in Visual.
int getNumPasses(lua_State* L) { return number(L, self(L).getNumPasses(sub(L, 2))); }
int getNumTextureUnitStates(lua_State* L) {
    return number(L, self(L).getNumTextureUnitStates(sub(L, 2), idx16(L, 3)));
}
// Shared by the eight texture scroll and scale bindings: sub-entity at 2, pass at 3, unit at 4, so
// each setter's value is argument 5. For an index past the end, Visual::textureUnit raises
// std::out_of_range, so no bad pointer reaches the calls below.
Ogre::TextureUnitState* unit(lua_State* L) { return self(L).textureUnit(sub(L, 2), idx16(L, 3), idx16(L, 4)); }
int getTextureUScroll(lua_State* L) { return number(L, unit(L)->getTextureUScroll()); }
int getTextureVScroll(lua_State* L) { return number(L, unit(L)->getTextureVScroll()); }
int getTextureUScale(lua_State* L) { return number(L, unit(L)->getTextureUScale()); }
int getTextureVScale(lua_State* L) { return number(L, unit(L)->getTextureVScale()); }
// The explicit Ogre::Real conversion narrows the double when OGRE is built with single-precision
// reals.
int setTextureUScroll(lua_State* L) { unit(L)->setTextureUScroll(Ogre::Real(num(L, 5))); return none(L); }
int setTextureVScroll(lua_State* L) { unit(L)->setTextureVScroll(Ogre::Real(num(L, 5))); return none(L); }
int setTextureUScale(lua_State* L) { unit(L)->setTextureUScale(Ogre::Real(num(L, 5))); return none(L); }
int setTextureVScale(lua_State* L) { unit(L)->setTextureVScale(Ogre::Real(num(L, 5))); return none(L); }
// Same index layout as the texture bindings, with the factor at 5.
int setColourBlendFactor(lua_State* L) {
    self(L).setColourBlendFactor(sub(L, 2), idx16(L, 3), idx16(L, 4), num(L, 5));
    return none(L);
}
int getColourBlendFactor(lua_State* L) {
    return number(L, self(L).getColourBlendFactor(sub(L, 2), idx16(L, 3), idx16(L, 4)));
}
// The 1 and 2 bindings fix the first argument of setColourBlendManual. The red, green and blue
// values come from arguments 5 to 7.
int setColourBlendManual1(lua_State* L) {
    self(L).setColourBlendManual(1, sub(L, 2), idx16(L, 3), idx16(L, 4), num(L, 5), num(L, 6), num(L, 7));
    return none(L);
}
int setColourBlendManual2(lua_State* L) {
    self(L).setColourBlendManual(2, sub(L, 2), idx16(L, 3), idx16(L, 4), num(L, 5), num(L, 6), num(L, 7));
    return none(L);
}
// The ColourValue is pushed by one, the same way as the vector getters.
int getColourBlendManual1(lua_State* L) {
    return one(L, self(L).getColourBlendManual(1, sub(L, 2), idx16(L, 3), idx16(L, 4)));
}
int getColourBlendManual2(lua_State* L) {
    return one(L, self(L).getColourBlendManual(2, sub(L, 2), idx16(L, 3), idx16(L, 4)));
}

// This never calls self, so a visual whose OGRE objects are gone still prints rather than raising
// an error.
int toString(lua_State* L) {
    lua_settop(L, 0);
    lua_pushstring(L, "Visual");
    return 1;
}

}  // namespace vislua

void Visual::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    // The methods are tied to Handle<Visual> values, whose metatable is fetched again after
    // publish.
    auto registrar = qv::core::LuaClassRegistrar::forHandleClass<Visual>(L, "Visual");
    // Placement setters go through placing. Getters and the material, animation and flag methods
    // are registered bare. saveTranslationAndRotation is bare, while its restore counterpart goes
    // through placing.
    registrar.method<&vislua::getBoundingBox>("getBoundingBox")
        .method<&vislua::animator>("animator")
        .method<&vislua::setAnimationBank>("setAnimationBank")
        .method<&vislua::addAnimationBank>("addAnimationBank")
        .method<&vislua::useRevertedSight>("useRevertedSight")
        .method<&vislua::clearAnimationBank>("clearAnimationBank")
        .method<&vislua::setVisible>("setVisible")
        .method<&vislua::isVisible>("isVisible")
        .method<&vislua::setMaterialByName>("setMaterialByName")
        .method<&vislua::attachObject>("attachObject")
        .method<&vislua::setAutoTracking>("setAutoTracking")
        .method<&vislua::showBoundingBox>("showBoundingBox")
        .method<&vislua::setLightMask>("setLightMask")
        .method<&vislua::placing<&vislua::setPosition>>("setPosition")
        .method<&vislua::getPosition>("getPosition")
        .method<&vislua::getTranslation>("getTranslation")
        .method<&vislua::getTranslationInWorld>("getTranslationInWorld")
        .method<&vislua::placing<&vislua::setTranslation>>("setTranslation")
        .method<&vislua::placing<&vislua::setTranslation3f>>("setTranslation3f")
        .method<&vislua::placing<&vislua::setTranslationInWorld>>("setTranslationInWorld")
        .method<&vislua::placing<&vislua::setTranslationInWorld3f>>("setTranslationInWorld3f")
        .method<&vislua::placing<&vislua::translate>>("translate")
        .method<&vislua::placing<&vislua::translate3f>>("translate3f")
        .method<&vislua::placing<&vislua::translateInWorld>>("translateInWorld")
        .method<&vislua::placing<&vislua::translateInWorld3f>>("translateInWorld3f")
        .method<&vislua::placing<&vislua::setScale>>("setScale")
        .method<&vislua::placing<&vislua::setScale3f>>("setScale3f")
        .method<&vislua::placing<&vislua::scale>>("scale")
        .method<&vislua::placing<&vislua::scale3f>>("scale3f")
        .method<&vislua::getScale>("getScale")
        .method<&vislua::getRotationAxisInWorld>("getRotationAxisInWorld")
        .method<&vislua::getRotationAngleInWorld>("getRotationAngleInWorld")
        .method<&vislua::placing<&vislua::setRotation>>("setRotation")
        .method<&vislua::placing<&vislua::setRotation3f>>("setRotation3f")
        .method<&vislua::placing<&vislua::setRotationInWorld>>("setRotationInWorld")
        .method<&vislua::placing<&vislua::setRotationInWorld3f>>("setRotationInWorld3f")
        .method<&vislua::placing<&vislua::yaw>>("yaw")
        .method<&vislua::placing<&vislua::pitch>>("pitch")
        .method<&vislua::placing<&vislua::roll>>("roll")
        .method<&vislua::placing<&vislua::rotate>>("rotate")
        .method<&vislua::placing<&vislua::rotate3f>>("rotate3f")
        .method<&vislua::placing<&vislua::rotateInWorld>>("rotateInWorld")
        .method<&vislua::placing<&vislua::rotateInWorld3f>>("rotateInWorld3f")
        .method<&vislua::placing<&vislua::setDirection3f>>("setDirection3f")
        .method<&vislua::placing<&vislua::setDirectionInWorld3f>>("setDirectionInWorld3f")
        .method<&vislua::placing<&vislua::setDirection>>("setDirection")
        .method<&vislua::placing<&vislua::setDirectionInWorld>>("setDirectionInWorld")
        .method<&vislua::placing<&vislua::setDirectionWithUp>>("setDirectionWithUp")
        .method<&vislua::saveTranslationAndRotation>("saveTranslationAndRotation")
        .method<&vislua::placing<&vislua::restoreTranslationAndRotation>>("restoreTranslationAndRotation")
        .method<&vislua::placing<&vislua::setUpInWorld>>("setUpInWorld")
        .method<&vislua::placing<&vislua::setUpInWorld3f>>("setUpInWorld3f")
        .method<&vislua::placing<&vislua::setRightInWorld>>("setRightInWorld")
        .method<&vislua::placing<&vislua::setRightInWorld3f>>("setRightInWorld3f")
        .method<&vislua::getDirection>("getDirection")
        .method<&vislua::getUp>("getUp")
        .method<&vislua::getRight>("getRight")
        .method<&vislua::getOrientation>("getOrientation")
        .method<&vislua::getOrientationInWorld>("getOrientationInWorld")
        .method<&vislua::placing<&vislua::setOrientation>>("setOrientation")
        .method<&vislua::placing<&vislua::setOrientationInWorld>>("setOrientationInWorld")
        .method<&vislua::getNumSubMaterials>("getNumSubMaterials")
        .method<&vislua::setCastShadows>("setCastShadows")
        .method<&vislua::getNumPasses>("getNumPasses")
        .method<&vislua::getNumTextureUnitStates>("getNumTextureUnitStates")
        .method<&vislua::getTextureUScroll>("getTextureUScroll")
        .method<&vislua::setTextureUScroll>("setTextureUScroll")
        .method<&vislua::getTextureVScroll>("getTextureVScroll")
        .method<&vislua::setTextureVScroll>("setTextureVScroll")
        .method<&vislua::getTextureUScale>("getTextureUScale")
        .method<&vislua::setTextureUScale>("setTextureUScale")
        .method<&vislua::getTextureVScale>("getTextureVScale")
        .method<&vislua::setTextureVScale>("setTextureVScale")
        .method<&vislua::setColourBlendFactor>("setColourBlendFactor")
        .method<&vislua::getColourBlendFactor>("getColourBlendFactor")
        .method<&vislua::setColourBlendManual1>("setColourBlendManual1")
        .method<&vislua::setColourBlendManual2>("setColourBlendManual2")
        .method<&vislua::getColourBlendManual1>("getColourBlendManual1")
        .method<&vislua::getColourBlendManual2>("getColourBlendManual2");
    registrar.publish();
    // Handles of visuals print as "Visual".
    luaL_getmetatable(L, qv::core::luaTypeName<qv::core::Handle<Visual>>());
    // luaGuarded wraps toString in the same way as the other Lua-facing calls here.
    lua_pushcfunction(L, &qv::core::luaGuarded<&vislua::toString>);
    // lua_setfield pops the function and stores it in the metatable at -2.
    lua_setfield(L, -2, "__tostring");
    // Pops the metatable, leaving the main state's stack as it was on entry.
    lua_pop(L, 1);
}

}  // namespace qv::resource
