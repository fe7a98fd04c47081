// The Lua class "Camera": methods on a camera handle that move and turn its
// node, set the OGRE camera's projection and offset inside the node, and
// convert between screen and world coordinates.

#include "Quivrance/Bindings/LuaOgreObjects.h"
#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Bindings/NodePlacement.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Resource/Camera/Camera.h"
#include "Quivrance/Resource/Camera/CameraManager.h"
#include "Quivrance/Resource/Visual/Visual.h"

#include <Ogre.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qv::resource {
namespace camlua {

using qv::bindings::luaPushValue;
using qv::bindings::luaToOgreVector3;
using qv::bindings::luaToOgreQuaternion;

// The camera of argument 1; a camera whose OGRE objects are gone (the scene
// was cleared under it) is refused instead of being dereferenced.
Camera& cam(lua_State* L) {
    Camera* camera = qv::core::luaCheckHandle<Camera>(L, 1).get();
    // The Lua value keeps its reference, so the object outlives this call.
    if (!camera->hasOgreObjects()) luaL_error(L, "Camera '%s' used after its OGRE camera was destroyed", camera->name().c_str());
    // luaL_error never returns, so reaching here means OGRE still holds this camera's own camera
    // and node, checked by name and pointer.
    return *camera;
}
// Every call of node or ogre repeats the liveness check of cam, so a method that uses both runs it
// twice.
Ogre::SceneNode* node(lua_State* L) { return cam(L).cameraNode(); }
Ogre::Camera* ogre(lua_State* L) { return cam(L).ogreCamera(); }
// Every number a camera takes is a distance, a coordinate or an angle.
Ogre::Real num(lua_State* L, int i) { return qv::bindings::luaToFiniteReal(L, i); }
// Reads three finite reals from index i onward, which is why the 3f variants take a vector in
// arguments 2 to 4 and any angle in argument 5.
Ogre::Vector3 vec3f(lua_State* L, int i) { return qv::bindings::luaToFiniteReals3(L, i); }

// Builds the rotation of angle radians about the axis direction: axis (0, 2, 0) with angle pi/2
// gives a quarter turn about +Y, because the axis is normalised first. The final normalise keeps
// the quaternion at unit length despite rounding.
Ogre::Quaternion rotation(const Ogre::Vector3& axis, Ogre::Real angle) {
    Ogre::Quaternion q(Ogre::Radian(angle), axis.normalisedCopy());
    q.normalise();
    return q;
}

// The setters that move, turn or scale the camera's node.
Ogre::Node* placedNode(lua_State* L) { return node(L); }
// Every Lua method that moves, turns or scales the node is registered through this wrapper, which
// hands luaPlacing the setter and placedNode as the node to act on.
template <lua_CFunction Setter> int placing(lua_State* L) { return qv::bindings::luaPlacing<Setter, &placedNode>(L); }

// Setters pass 0 and return through here, so Lua receives no values from them; getters pass their
// count and leave the stack as it is.
int done(lua_State* L, int results) {
    // Getters leave exactly their results; setters leave nothing.
    if (results == 0) lua_settop(L, 0);
    return results;
}

#define QV_CAMERA(name) int name(lua_State* L)

// Argument 2 turns tracking on or off, argument 3 is nil or the scene node to follow, 4 is the
// local direction to aim and 5 the offset from the target, in OGRE's parameter order. Unlike the
// other node setters, this one is not registered through placing.
QV_CAMERA(setAutoTracking) {
    Ogre::SceneNode* n = node(L);
    Ogre::SceneNode* target = lua_isnil(L, 3) ? nullptr : qv::bindings::luaToObject<Ogre::SceneNode>(L, 3);
    n->setAutoTracking(lua_toboolean(L, 2), target, luaToOgreVector3(L, 4), luaToOgreVector3(L, 5));
    return done(L, 0);
}
QV_CAMERA(setPosition) { node(L)->setPosition(luaToOgreVector3(L, 2)); return done(L, 0); }
// The target point is in world space, and -Z is given as the forward axis, the direction an OGRE
// camera looks along.
QV_CAMERA(lookAt) {
    node(L)->lookAt(luaToOgreVector3(L, 2), Ogre::Node::TS_WORLD, Ogre::Vector3::NEGATIVE_UNIT_Z);
    return done(L, 0);
}
QV_CAMERA(setNearClipDistance) { ogre(L)->setNearClipDistance(num(L, 2)); return done(L, 0); }
// A negative far distance turns OGRE's frustum box inside out (its assertion
// ends the process); 0 means no far plane.
QV_CAMERA(setFarClipDistance) {
    ogre(L)->setFarClipDistance(qv::core::luaCheckedFloat(L, 2, qv::core::kNonNegativeNumber));
    return done(L, 0);
}
QV_CAMERA(nearClipDistance) { lua_pushnumber(L, ogre(L)->getNearClipDistance()); return 1; }
QV_CAMERA(farClipDistance) { lua_pushnumber(L, ogre(L)->getFarClipDistance()); return 1; }
// Read through the manager, so in its 4:3 mode the value is the reference-aspect field of view
// rather than OGRE's raw angle.
QV_CAMERA(getFOVy) { lua_pushnumber(L, CameraManager::getInstance()->getCameraFOVy(ogre(L))); return 1; }
QV_CAMERA(setFOVy) {
    const Ogre::Real fovy = num(L, 2);
    // OGRE's projection needs a field of view strictly between 0 and pi.
    luaL_argcheck(L, fovy > 0 && fovy < Ogre::Math::PI, 2, "field of view between 0 and pi radians expected");
    // The manager converts the value for the current mode before OGRE stores it, so getFOVy
    // returns the value given here rather than the raw OGRE angle.
    CameraManager::getInstance()->setCameraFOVy(ogre(L), fovy);
    return done(L, 0);
}
QV_CAMERA(getAspectRatio) { lua_pushnumber(L, ogre(L)->getAspectRatio()); return 1; }
QV_CAMERA(getPosition) { luaPushValue(L, node(L)->getPosition()); return 1; }
// Camera::getTranslation undoes the node's orientation on its position, giving the vector that
// setTranslation would move along the node's own axes; with identity orientation it equals the
// position.
QV_CAMERA(getTranslation) { luaPushValue(L, cam(L).getTranslation()); return 1; }
// The derived position includes every parent transform, unlike getPosition, which is relative to
// the parent node.
QV_CAMERA(getTranslationInWorld) { luaPushValue(L, node(L)->_getDerivedPosition()); return 1; }
// Setting a translation first resets the position to zero, then moves along the node's own axes;
// setTranslationInWorld moves along world axes instead.
QV_CAMERA(setTranslation) { cam(L).setTranslation(luaToOgreVector3(L, 2)); return done(L, 0); }
QV_CAMERA(setTranslation3f) { cam(L).setTranslation(vec3f(L, 2)); return done(L, 0); }
QV_CAMERA(setTranslationInWorld) { cam(L).setTranslationInWorld(luaToOgreVector3(L, 2)); return done(L, 0); }
QV_CAMERA(setTranslationInWorld3f) { cam(L).setTranslationInWorld(vec3f(L, 2)); return done(L, 0); }
// translate adds to the current position along the node's own axes; translateInWorld does so along
// world axes.
QV_CAMERA(translate) { node(L)->translate(luaToOgreVector3(L, 2), Ogre::Node::TS_LOCAL); return done(L, 0); }
QV_CAMERA(translate3f) { node(L)->translate(vec3f(L, 2), Ogre::Node::TS_LOCAL); return done(L, 0); }
QV_CAMERA(translateInWorld) { node(L)->translate(luaToOgreVector3(L, 2), Ogre::Node::TS_WORLD); return done(L, 0); }
QV_CAMERA(translateInWorld3f) { node(L)->translate(vec3f(L, 2), Ogre::Node::TS_WORLD); return done(L, 0); }
// setScale replaces the node's scale while scale multiplies it: scale (2, 2, 2) applied twice
// gives four times the original.
QV_CAMERA(setScale) { node(L)->setScale(luaToOgreVector3(L, 2)); return done(L, 0); }
QV_CAMERA(setScale3f) { node(L)->setScale(vec3f(L, 2)); return done(L, 0); }
QV_CAMERA(scale) { node(L)->scale(luaToOgreVector3(L, 2)); return done(L, 0); }
QV_CAMERA(scale3f) { node(L)->scale(vec3f(L, 2)); return done(L, 0); }
// Offset values belong to the OGRE camera inside its node, so they add to the node's placement
// rather than replacing it.
QV_CAMERA(getOffsetTranslation) { luaPushValue(L, ogre(L)->getPosition()); return 1; }
// Axis and angle come from one conversion of the offset orientation; getOffsetRotationAngle
// repeats the conversion to return the angle.
QV_CAMERA(getOffsetRotationAxis) {
    Ogre::Radian angle;
    Ogre::Vector3 axis;
    ogre(L)->getOrientation().ToAngleAxis(angle, axis);
    luaPushValue(L, axis);
    return 1;
}
QV_CAMERA(getOffsetRotationAngle) {
    Ogre::Radian angle;
    Ogre::Vector3 axis;
    ogre(L)->getOrientation().ToAngleAxis(angle, axis);
    lua_pushnumber(L, angle.valueRadians());
    return 1;
}
QV_CAMERA(setOffsetTranslation) { ogre(L)->setPosition(qv::bindings::luaToOgrePosition(L, 2)); return done(L, 0); }
QV_CAMERA(setOffsetTranslation3f) { ogre(L)->setPosition(qv::bindings::luaToPosition3(L, 2)); return done(L, 0); }
// Replaces the offset orientation with the rotation of argument 3 radians about the vector in
// argument 2; the 3f form reads its angle from argument 5.
QV_CAMERA(setOffsetRotation) {
    ogre(L)->setOrientation(rotation(luaToOgreVector3(L, 2), num(L, 3)));
    return done(L, 0);
}
QV_CAMERA(setOffsetRotation3f) { ogre(L)->setOrientation(rotation(vec3f(L, 2), num(L, 5))); return done(L, 0); }
// The derived orientation includes parent rotations, so this axis is in world space, whereas
// setRotationInWorld sets the node's orientation relative to its parent.
QV_CAMERA(getRotationAxisInWorld) {
    Ogre::Radian angle;
    Ogre::Vector3 axis;
    node(L)->_getDerivedOrientation().ToAngleAxis(angle, axis);
    luaPushValue(L, axis);
    return 1;
}
QV_CAMERA(getRotationAngleInWorld) {
    Ogre::Radian angle;
    Ogre::Vector3 axis;
    node(L)->_getDerivedOrientation().ToAngleAxis(angle, axis);
    lua_pushnumber(L, angle.valueRadians());
    return 1;
}
// Replaces the node's orientation instead of composing with it, unlike rotate and rotateInWorld.
QV_CAMERA(setRotationInWorld) {
    node(L)->setOrientation(rotation(luaToOgreVector3(L, 2), num(L, 3)));
    return done(L, 0);
}
QV_CAMERA(setRotationInWorld3f) { node(L)->setOrientation(rotation(vec3f(L, 2), num(L, 5))); return done(L, 0); }
// The node's axes applied to the camera's own direction combine the node rotation with the offset
// rotation; getUp and getRight do the same for their axes.
QV_CAMERA(getDirection) { luaPushValue(L, node(L)->getLocalAxes() * ogre(L)->getDirection()); return 1; }
QV_CAMERA(getUp) { luaPushValue(L, node(L)->getLocalAxes() * ogre(L)->getUp()); return 1; }
QV_CAMERA(getRight) { luaPushValue(L, node(L)->getLocalAxes() * ogre(L)->getRight()); return 1; }
// Yaw turns about the world's up axis, so the view stays level after pitching, while pitch and
// roll turn about the node's own axes.
QV_CAMERA(yaw) { node(L)->yaw(Ogre::Radian(num(L, 2)), Ogre::Node::TS_WORLD); return done(L, 0); }
QV_CAMERA(pitch) { node(L)->pitch(Ogre::Radian(num(L, 2)), Ogre::Node::TS_LOCAL); return done(L, 0); }
QV_CAMERA(roll) { node(L)->roll(Ogre::Radian(num(L, 2)), Ogre::Node::TS_LOCAL); return done(L, 0); }
// The axis is normalised before use, so only its direction matters; the InWorld forms take the
// axis in world space instead of the node's.
QV_CAMERA(rotate) {
    node(L)->rotate(luaToOgreVector3(L, 2).normalisedCopy(), Ogre::Radian(num(L, 3)), Ogre::Node::TS_LOCAL);
    return done(L, 0);
}
QV_CAMERA(rotate3f) {
    node(L)->rotate(vec3f(L, 2).normalisedCopy(), Ogre::Radian(num(L, 5)), Ogre::Node::TS_LOCAL);
    return done(L, 0);
}
QV_CAMERA(rotateInWorld) {
    node(L)->rotate(luaToOgreVector3(L, 2).normalisedCopy(), Ogre::Radian(num(L, 3)), Ogre::Node::TS_WORLD);
    return done(L, 0);
}
QV_CAMERA(rotateInWorld3f) {
    node(L)->rotate(vec3f(L, 2).normalisedCopy(), Ogre::Radian(num(L, 5)), Ogre::Node::TS_WORLD);
    return done(L, 0);
}
// getCameraToViewportRay takes screen coordinates from 0 to 1 with the origin at the top left;
// origin and direction come from separate calls that each compute the ray.
QV_CAMERA(screenToWorldOrigin) {
    luaPushValue(L, ogre(L)->getCameraToViewportRay(num(L, 2), num(L, 3)).getOrigin());
    return 1;
}
QV_CAMERA(screenToWorldDirection) {
    luaPushValue(L, ogre(L)->getCameraToViewportRay(num(L, 2), num(L, 3)).getDirection());
    return 1;
}
// Camera::worldToScreen maps the projected point from -1..1 into 0..1 on each axis: a point on the
// view centre gives x = y = 0.5, and depth is mapped the same way into z.
QV_CAMERA(worldToScreen) { luaPushValue(L, cam(L).worldToScreen(luaToOgreVector3(L, 2))); return 1; }
QV_CAMERA(worldToScreen3f) { luaPushValue(L, cam(L).worldToScreen(vec3f(L, 2))); return 1; }
// Argument 2 must be a Visual handle; its world bounding box is tested against the camera frustum,
// and OGRE counts a partly visible box as visible.
QV_CAMERA(isVisible) {
    Ogre::Camera* camera = ogre(L);
    qv::core::Handle<Visual> visual = qv::core::luaCheckHandle<Visual>(L, 2);
    lua_pushboolean(L, camera->isVisible(visual->worldBoundingBox()));
    return 1;
}
// The quaternion is the node's orientation relative to its parent; setOrientation replaces it.
QV_CAMERA(getOrientation) { luaPushValue(L, node(L)->getOrientation()); return 1; }
QV_CAMERA(setOrientation) { node(L)->setOrientation(luaToOgreQuaternion(L, 2)); return done(L, 0); }

}  // namespace camlua

// All node-moving setters are wrapped in placing; clip distances, field of view, offsets and
// auto-tracking call OGRE directly. The two screen-to-world methods are published under
// underscored Lua names.
void Camera::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    auto registrar = qv::core::LuaClassRegistrar::forHandleClass<Camera>(L, "Camera");
    registrar.method<&camlua::setAutoTracking>("setAutoTracking")
        .method<&camlua::placing<&camlua::setPosition>>("setPosition")
        .method<&camlua::placing<&camlua::lookAt>>("lookAt")
        .method<&camlua::setNearClipDistance>("setNearClipDistance")
        .method<&camlua::setFarClipDistance>("setFarClipDistance")
        .method<&camlua::nearClipDistance>("nearClipDistance")
        .method<&camlua::farClipDistance>("farClipDistance")
        .method<&camlua::getFOVy>("getFOVy")
        .method<&camlua::setFOVy>("setFOVy")
        .method<&camlua::getAspectRatio>("getAspectRatio")
        .method<&camlua::getPosition>("getPosition")
        .method<&camlua::getTranslation>("getTranslation")
        .method<&camlua::getTranslationInWorld>("getTranslationInWorld")
        .method<&camlua::placing<&camlua::setTranslation>>("setTranslation")
        .method<&camlua::placing<&camlua::setTranslation3f>>("setTranslation3f")
        .method<&camlua::placing<&camlua::setTranslationInWorld>>("setTranslationInWorld")
        .method<&camlua::placing<&camlua::setTranslationInWorld3f>>("setTranslationInWorld3f")
        .method<&camlua::placing<&camlua::translate>>("translate")
        .method<&camlua::placing<&camlua::translate3f>>("translate3f")
        .method<&camlua::placing<&camlua::translateInWorld>>("translateInWorld")
        .method<&camlua::placing<&camlua::translateInWorld3f>>("translateInWorld3f")
        .method<&camlua::placing<&camlua::setScale>>("setScale")
        .method<&camlua::placing<&camlua::setScale3f>>("setScale3f")
        .method<&camlua::placing<&camlua::scale>>("scale")
        .method<&camlua::placing<&camlua::scale3f>>("scale3f")
        .method<&camlua::getOffsetTranslation>("getOffsetTranslation")
        .method<&camlua::getOffsetRotationAxis>("getOffsetRotationAxis")
        .method<&camlua::getOffsetRotationAngle>("getOffsetRotationAngle")
        .method<&camlua::setOffsetTranslation>("setOffsetTranslation")
        .method<&camlua::setOffsetTranslation3f>("setOffsetTranslation3f")
        .method<&camlua::setOffsetRotation>("setOffsetRotation")
        .method<&camlua::setOffsetRotation3f>("setOffsetRotation3f")
        .method<&camlua::getRotationAxisInWorld>("getRotationAxisInWorld")
        .method<&camlua::getRotationAngleInWorld>("getRotationAngleInWorld")
        .method<&camlua::placing<&camlua::setRotationInWorld>>("setRotationInWorld")
        .method<&camlua::placing<&camlua::setRotationInWorld3f>>("setRotationInWorld3f")
        .method<&camlua::getDirection>("getDirection")
        .method<&camlua::getUp>("getUp")
        .method<&camlua::getRight>("getRight")
        .method<&camlua::placing<&camlua::yaw>>("yaw")
        .method<&camlua::placing<&camlua::pitch>>("pitch")
        .method<&camlua::placing<&camlua::roll>>("roll")
        .method<&camlua::placing<&camlua::rotate>>("rotate")
        .method<&camlua::placing<&camlua::rotate3f>>("rotate3f")
        .method<&camlua::placing<&camlua::rotateInWorld>>("rotateInWorld")
        .method<&camlua::placing<&camlua::rotateInWorld3f>>("rotateInWorld3f")
        .method<&camlua::screenToWorldOrigin>("screenToWorld_Origin")
        .method<&camlua::screenToWorldDirection>("screenToWorld_Direction")
        .method<&camlua::worldToScreen>("worldToScreen")
        .method<&camlua::worldToScreen3f>("worldToScreen3f")
        .method<&camlua::isVisible>("isVisible")
        .method<&camlua::getOrientation>("getOrientation")
        .method<&camlua::placing<&camlua::setOrientation>>("setOrientation");
    registrar.publish();
}

}  // namespace qv::resource

// The files after this one in a unity batch keep the warning.
#pragma GCC diagnostic pop
