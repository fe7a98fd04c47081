// Lua class tables of OGRE's scene classes: each method forwards to the OGRE
// call of the same name. Arguments are checked (a wrong or stale object is a
// Lua error) and OGRE's exceptions reach scripts as Lua errors.

#include "Quivrance/Bindings/LuaClassTable.h"
#include "Quivrance/Bindings/LuaOgreObjects.h"
#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Bindings/SceneNodeVisibility.h"
#include "OgreChanges/PausableTimer.h"

#include <Ogre.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayElement.h>
#include <Overlay/OgreOverlayManager.h>

#include <sstream>

// Several camera calls the scripts rely on are deprecated in OGRE 1.12 but
// still do what they did.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qv::bindings {
namespace {

Ogre::Node::TransformSpace space(lua_State* L, int index) {
    static const char* const names[] = {"TS_LOCAL", "TS_PARENT", "TS_WORLD", nullptr};
    return Ogre::Node::TransformSpace(luaL_checkoption(L, index, nullptr, names));
}

std::string text(lua_State* L, int index) {
    size_t length = 0;
    const char* s = lua_isstring(L, index) ? lua_tolstring(L, index, &length) : nullptr;
    return s ? std::string(s, length) : std::string();
}

unsigned short index16(lua_State* L, int index) { return static_cast<unsigned short>(lua_tointeger(L, index) & 0xFFFF); }

template <class T> T* self(lua_State* L) { return luaToObject<T>(L, 1); }

void beginClass(lua_State* L, const char* typeName, const char* baseTypeName = nullptr) {
    luaNewClassTable(L, typeName, baseTypeName);
    luaSetFunction(L, "__gc", &luaCollectObjectRef);
}

// ---------------------------------------------------------------- MovableObject

QV_LUA_BINDING(movableGetParentSceneNode) {
    luaPush(L, self<Ogre::MovableObject>(L)->getParentSceneNode());
    return 1;
}
QV_LUA_BINDING(movableGetName) {
    lua_pushstring(L, self<Ogre::MovableObject>(L)->getName().c_str());
    return 1;
}
QV_LUA_BINDING(movableSetDebugDisplayEnabled) {
    self<Ogre::MovableObject>(L)->setDebugDisplayEnabled(lua_toboolean(L, 2));
    return 0;
}

// ---------------------------------------------------------------- Frustum

QV_LUA_BINDING(frustumGetFOVy) {
    luaPushValue(L, self<Ogre::Frustum>(L)->getFOVy());
    return 1;
}
QV_LUA_BINDING(frustumSetFOVy) {
    Ogre::Frustum* f = self<Ogre::Frustum>(L);
    f->setFOVy(luaToOgreRadian(L, 2));
    return 0;
}
QV_LUA_BINDING(frustumSetNearClipDistance) {
    self<Ogre::Frustum>(L)->setNearClipDistance(luaToFiniteReal(L, 2));
    return 0;
}
QV_LUA_BINDING(frustumSetFarClipDistance) {
    self<Ogre::Frustum>(L)->setFarClipDistance(luaToFiniteReal(L, 2));
    return 0;
}
QV_LUA_BINDING(frustumGetAspectRatio) {
    lua_pushnumber(L, self<Ogre::Frustum>(L)->getAspectRatio());
    return 1;
}
QV_LUA_BINDING(frustumSetAspectRatio) {
    self<Ogre::Frustum>(L)->setAspectRatio(luaToFiniteReal(L, 2));
    return 0;
}
QV_LUA_BINDING(frustumSetFocalLength) {
    self<Ogre::Frustum>(L)->setFocalLength(luaToFiniteReal(L, 2));
    return 0;
}
QV_LUA_BINDING(frustumGetFocalLength) {
    lua_pushnumber(L, self<Ogre::Frustum>(L)->getFocalLength());
    return 1;
}

// ---------------------------------------------------------------- Camera

QV_LUA_BINDING(cameraToString) {
    std::ostringstream out;
    out << *self<Ogre::Camera>(L);
    lua_pushstring(L, out.str().c_str());
    return 1;
}
QV_LUA_BINDING(cameraGetPosition) {
    luaPushValue(L, self<Ogre::Camera>(L)->getPosition());
    return 1;
}
QV_LUA_BINDING(cameraGetDirection) {
    luaPushValue(L, self<Ogre::Camera>(L)->getDirection());
    return 1;
}
QV_LUA_BINDING(cameraGetUp) {
    luaPushValue(L, self<Ogre::Camera>(L)->getUp());
    return 1;
}
QV_LUA_BINDING(cameraGetRight) {
    luaPushValue(L, self<Ogre::Camera>(L)->getRight());
    return 1;
}
QV_LUA_BINDING(cameraMove) {
    Ogre::Camera* c = self<Ogre::Camera>(L);
    c->move(luaToOgreVector3(L, 2));
    return 0;
}
QV_LUA_BINDING(cameraSetPosition) {
    Ogre::Camera* c = self<Ogre::Camera>(L);
    c->setPosition(luaToOgreVector3(L, 2));
    return 0;
}
QV_LUA_BINDING(cameraLookAt) {
    Ogre::Camera* c = self<Ogre::Camera>(L);
    c->lookAt(luaToOgreVector3(L, 2));
    return 0;
}
QV_LUA_BINDING(cameraSetAutoTracking) {
    Ogre::Camera* c = self<Ogre::Camera>(L);
    bool enabled = lua_toboolean(L, 2);
    Ogre::SceneNode* target = lua_isnil(L, 3) ? nullptr : luaToObject<Ogre::SceneNode>(L, 3);
    c->setAutoTracking(enabled, target, luaToOgreVector3(L, 4));
    return 0;
}
QV_LUA_BINDING(cameraGetNearClipDistance) {
    lua_pushnumber(L, self<Ogre::Camera>(L)->getNearClipDistance());
    return 1;
}
QV_LUA_BINDING(cameraGetFarClipDistance) {
    lua_pushnumber(L, self<Ogre::Camera>(L)->getFarClipDistance());
    return 1;
}
QV_LUA_BINDING(cameraGetViewport) {
    luaPush(L, self<Ogre::Camera>(L)->getViewport());
    return 1;
}
QV_LUA_BINDING(cameraGetOrientation) {
    luaPushValue(L, self<Ogre::Camera>(L)->getOrientation());
    return 1;
}
QV_LUA_BINDING(cameraSetOrientation) {
    Ogre::Camera* c = self<Ogre::Camera>(L);
    c->setOrientation(luaToOgreQuaternion(L, 2));
    return 0;
}
QV_LUA_BINDING(cameraRoll) {
    Ogre::Camera* c = self<Ogre::Camera>(L);
    c->roll(luaToOgreRadian(L, 2));
    return 0;
}
QV_LUA_BINDING(cameraPitch) {
    Ogre::Camera* c = self<Ogre::Camera>(L);
    c->pitch(luaToOgreRadian(L, 2));
    return 0;
}
QV_LUA_BINDING(cameraYaw) {
    Ogre::Camera* c = self<Ogre::Camera>(L);
    c->yaw(luaToOgreRadian(L, 2));
    return 0;
}
QV_LUA_BINDING(cameraSetAutoAspectRatio) {
    self<Ogre::Camera>(L)->setAutoAspectRatio(lua_toboolean(L, 2));
    return 0;
}
QV_LUA_BINDING(cameraIsVisible) {
    Ogre::Camera* c = self<Ogre::Camera>(L);
    lua_pushboolean(L, c->isVisible(luaToValue<LuaAxisAlignedBox>(L, 2).toOgre()));
    return 1;
}

// ---------------------------------------------------------------- Light, Entity

QV_LUA_BINDING(lightGetSpotlightInnerAngle) {
    luaPushValue(L, self<Ogre::Light>(L)->getSpotlightInnerAngle());
    return 1;
}
QV_LUA_BINDING(lightSetSpotlightInnerAngle) {
    Ogre::Light* l = self<Ogre::Light>(L);
    l->setSpotlightInnerAngle(luaToOgreRadian(L, 2));
    return 0;
}
QV_LUA_BINDING(lightGetDiffuseColour) {
    luaPushValue(L, self<Ogre::Light>(L)->getDiffuseColour());
    return 1;
}
QV_LUA_BINDING(lightSetDiffuseColour) {
    Ogre::Light* l = self<Ogre::Light>(L);
    l->setDiffuseColour(luaToValue<Ogre::ColourValue>(L, 2));
    return 0;
}
QV_LUA_BINDING(entityGetBoundingBox) {
    luaPushValue(L, self<Ogre::Entity>(L)->getBoundingBox());
    return 1;
}

// ---------------------------------------------------------------- Node

QV_LUA_BINDING(nodeTranslate) {
    Ogre::Node* n = self<Ogre::Node>(L);
    n->translate(luaToOgreVector3(L, 2), space(L, 3));
    return 0;
}
QV_LUA_BINDING(nodeScale) {
    self<Ogre::Node>(L)->scale(luaToFiniteReals3(L, 2));
    return 0;
}
QV_LUA_BINDING(nodeRotate) {
    Ogre::Node* n = self<Ogre::Node>(L);
    n->rotate(luaToOgreVector3(L, 2), luaToOgreRadian(L, 3), space(L, 4));
    return 0;
}
QV_LUA_BINDING(nodeGetPosition) {
    luaPushValue(L, self<Ogre::Node>(L)->getPosition());
    return 1;
}
QV_LUA_BINDING(nodeGetDerivedPosition) {
    luaPushValue(L, self<Ogre::Node>(L)->_getDerivedPosition());
    return 1;
}
QV_LUA_BINDING(nodeSetOrientation) {
    self<Ogre::Node>(L)->setOrientation(luaToFiniteReal(L, 2), luaToFiniteReal(L, 3), luaToFiniteReal(L, 4),
                                        luaToFiniteReal(L, 5));
    return 0;
}
QV_LUA_BINDING(nodeGetOrientation) {
    luaPushValue(L, self<Ogre::Node>(L)->getOrientation());
    return 1;
}
QV_LUA_BINDING(nodeGetDerivedOrientation) {
    luaPushValue(L, self<Ogre::Node>(L)->_getDerivedOrientation());
    return 1;
}
QV_LUA_BINDING(nodeRoll) {
    Ogre::Node* n = self<Ogre::Node>(L);
    n->roll(luaToOgreRadian(L, 2), space(L, 3));
    return 0;
}
QV_LUA_BINDING(nodePitch) {
    Ogre::Node* n = self<Ogre::Node>(L);
    n->pitch(luaToOgreRadian(L, 2), space(L, 3));
    return 0;
}
QV_LUA_BINDING(nodeYaw) {
    Ogre::Node* n = self<Ogre::Node>(L);
    Ogre::Radian angle = luaToOgreRadian(L, 2);
    Ogre::Node::TransformSpace ts = space(L, 3);
    // A scene node's yaw honours its fixed yaw axis; Node::yaw is not virtual.
    if (auto* sceneNode = dynamic_cast<Ogre::SceneNode*>(n))
        sceneNode->yaw(angle, ts);
    else
        n->yaw(angle, ts);
    return 0;
}
QV_LUA_BINDING(nodeGetLocalAxes) {
    luaPushValue(L, self<Ogre::Node>(L)->getLocalAxes());
    return 1;
}
QV_LUA_BINDING(nodeSetPosition) {
    Ogre::Node* n = self<Ogre::Node>(L);
    n->setPosition(luaToOgreVector3(L, 2));
    return 0;
}

// ---------------------------------------------------------------- SceneNode

QV_LUA_BINDING(sceneNodeSetVisible) {
    setSceneNodeVisible(self<Ogre::SceneNode>(L), lua_toboolean(L, 2), lua_toboolean(L, 3));
    return 0;
}
QV_LUA_BINDING(sceneNodeAttachObject) {
    Ogre::SceneNode* n = self<Ogre::SceneNode>(L);
    n->attachObject(luaToObject<Ogre::MovableObject>(L, 2));
    return 0;
}
QV_LUA_BINDING(sceneNodeSetAutoTracking) {
    Ogre::SceneNode* n = self<Ogre::SceneNode>(L);
    bool enabled = lua_toboolean(L, 2);
    Ogre::SceneNode* target = lua_isnil(L, 3) ? nullptr : luaToObject<Ogre::SceneNode>(L, 3);
    n->setAutoTracking(enabled, target, luaToOgreVector3(L, 4), luaToOgreVector3(L, 5));
    return 0;
}
QV_LUA_BINDING(sceneNodeShowBoundingBox) {
    self<Ogre::SceneNode>(L)->showBoundingBox(lua_toboolean(L, 2));
    return 0;
}
QV_LUA_BINDING(sceneNodeGetParentSceneNode) {
    luaPush(L, self<Ogre::SceneNode>(L)->getParentSceneNode());
    return 1;
}
QV_LUA_BINDING(sceneNodeSetDirection) {
    Ogre::SceneNode* n = self<Ogre::SceneNode>(L);
    n->setDirection(luaToOgreVector3(L, 2), space(L, 3), luaToOgreVector3(L, 4));
    return 0;
}

// ---------------------------------------------------------------- SceneManager, Root, Timer

QV_LUA_BINDING(sceneManagerCreateCamera) {
    Ogre::SceneManager* m = self<Ogre::SceneManager>(L);
    luaPush(L, m->createCamera(text(L, 2)));
    return 1;
}
QV_LUA_BINDING(sceneManagerGetCamera) {
    Ogre::SceneManager* m = self<Ogre::SceneManager>(L);
    luaPush(L, m->getCamera(text(L, 2)));
    return 1;
}
QV_LUA_BINDING(sceneManagerCreateSceneNode) {
    luaPush(L, self<Ogre::SceneManager>(L)->createSceneNode());
    return 1;
}
QV_LUA_BINDING(sceneManagerGetLight) {
    Ogre::SceneManager* m = self<Ogre::SceneManager>(L);
    luaPush(L, m->getLight(text(L, 2)));
    return 1;
}
QV_LUA_BINDING(rootGetSingletonPtr) {
    luaPush(L, Ogre::Root::getSingletonPtr());
    return 1;
}
QV_LUA_BINDING(rootGetSceneManager) {
    Ogre::Root* r = self<Ogre::Root>(L);
    luaPush(L, r->getSceneManager(text(L, 2)));
    return 1;
}
QV_LUA_BINDING(rootGetTimer) {
    luaPush(L, self<Ogre::Root>(L)->getTimer());
    return 1;
}
// Root's timer stands for the game clock, which OGRE's own timer cannot be:
// it pauses (GameManager.pause, device loss, the debugger).
QV_LUA_BINDING(timerReset) {
    self<Ogre::Timer>(L);
    qv::ogre::gameTimer().reset();
    return 0;
}
QV_LUA_BINDING(timerGetMilliseconds) {
    self<Ogre::Timer>(L);
    lua_pushinteger(L, lua_Integer(qv::ogre::gameTimer().getMilliseconds()));
    return 1;
}

// ---------------------------------------------------------------- Viewport

QV_LUA_BINDING(viewportGetActualLeft) {
    lua_pushinteger(L, self<Ogre::Viewport>(L)->getActualLeft());
    return 1;
}
QV_LUA_BINDING(viewportGetActualTop) {
    lua_pushinteger(L, self<Ogre::Viewport>(L)->getActualTop());
    return 1;
}
QV_LUA_BINDING(viewportGetActualWidth) {
    lua_pushinteger(L, self<Ogre::Viewport>(L)->getActualWidth());
    return 1;
}
QV_LUA_BINDING(viewportGetActualHeight) {
    lua_pushinteger(L, self<Ogre::Viewport>(L)->getActualHeight());
    return 1;
}
QV_LUA_BINDING(viewportSetDimensions) {
    self<Ogre::Viewport>(L)->setDimensions(luaToFiniteReal(L, 2), luaToFiniteReal(L, 3), luaToFiniteReal(L, 4),
                                           luaToFiniteReal(L, 5));
    return 0;
}
QV_LUA_BINDING(viewportGetCamera) {
    luaPush(L, self<Ogre::Viewport>(L)->getCamera());
    return 1;
}

// ---------------------------------------------------------------- OverlayManager

QV_LUA_BINDING(overlayManagerGetSingletonPtr) {
    luaPush(L, Ogre::OverlayManager::getSingletonPtr());
    return 1;
}
QV_LUA_BINDING(overlayManagerGetOverlayElement) {
    Ogre::OverlayManager* m = self<Ogre::OverlayManager>(L);
    luaPush(L, m->getOverlayElement(text(L, 2), lua_toboolean(L, 3)));
    return 1;
}
QV_LUA_BINDING(overlayManagerCreate) {
    Ogre::OverlayManager* m = self<Ogre::OverlayManager>(L);
    luaPush(L, m->create(text(L, 2)));
    return 1;
}
QV_LUA_BINDING(overlayManagerDestroy) {
    Ogre::OverlayManager* m = self<Ogre::OverlayManager>(L);
    m->destroy(text(L, 2));
    return 0;
}
QV_LUA_BINDING(overlayManagerGetByName) {
    Ogre::OverlayManager* m = self<Ogre::OverlayManager>(L);
    luaPush(L, m->getByName(text(L, 2)));
    return 1;
}
QV_LUA_BINDING(overlayManagerCreateOverlayElement) {
    Ogre::OverlayManager* m = self<Ogre::OverlayManager>(L);
    luaPush(L, m->createOverlayElement(text(L, 2), text(L, 3), lua_toboolean(L, 4)));
    return 1;
}
QV_LUA_BINDING(overlayManagerDestroyOverlayElement) {
    Ogre::OverlayManager* m = self<Ogre::OverlayManager>(L);
    m->destroyOverlayElement(text(L, 2), lua_toboolean(L, 3));
    return 0;
}
QV_LUA_BINDING(overlayManagerGetViewportWidth) {
    lua_pushinteger(L, self<Ogre::OverlayManager>(L)->getViewportWidth());
    return 1;
}
QV_LUA_BINDING(overlayManagerGetViewportHeight) {
    lua_pushinteger(L, self<Ogre::OverlayManager>(L)->getViewportHeight());
    return 1;
}

// ---------------------------------------------------------------- Materials

QV_LUA_BINDING(materialGetTechnique) {
    Ogre::Material* m = self<Ogre::Material>(L);
    unsigned short i = index16(L, 2);
    if (i >= m->getNumTechniques()) return luaL_error(L, "technique index %d out of range", int(i));
    luaPush(L, m->getTechnique(i));
    return 1;
}
QV_LUA_BINDING(techniqueGetPass) {
    Ogre::Technique* t = self<Ogre::Technique>(L);
    unsigned short i = index16(L, 2);
    if (i >= t->getNumPasses()) return luaL_error(L, "pass index %d out of range", int(i));
    luaPush(L, t->getPass(i));
    return 1;
}
QV_LUA_BINDING(passSetAmbient) {
    self<Ogre::Pass>(L)->setAmbient(Ogre::Real(lua_tonumber(L, 2)), Ogre::Real(lua_tonumber(L, 3)),
                                    Ogre::Real(lua_tonumber(L, 4)));
    return 0;
}
QV_LUA_BINDING(passSetDiffuse) {
    self<Ogre::Pass>(L)->setDiffuse(Ogre::Real(lua_tonumber(L, 2)), Ogre::Real(lua_tonumber(L, 3)),
                                    Ogre::Real(lua_tonumber(L, 4)), Ogre::Real(lua_tonumber(L, 5)));
    return 0;
}
QV_LUA_BINDING(passGetTextureUnitState) {
    Ogre::Pass* p = self<Ogre::Pass>(L);
    unsigned short i = index16(L, 2);
    if (i >= p->getNumTextureUnitStates()) return luaL_error(L, "texture unit index %d out of range", int(i));
    luaPush(L, p->getTextureUnitState(i));
    return 1;
}
QV_LUA_BINDING(textureUnitSetAlphaOperation) {
    Ogre::TextureUnitState* u = self<Ogre::TextureUnitState>(L);
    u->setAlphaOperation(Ogre::LBX_SOURCE1, Ogre::LBS_MANUAL, Ogre::LBS_CURRENT, Ogre::Real(lua_tonumber(L, 2)),
                         1.0f, 0.0f);
    return 0;
}

// ---------------------------------------------------------------- FrameStats

QV_LUA_BINDING(frameStatsIndex) {
    auto* stats = luaToObject<Ogre::RenderTarget::FrameStats>(L, 1);
    std::string key = text(L, 2);
    if (key == "lastFPS") lua_pushnumber(L, stats->lastFPS);
    else if (key == "avgFPS") lua_pushnumber(L, stats->avgFPS);
    else if (key == "bestFPS") lua_pushnumber(L, stats->bestFPS);
    else if (key == "worstFPS") lua_pushnumber(L, stats->worstFPS);
    else if (key == "triangleCount") lua_pushnumber(L, lua_Number(stats->triangleCount));
    else if (key == "batchCount") lua_pushnumber(L, lua_Number(stats->batchCount));
    else lua_pushnil(L);
    return 1;
}

struct Method {
    const char* name;
    lua_CFunction fn;
};

void addMethods(lua_State* L, std::initializer_list<Method> methods) {
    for (const Method& m : methods) luaSetFunction(L, m.name, m.fn);
}

}  // namespace

void registerOgreSceneClasses(lua_State* L) {
    beginClass(L, "class Ogre::MovableObject");
    addMethods(L, {{"getParentSceneNode", movableGetParentSceneNode},
                   {"getName", movableGetName},
                   {"setDebugDisplayEnabled", movableSetDebugDisplayEnabled}});
    lua_pop(L, 1);

    beginClass(L, "class Ogre::Frustum", "class Ogre::MovableObject");
    addMethods(L, {{"getFOVy", frustumGetFOVy},
                   {"setFOVy", frustumSetFOVy},
                   {"setNearClipDistance", frustumSetNearClipDistance},
                   {"setFarClipDistance", frustumSetFarClipDistance},
                   {"getAspectRatio", frustumGetAspectRatio},
                   {"setAspectRatio", frustumSetAspectRatio},
                   {"setFocalLength", frustumSetFocalLength},
                   {"getFocalLength", frustumGetFocalLength}});
    lua_pop(L, 1);

    beginClass(L, "class Ogre::Camera", "class Ogre::Frustum");
    addMethods(L, {{"__tostring", cameraToString},
                   {"getPosition", cameraGetPosition},
                   {"getDirection", cameraGetDirection},
                   {"getUp", cameraGetUp},
                   {"getRight", cameraGetRight},
                   {"move", cameraMove},
                   {"setPosition", cameraSetPosition},
                   {"lookAt", cameraLookAt},
                   {"setAutoTracking", cameraSetAutoTracking},
                   {"getNearClipDistance", cameraGetNearClipDistance},
                   {"getFarClipDistance", cameraGetFarClipDistance},
                   {"getViewport", cameraGetViewport},
                   {"getOrientation", cameraGetOrientation},
                   {"setOrientation", cameraSetOrientation},
                   {"roll", cameraRoll},
                   {"pitch", cameraPitch},
                   {"yaw", cameraYaw},
                   {"setAutoAspectRatio", cameraSetAutoAspectRatio},
                   {"isVisible", cameraIsVisible}});
    lua_pop(L, 1);

    beginClass(L, "class Ogre::Light", "class Ogre::MovableObject");
    addMethods(L, {{"getSpotlightInnerAngle", lightGetSpotlightInnerAngle},
                   {"setSpotlightInnerAngle", lightSetSpotlightInnerAngle},
                   {"getDiffuseColour", lightGetDiffuseColour},
                   {"setDiffuseColour", lightSetDiffuseColour}});
    lua_pop(L, 1);

    beginClass(L, "class Ogre::Entity", "class Ogre::MovableObject");
    addMethods(L, {{"getBoundingBox", entityGetBoundingBox}});
    lua_pop(L, 1);

    beginClass(L, "class Ogre::Node");
    addMethods(L, {{"translate", nodeTranslate},
                   {"scale", nodeScale},
                   {"rotate", nodeRotate},
                   {"getPosition", nodeGetPosition},
                   {"_getDerivedPosition", nodeGetDerivedPosition},
                   {"setOrientation", nodeSetOrientation},
                   {"getOrientation", nodeGetOrientation},
                   {"_getDerivedOrientation", nodeGetDerivedOrientation},
                   {"roll", nodeRoll},
                   {"pitch", nodePitch},
                   {"yaw", nodeYaw},
                   {"getLocalAxes", nodeGetLocalAxes},
                   {"setPosition", nodeSetPosition}});
    lua_pop(L, 1);

    beginClass(L, "class Ogre::SceneNode", "class Ogre::Node");
    addMethods(L, {{"setVisible", sceneNodeSetVisible},
                   {"attachObject", sceneNodeAttachObject},
                   {"setAutoTracking", sceneNodeSetAutoTracking},
                   {"showBoundingBox", sceneNodeShowBoundingBox},
                   {"getParentSceneNode", sceneNodeGetParentSceneNode},
                   {"setDirection", sceneNodeSetDirection}});
    lua_pop(L, 1);

    beginClass(L, "class Ogre::SceneManager");
    addMethods(L, {{"createCamera", sceneManagerCreateCamera},
                   {"getCamera", sceneManagerGetCamera},
                   {"createSceneNode", sceneManagerCreateSceneNode},
                   {"getLight", sceneManagerGetLight}});
    lua_setglobal(L, "SceneManager");

    beginClass(L, "class Ogre::Root");
    addMethods(L, {{"getSingletonPtr", rootGetSingletonPtr},
                   {"getSceneManager", rootGetSceneManager},
                   {"getTimer", rootGetTimer}});
    lua_setglobal(L, "Root");

    beginClass(L, "class Ogre::Timer");
    addMethods(L, {{"reset", timerReset}, {"getMilliseconds", timerGetMilliseconds}});
    lua_pop(L, 1);

    beginClass(L, "class Ogre::Viewport");
    addMethods(L, {{"getActualLeft", viewportGetActualLeft},
                   {"getActualTop", viewportGetActualTop},
                   {"getActualWidth", viewportGetActualWidth},
                   {"getActualHeight", viewportGetActualHeight},
                   {"setDimensions", viewportSetDimensions},
                   {"getCamera", viewportGetCamera}});
    lua_pop(L, 1);

    beginClass(L, "class Ogre::OverlayManager");
    addMethods(L, {{"getSingletonPtr", overlayManagerGetSingletonPtr},
                   {"getOverlayElement", overlayManagerGetOverlayElement},
                   {"create", overlayManagerCreate},
                   {"destroy", overlayManagerDestroy},
                   {"getByName", overlayManagerGetByName},
                   {"createOverlayElement", overlayManagerCreateOverlayElement},
                   {"destroyOverlayElement", overlayManagerDestroyOverlayElement},
                   {"getViewportWidth", overlayManagerGetViewportWidth},
                   {"getViewportHeight", overlayManagerGetViewportHeight}});
    lua_setglobal(L, "OverlayManager");

    beginClass(L, "class Ogre::Material");
    addMethods(L, {{"getTechnique", materialGetTechnique}});
    lua_pop(L, 1);
    beginClass(L, "class Ogre::Technique");
    addMethods(L, {{"getPass", techniqueGetPass}});
    lua_pop(L, 1);
    beginClass(L, "class Ogre::Pass");
    addMethods(L, {{"setAmbient", passSetAmbient},
                   {"setDiffuse", passSetDiffuse},
                   {"getTextureUnitState", passGetTextureUnitState}});
    lua_pop(L, 1);
    beginClass(L, "class Ogre::TextureUnitState");
    addMethods(L, {{"setAlphaOperation", textureUnitSetAlphaOperation}});
    lua_pop(L, 1);

    beginClass(L, "struct Ogre::RenderTarget::FrameStats");
    luaSetFunction(L, "__index", frameStatsIndex);
    lua_setglobal(L, "RenderWindowFrameStats");
}

}  // namespace qv::bindings
