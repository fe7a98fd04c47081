// Lua class tables of OGRE's scene classes: each method forwards to the OGRE
// call of the same name. Most are rows of member functions (luaMethod); the
// few that do more than forward are written out below. Arguments are checked
// (a wrong or stale object is a Lua error) and OGRE's exceptions reach
// scripts as Lua errors.

#include "Quivrance/Bindings/LuaOgreObjects.h"
#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Bindings/NodePlacement.h"
#include "Quivrance/Bindings/SceneNodeVisibility.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaMethod.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "OgreChanges/PausableTimer.h"

#include <Ogre.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayElement.h>
#include <Overlay/OgreOverlayManager.h>

#include <sstream>

// Several camera calls the scripts rely on are deprecated in OGRE 1.12 but
// still do what they did.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qv::bindings {
namespace {

using qv::core::luaGuarded;
using qv::core::luaMethod;
using qv::core::LuaRow;
using qv::core::overload;

using Vector3 = Ogre::Vector3;
using Real = Ogre::Real;
using Space = Ogre::Node::TransformSpace;

// Reads an integer and keeps its low 16 bits: 65537 becomes 1 and -1 becomes 65535. The callers
// then compare the result with their element counts.
unsigned short index16(lua_State* L, int index) {
    return static_cast<unsigned short>(qv::core::luaClampedInteger<lua_Integer>(L, index) & 0xFFFF);
}

// The object a method is called on is argument 1, resolved to T by luaToObject.
template <class T> T* self(lua_State* L) { return luaToObject<T>(L, 1); }

// The class table of T, whose values are references to OGRE objects;
// published as a global when shortName is given.
template <class T, class Base = void>
void registerClass(lua_State* L, std::initializer_list<LuaRow> rows, const char* shortName = nullptr) {
    // Registers T under its Lua type name, passes Base's type name as the parent, and installs
    // luaCollectObjectRef for the collection of the reference values.
    qv::core::LuaClassRegistrar registrar(L, qv::core::luaTypeName<T>(), shortName, qv::core::luaTypeName<Base>(),
                                          &luaCollectObjectRef);
    qv::core::addRows(registrar, rows);
    registrar.publish();
}

// ---------------------------------------------------------------- Camera

int cameraToString(lua_State* L) {
    // Builds the __tostring text from OGRE's stream output for Camera.
    std::ostringstream out;
    out << *self<Ogre::Camera>(L);
    lua_pushstring(L, out.str().c_str());
    return 1;
}
int cameraSetAutoTracking(lua_State* L) {
    Ogre::Camera* c = self<Ogre::Camera>(L);
    bool enabled = lua_toboolean(L, 2);
    // A nil third argument means no target node; otherwise argument 3 must resolve to a SceneNode.
    // Argument 4 is read as a vector in both cases.
    Ogre::SceneNode* target = lua_isnil(L, 3) ? nullptr : luaToObject<Ogre::SceneNode>(L, 3);
    c->setAutoTracking(enabled, target, luaToOgreVector3(L, 4));
    return 0;
}
int cameraIsVisible(lua_State* L) {
    Ogre::Camera* c = self<Ogre::Camera>(L);
    // Argument 2 is a LuaAxisAlignedBox value, converted to OGRE's box before the visibility test.
    lua_pushboolean(L, c->isVisible(luaToValue<LuaAxisAlignedBox>(L, 2).toOgre()));
    return 1;
}

// The camera's own place, relative to its node.
int cameraSetPosition(lua_State* L) {
    self<Ogre::Camera>(L)->setPosition(luaToOgrePosition(L, 2));
    return 0;
}
// Moves the camera by an offset read with the same position reader that setPosition uses.
int cameraMove(lua_State* L) {
    self<Ogre::Camera>(L)->move(luaToOgrePosition(L, 2));
    return 0;
}
// OGRE's projection needs a field of view strictly between 0 and pi.
int frustumSetFOVy(lua_State* L) {
    Ogre::Frustum* f = self<Ogre::Frustum>(L);
    const Ogre::Radian fovy = luaToOgreRadian(L, 2);
    // Both ends are excluded: 0 and pi radians raise the argument error, while 1.57 passes.
    luaL_argcheck(L, fovy.valueRadians() > 0 && fovy.valueRadians() < Ogre::Math::PI, 2,
                  "field of view between 0 and pi radians expected");
    f->setFOVy(fovy);
    return 0;
}
// A negative far distance or aspect ratio turns OGRE's frustum box inside
// out (its assertion ends the process); a far distance of 0 means none.
int frustumSetFarClipDistance(lua_State* L) {
    self<Ogre::Frustum>(L)->setFarClipDistance(qv::core::luaCheckedFloat(L, 2, qv::core::kNonNegativeNumber));
    return 0;
}
int frustumSetAspectRatio(lua_State* L) {
    // The aspect ratio must be strictly positive, so 0 is rejected along with negative values.
    self<Ogre::Frustum>(L)->setAspectRatio(qv::core::luaCheckedFloat(L, 2, qv::core::kPositiveNumber));
    return 0;
}

// OGRE turns the shares of the target into whole pixels: a share far
// outside 0 to 1 makes an out-of-range conversion.
int viewportSetDimensions(lua_State* L) {
    Ogre::Viewport* viewport = self<Ogre::Viewport>(L);
    // All four shares are read and bounded before setDimensions is called, so one bad argument
    // raises an error and leaves the viewport unchanged.
    const Real left = qv::core::luaCheckedFloat(L, 2, qv::core::kFraction);
    const Real top = qv::core::luaCheckedFloat(L, 3, qv::core::kFraction);
    const Real width = qv::core::luaCheckedFloat(L, 4, qv::core::kFraction);
    const Real height = qv::core::luaCheckedFloat(L, 5, qv::core::kFraction);
    viewport->setDimensions(left, top, width, height);
    return 0;
}

// ---------------------------------------------------------------- Node, SceneNode

// The setters that move, turn or scale a node run under the placement check.
Ogre::Node* placedNode(lua_State* L) { return self<Ogre::Node>(L); }
// Runs Setter inside luaPlacing with argument 1 as the node: the node's place is captured before
// Setter runs and checked after it, against the argument-2 bounds.
template <lua_CFunction Setter> int placing(lua_State* L) { return luaPlacing<Setter, &placedNode>(L); }

int nodeYaw(lua_State* L) {
    Ogre::Node* n = self<Ogre::Node>(L);
    Ogre::Radian angle = luaToOgreRadian(L, 2);
    // The transform space is read from argument 3 through LuaArg<Space>.
    Space ts = qv::core::LuaArg<Space>::get(L, 3);
    // A scene node's yaw honours its fixed yaw axis; Node::yaw is not virtual.
    if (auto* sceneNode = dynamic_cast<Ogre::SceneNode*>(n))
        sceneNode->yaw(angle, ts);
    else
        n->yaw(angle, ts);
    return 0;
}
int sceneNodeSetVisible(lua_State* L) {
    // Arguments 2 and 3 are read as Lua truth values, so a missing one counts as false; both go
    // straight to setSceneNodeVisible.
    setSceneNodeVisible(self<Ogre::SceneNode>(L), lua_toboolean(L, 2), lua_toboolean(L, 3));
    return 0;
}
int sceneNodeSetAutoTracking(lua_State* L) {
    Ogre::SceneNode* n = self<Ogre::SceneNode>(L);
    bool enabled = lua_toboolean(L, 2);
    Ogre::SceneNode* target = lua_isnil(L, 3) ? nullptr : luaToObject<Ogre::SceneNode>(L, 3);
    // Works like the camera's auto tracking, with a fifth argument. Arguments 4 and 5 are both
    // read as vectors and passed to OGRE in that order, even when tracking is being turned off.
    n->setAutoTracking(enabled, target, luaToOgreVector3(L, 4), luaToOgreVector3(L, 5));
    return 0;
}

// ---------------------------------------------------------------- singletons, Timer

int rootGetSingletonPtr(lua_State* L) {
    // Pushes Root's singleton pointer as a Root reference for scripts.
    luaPush(L, Ogre::Root::getSingletonPtr());
    return 1;
}
int overlayManagerGetSingletonPtr(lua_State* L) {
    luaPush(L, Ogre::OverlayManager::getSingletonPtr());
    return 1;
}
// Root's timer stands for the game clock, which OGRE's own timer cannot be:
// it pauses (GameManager.pause, device loss, the debugger).
int timerReset(lua_State* L) {
    // Calling self checks that argument 1 is a Timer, but that object is not used: the reset goes
    // to gameTimer.
    self<Ogre::Timer>(L);
    qv::ogre::gameTimer().reset();
    return 0;
}
int timerGetMilliseconds(lua_State* L) {
    self<Ogre::Timer>(L);
    // The milliseconds come from gameTimer, not from the Timer passed in, and are pushed as a Lua
    // integer.
    lua_pushinteger(L, lua_Integer(qv::ogre::gameTimer().getMilliseconds()));
    return 1;
}

// ---------------------------------------------------------------- Materials

int materialGetTechnique(lua_State* L) {
    Ogre::Material* m = self<Ogre::Material>(L);
    unsigned short i = index16(L, 2);
    // Technique, pass and texture-unit lookups each compare the 16-bit index with the count. An
    // index at or past the count raises a Lua error that names it.
    if (i >= m->getNumTechniques()) return luaL_error(L, "technique index %d out of range", int(i));
    luaPush(L, m->getTechnique(i));
    return 1;
}
int techniqueGetPass(lua_State* L) {
    Ogre::Technique* t = self<Ogre::Technique>(L);
    unsigned short i = index16(L, 2);
    if (i >= t->getNumPasses()) return luaL_error(L, "pass index %d out of range", int(i));
    luaPush(L, t->getPass(i));
    return 1;
}
int passGetTextureUnitState(lua_State* L) {
    Ogre::Pass* p = self<Ogre::Pass>(L);
    unsigned short i = index16(L, 2);
    if (i >= p->getNumTextureUnitStates()) return luaL_error(L, "texture unit index %d out of range", int(i));
    luaPush(L, p->getTextureUnitState(i));
    return 1;
}
int textureUnitSetAlphaOperation(lua_State* L) {
    Ogre::TextureUnitState* u = self<Ogre::TextureUnitState>(L);
    // The output alpha is source 1, and source 1 is manual, so the script's number becomes this
    // unit's alpha; 0.5 gives half alpha.
    u->setAlphaOperation(Ogre::LBX_SOURCE1, Ogre::LBS_MANUAL, Ogre::LBS_CURRENT, qv::core::luaCheckedFloat(L, 2), 1.0f,
                         0.0f);
    return 0;
}

// ---------------------------------------------------------------- FrameStats

int frameStatsIndex(lua_State* L) {
    auto* stats = luaToObject<Ogre::RenderTarget::FrameStats>(L, 1);
    std::string key = qv::core::luaToString(L, 2);
    // Exposes FrameStats field by field. Each known key returns its number, with the counts
    // converted to lua_Number, and any other key returns nil.
    if (key == "lastFPS") lua_pushnumber(L, stats->lastFPS);
    else if (key == "avgFPS") lua_pushnumber(L, stats->avgFPS);
    else if (key == "bestFPS") lua_pushnumber(L, stats->bestFPS);
    else if (key == "worstFPS") lua_pushnumber(L, stats->worstFPS);
    else if (key == "triangleCount") lua_pushnumber(L, lua_Number(stats->triangleCount));
    else if (key == "batchCount") lua_pushnumber(L, lua_Number(stats->batchCount));
    else lua_pushnil(L);
    return 1;
}

}  // namespace

void registerOgreSceneClasses(lua_State* L) {
    // Bases are registered before the classes that name them: MovableObject, then Frustum and
    // Camera; Light and Entity after MovableObject; Node before SceneNode.
    registerClass<Ogre::MovableObject>(L,
                  {{"getParentSceneNode", luaMethod<&Ogre::MovableObject::getParentSceneNode>},
                   {"getName", luaMethod<&Ogre::MovableObject::getName>},
                   {"setDebugDisplayEnabled", luaMethod<&Ogre::MovableObject::setDebugDisplayEnabled>}});

    // The three Frustum setters whose out-of-range numbers OGRE cannot take go through the checked
    // functions above; the other Frustum rows forward directly.
    registerClass<Ogre::Frustum, Ogre::MovableObject>(L,
                  {{"getFOVy", luaMethod<&Ogre::Frustum::getFOVy>},
                   {"setFOVy", luaGuarded<&frustumSetFOVy>},
                   {"setNearClipDistance", luaMethod<&Ogre::Frustum::setNearClipDistance>},
                   {"setFarClipDistance", luaGuarded<&frustumSetFarClipDistance>},
                   {"getAspectRatio", luaMethod<&Ogre::Frustum::getAspectRatio>},
                   {"setAspectRatio", luaGuarded<&frustumSetAspectRatio>},
                   {"setFocalLength", luaMethod<&Ogre::Frustum::setFocalLength>},
                   {"getFocalLength", luaMethod<&Ogre::Frustum::getFocalLength>}});

    // Camera's move and setPosition use the written-out functions with luaToOgrePosition. lookAt
    // takes the single-Vector3 overload.
    registerClass<Ogre::Camera, Ogre::Frustum>(L,
                  {{"__tostring", luaGuarded<&cameraToString>},
                   {"getPosition", luaMethod<&Ogre::Camera::getPosition>},
                   {"getDirection", luaMethod<&Ogre::Camera::getDirection>},
                   {"getUp", luaMethod<&Ogre::Camera::getUp>},
                   {"getRight", luaMethod<&Ogre::Camera::getRight>},
                   {"move", luaGuarded<&cameraMove>},
                   {"setPosition", luaGuarded<&cameraSetPosition>},
                   {"lookAt", luaMethod<overload<void(const Vector3&)>(&Ogre::Camera::lookAt)>},
                   {"setAutoTracking", luaGuarded<&cameraSetAutoTracking>},
                   {"getNearClipDistance", luaMethod<&Ogre::Camera::getNearClipDistance>},
                   {"getFarClipDistance", luaMethod<&Ogre::Camera::getFarClipDistance>},
                   {"getViewport", luaMethod<&Ogre::Camera::getViewport>},
                   {"getOrientation", luaMethod<&Ogre::Camera::getOrientation>},
                   {"setOrientation", luaMethod<&Ogre::Camera::setOrientation>},
                   {"roll", luaMethod<&Ogre::Camera::roll>},
                   {"pitch", luaMethod<&Ogre::Camera::pitch>},
                   {"yaw", luaMethod<&Ogre::Camera::yaw>},
                   {"setAutoAspectRatio", luaMethod<&Ogre::Camera::setAutoAspectRatio>},
                   {"isVisible", luaGuarded<&cameraIsVisible>}});

    // setDiffuseColour is bound to the ColourValue overload, so scripts pass a colour value rather
    // than three numbers.
    registerClass<Ogre::Light, Ogre::MovableObject>(L,
                  {{"getSpotlightInnerAngle", luaMethod<&Ogre::Light::getSpotlightInnerAngle>},
                   {"setSpotlightInnerAngle", luaMethod<&Ogre::Light::setSpotlightInnerAngle>},
                   {"getDiffuseColour", luaMethod<&Ogre::Light::getDiffuseColour>},
                   {"setDiffuseColour",
                    luaMethod<overload<void(const Ogre::ColourValue&)>(&Ogre::Light::setDiffuseColour)>}});

    registerClass<Ogre::Entity, Ogre::MovableObject>(L,
                  {{"getBoundingBox", luaMethod<&Ogre::Entity::getBoundingBox>}});

    // Each Node row that changes position, orientation or scale is wrapped in placing, and the
    // getters forward directly. yaw wraps the written-out nodeYaw, which also takes luaGuarded
    // around the check.
    registerClass<Ogre::Node>(L,
                  {{"translate", placing<luaMethod<overload<void(const Vector3&, Space)>(&Ogre::Node::translate)>>},
                   {"scale", placing<luaMethod<overload<void(Real, Real, Real)>(&Ogre::Node::scale)>>},
                   {"rotate",
                    placing<luaMethod<overload<void(const Vector3&, const Ogre::Radian&, Space)>(&Ogre::Node::rotate)>>},
                   {"getPosition", luaMethod<&Ogre::Node::getPosition>},
                   {"_getDerivedPosition", luaMethod<&Ogre::Node::_getDerivedPosition>},
                   {"setOrientation", placing<luaMethod<overload<void(Real, Real, Real, Real)>(&Ogre::Node::setOrientation)>>},
                   {"getOrientation", luaMethod<&Ogre::Node::getOrientation>},
                   {"_getDerivedOrientation", luaMethod<&Ogre::Node::_getDerivedOrientation>},
                   {"roll", placing<luaMethod<&Ogre::Node::roll>>},
                   {"pitch", placing<luaMethod<&Ogre::Node::pitch>>},
                   {"yaw", luaGuarded<&placing<&nodeYaw>>},
                   {"getLocalAxes", luaMethod<&Ogre::Node::getLocalAxes>},
                   {"setPosition", placing<luaMethod<overload<void(const Vector3&)>(&Ogre::Node::setPosition)>>}});

    // setDirection turns the node, so it is the one SceneNode row under the placement check.
    registerClass<Ogre::SceneNode, Ogre::Node>(L,
                  {{"setVisible", luaGuarded<&sceneNodeSetVisible>},
                   {"attachObject", luaMethod<&Ogre::SceneNode::attachObject>},
                   {"setAutoTracking", luaGuarded<&sceneNodeSetAutoTracking>},
                   {"showBoundingBox", luaMethod<&Ogre::SceneNode::showBoundingBox>},
                   {"getParentSceneNode", luaMethod<&Ogre::SceneNode::getParentSceneNode>},
                   {"setDirection",
                    placing<luaMethod<overload<void(const Vector3&, Space, const Vector3&)>(&Ogre::SceneNode::setDirection)>>}});

    // Only classes given a short name here, and Root, OverlayManager and RenderWindowFrameStats
    // below, are published as globals.
    registerClass<Ogre::SceneManager>(L,
                  {{"createCamera", luaMethod<&Ogre::SceneManager::createCamera>},
                   {"getCamera", luaMethod<&Ogre::SceneManager::getCamera>},
                   {"createSceneNode", luaMethod<overload<Ogre::SceneNode*()>(&Ogre::SceneManager::createSceneNode)>},
                   {"getLight", luaMethod<&Ogre::SceneManager::getLight>}},
                  "SceneManager");

    // getTimer hands out OGRE's Timer, and the Timer rows below send its calls to the game timer.
    registerClass<Ogre::Root>(L,
                  {{"getSingletonPtr", luaGuarded<&rootGetSingletonPtr>},
                   {"getSceneManager", luaMethod<&Ogre::Root::getSceneManager>},
                   {"getTimer", luaMethod<&Ogre::Root::getTimer>}},
                  "Root");

    registerClass<Ogre::Timer>(L,
                  {{"reset", luaGuarded<&timerReset>}, {"getMilliseconds", luaGuarded<&timerGetMilliseconds>}});

    // Viewport dimensions can only be set through the checked setDimensions; the actual pixel
    // sizes are read back directly.
    registerClass<Ogre::Viewport>(L,
                  {{"getActualLeft", luaMethod<&Ogre::Viewport::getActualLeft>},
                   {"getActualTop", luaMethod<&Ogre::Viewport::getActualTop>},
                   {"getActualWidth", luaMethod<&Ogre::Viewport::getActualWidth>},
                   {"getActualHeight", luaMethod<&Ogre::Viewport::getActualHeight>},
                   {"setDimensions", luaGuarded<&viewportSetDimensions>},
                   {"getCamera", luaMethod<&Ogre::Viewport::getCamera>}});

    // destroy and destroyOverlayElement are bound to their by-name overloads.
    registerClass<Ogre::OverlayManager>(L,
        {{"getSingletonPtr", luaGuarded<&overlayManagerGetSingletonPtr>},
         {"getOverlayElement", luaMethod<&Ogre::OverlayManager::getOverlayElement>},
         {"create", luaMethod<&Ogre::OverlayManager::create>},
         {"destroy", luaMethod<overload<void(const Ogre::String&)>(&Ogre::OverlayManager::destroy)>},
         {"getByName", luaMethod<&Ogre::OverlayManager::getByName>},
         {"createOverlayElement", luaMethod<&Ogre::OverlayManager::createOverlayElement>},
         {"destroyOverlayElement",
          luaMethod<overload<void(const Ogre::String&, bool)>(&Ogre::OverlayManager::destroyOverlayElement)>},
         {"getViewportWidth", luaMethod<&Ogre::OverlayManager::getViewportWidth>},
         {"getViewportHeight", luaMethod<&Ogre::OverlayManager::getViewportHeight>}},
        "OverlayManager");

    // Materials are walked downward: getTechnique, then getPass, then getTextureUnitState, each
    // with its own range check.
    registerClass<Ogre::Material>(L, {{"getTechnique", luaGuarded<&materialGetTechnique>}});
    registerClass<Ogre::Technique>(L, {{"getPass", luaGuarded<&techniqueGetPass>}});
    // setAmbient takes three numbers and setDiffuse four, each chosen by overload.
    registerClass<Ogre::Pass>(L,
                  {{"setAmbient", luaMethod<overload<void(Real, Real, Real)>(&Ogre::Pass::setAmbient)>},
                   {"setDiffuse", luaMethod<overload<void(Real, Real, Real, Real)>(&Ogre::Pass::setDiffuse)>},
                   {"getTextureUnitState", luaGuarded<&passGetTextureUnitState>}});
    registerClass<Ogre::TextureUnitState>(L,
                  {{"setAlphaOperation", luaGuarded<&textureUnitSetAlphaOperation>}});

    // FrameStats has only __index, so every field read goes through frameStatsIndex; the class is
    // published as RenderWindowFrameStats.
    registerClass<Ogre::RenderTarget::FrameStats>(L, {{"__index", luaGuarded<&frameStatsIndex>}},
                  "RenderWindowFrameStats");
}

}  // namespace qv::bindings

// The files after this one in a unity batch keep the warning.
#pragma GCC diagnostic pop
