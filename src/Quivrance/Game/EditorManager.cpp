/*
 * Implements the editor link (IDEManager). It exchanges text over the message manager's CONSOLE
 * and IDENTIFIERS channels and builds editor-only objects in OGRE's "default" scene manager. It
 * also picks entities by screen ray or by name, swaps a free tool camera into the game window's
 * first viewport, and lists or unloads linked resources by type. The cursor, tool camera, gizmos
 * and last ray hits live in one function-local EditorSceneState that every IDEManager shares.
 * pickAt fills the hit list, which pick, getRevolveAroundPoint and lastHits then read; release
 * empties that list and drops the gizmos but keeps the scene objects.
 */
#include "Quivrance/Game/EditorManager.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreManualObject.h>
#include <OgreRenderTarget.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreViewport.h>

#include "Quivrance/Core/EditorLinkManager.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Game/Gizmo.h"
#include "Quivrance/Resource/Resource.h"
#include "Quivrance/Resource/Visual/UserObject.h"
#include "Quivrance/Resource/Visual/Visual.h"

#include <stdexcept>

namespace qv::game {

namespace {

// Names under which the editor objects and materials are made in the scene. pickAt finds the tool
// camera by kToolCamera, the same name enableToolCamera creates it under.
const char* const kCursor = "__ideManager__cursor";
const char* const kCursorMaterial = "__ideManager__cursorMaterial";
const char* const kToolCamera = "__ideManager__toolCam";
const char* const kToolAxis = "__ideManager__toolAxis";
const char* const kToolAxisMaterial = "__ideManager__toolAxisMaterial";
// The render target name gameWindow asks OGRE's root for.
const char* const kGameWindow = "Quivrance/Game";

// Made on first use and kept, with the scene objects, until the process ends.
struct EditorSceneState {
    // Null until getCursor first builds the cursor.
    Ogre::ManualObject* cursor = nullptr;
    // Made on the first enableToolCamera(true) and not destroyed in this code.
    Ogre::Camera* toolCamera = nullptr;
    // Whether the tool camera drives the viewport. enableToolCamera returns early when asked for
    // the state it already has.
    bool toolCameraOn = false;
    Ogre::Camera* gameCamera = nullptr;  // the viewport's camera before the tool camera took over
    // Filled by pickAt, and cleared on each pick and by release.
    std::vector<EditorHit> hits;
    // getGizmo makes both gizmos together whenever the rotation gizmo is missing, and release
    // drops both.
    core::Handle<AbstractGizmo> rotationGizmo;
    core::Handle<AbstractGizmo> translationGizmo;
};

// A function-local static: built on the first call and shared by all IDEManager objects.
EditorSceneState& state() {
    static EditorSceneState instance;
    return instance;
}

// The resource types in the order the editor lists them.
const char* const kListedTypes[] = {
    "Visual", "Package", "Decor", "RTC", "Spline", "Collisional", "Physical", "FMovieOverlay",
    "ParticleEmitter", "Sound", "Struct", "Declaration", "AnimationBank", "MusicPlayList", "Dialog", "Video",
};

// The order of unloading: structs before their declarations, then the rest.
const char* const kUnloadedTypes[] = {
    "Struct", "Declaration", "Visual", "Package", "Decor", "RTC", "Spline", "Collisional", "Physical",
    "FMovieOverlay", "AnimationBank", "ParticleEmitter", "MusicPlayList", "Sound", "Dialog", "Video",
};

// Null when OGRE has no root yet; getWidth and getHeight then report 0.
Ogre::RenderTarget* gameWindow() {
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    return root ? root->getRenderTarget(kGameWindow) : nullptr;
}

// Only the first viewport is used. Returns null when the window is missing or has no viewport.
Ogre::Viewport* gameViewport() {
    Ogre::RenderTarget* window = gameWindow();
    return window && window->getNumViewports() > 0 ? window->getViewport(0) : nullptr;
}

// The world-axis indicator: per axis a fan of a bar and a tab, in the axis's colour.
Ogre::ManualObject* makeToolAxis(Ogre::SceneManager* scene) {
    // CULL_NONE lets each fan show from both sides as the camera turns.
    ensureOverlayMaterial(kToolAxisMaterial, Ogre::CULL_NONE);
    Ogre::ManualObject* axis = scene->createManualObject(kToolAxis);
    axis->setUseIdentityProjection(true);
    struct Bar {
        Ogre::Vector3 a, b, c;
        Ogre::ColourValue colour;
    };
    const Bar bars[] = {
        {Ogre::Vector3::UNIT_X, Ogre::Vector3::UNIT_Y, Ogre::Vector3::UNIT_Z, Ogre::ColourValue::Red},
        {Ogre::Vector3::UNIT_Y, Ogre::Vector3::UNIT_Z, Ogre::Vector3::UNIT_X, Ogre::ColourValue::Green},
        {Ogre::Vector3::UNIT_Z, Ogre::Vector3::UNIT_X, Ogre::Vector3::UNIT_Y, Ogre::ColourValue::Blue},
    };
    // s sets the size of each bar: 0.1 along its axis and 0.02 across. For the X bar the fan
    // points are (0,0,0), (0,0.02,0), (0.1,0.02,0), (0.1,0,0), (0.1,0,0.02) and (0,0,0.02).
    const float s = 0.1f;
    for (const Bar& bar : bars) {
        axis->begin(kToolAxisMaterial, Ogre::RenderOperation::OT_TRIANGLE_FAN);
        const Ogre::Vector3 points[] = {Ogre::Vector3::ZERO,       0.2f * s * bar.b,  s * (bar.a + 0.2f * bar.b),
                                        s * bar.a,                 s * (bar.a + 0.2f * bar.c), 0.2f * s * bar.c};
        for (const Ogre::Vector3& point : points) {
            axis->position(point);
            axis->colour(bar.colour);
        }
        axis->end();
    }
    // The bounding box is set by hand, as it is for the cursor, since these vertices are drawn
    // with identity projection.
    axis->setBoundingBox(Ogre::AxisAlignedBox(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f));
    axis->setRenderQueueGroup(101);
    return axis;
}

}  // namespace

// True only for objects whose engine user object carries the Visual type id and a non-null object.
// pick and pickByName use it to turn away editor objects and other entities.
bool belongsToVisual(const Ogre::MovableObject* object) {
    const resource::EngineUserObject* user = resource::engineUserObject(object);
    return user && user->typeId == resource::Visual::kTypeId && user->object;
}

// CONSOLE is opened in both directions, and IDENTIFIERS as outgoing only.
IDEManager::IDEManager() {
    core::MessageManager* link = core::Manager<core::MessageManager>::getInstance();
    consoleIn = link->incomingChannel("CONSOLE");
    consoleOut = link->outgoingChannel("CONSOLE");
    identifiersOut = link->outgoingChannel("IDENTIFIERS");
    // OGRE's own exception names a missing scene manager; a missing root would crash instead.
    if (!Ogre::Root::getSingletonPtr()) throw std::runtime_error("IDEManager: OGRE is not started");
    scene = Ogre::Root::getSingleton().getSceneManager("default");
}

void IDEManager::sendMessage(const std::string& text) { consoleOut->push(text); }

// Always returns true. The cursor, the tool camera and their scene nodes stay in the shared state
// for later use.
bool IDEManager::release() {
    EditorSceneState& s = state();
    s.rotationGizmo.release();
    s.translationGizmo.release();
    s.hits.clear();
    return true;
}

// Any kind other than Rotation gets the translation gizmo.
core::Handle<AbstractGizmo> IDEManager::getGizmo(GizmoKind kind) {
    EditorSceneState& s = state();
    if (!s.rotationGizmo) {
        s.rotationGizmo = core::Handle<AbstractGizmo>(new RotationGizmo());
        s.translationGizmo = core::Handle<AbstractGizmo>(new TranslationGizmo());
    }
    return kind == GizmoKind::Rotation ? s.rotationGizmo : s.translationGizmo;
}

// Built once per process; later calls return the stored object, so kCursor and kCursorMaterial are
// created only once.
Ogre::ManualObject* IDEManager::getCursor() {
    EditorSceneState& s = state();
    if (s.cursor) return s.cursor;
    ensureOverlayMaterial(kCursorMaterial);
    Ogre::ManualObject* cursor = scene->createManualObject(kCursor);
    // Screen space: the arrow's tip is the pointer position the script sets.
    cursor->setUseIdentityProjection(true);
    cursor->setUseIdentityView(true);
    cursor->setCastShadows(false);
    // A four-vertex fan shaded in reds. Its tip is at (0,0), and it reaches down to (0.05,-0.1)
    // and right to (0.1,-0.05) in screen units.
    cursor->begin(kCursorMaterial, Ogre::RenderOperation::OT_TRIANGLE_FAN);
    cursor->position(0, 0, 0);
    cursor->colour(1, 0, 0, 1);
    cursor->position(0.05f, -0.1f, 0);
    cursor->colour(0.5f, 0, 0, 1);
    cursor->position(0.05f, -0.05f, 0);
    cursor->colour(0.8f, 0, 0, 1);
    cursor->position(0.1f, -0.05f, 0);
    cursor->colour(0.5f, 0, 0, 1);
    cursor->end();
    cursor->setBoundingBox(Ogre::AxisAlignedBox(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f));
    cursor->setRenderQueueGroup(101);
    // Attached to a new child of the root scene node so that it is rendered.
    scene->getRootSceneNode()->createChildSceneNode()->attachObject(cursor);
    s.cursor = cursor;
    return cursor;
}

// Requires the tool camera. Without it, the hit list stays empty and false is returned.
bool IDEManager::pickAt(float x, float y) {
    EditorSceneState& s = state();
    s.hits.clear();
    if (!scene->hasCamera(kToolCamera)) return false;
    s.hits = castEditorRay(scene, scene->getCamera(kToolCamera), x, y);
    return true;
}

// Null when nothing was hit or when the first hit is not a Visual's entity, so a non-visual hit in
// front hides any visual behind it.
Ogre::Entity* IDEManager::pick(float x, float y) {
    if (!pickAt(x, y) || state().hits.empty()) return nullptr;
    Ogre::Entity* nearest = state().hits.front().entity;
    return belongsToVisual(nearest) ? nearest : nullptr;
}

// The first hit's point, converted from doubles to OGRE reals. ZERO when nothing is hit or there
// is no tool camera.
Ogre::Vector3 IDEManager::getRevolveAroundPoint(float x, float y) {
    if (!pickAt(x, y) || state().hits.empty()) return Ogre::Vector3::ZERO;
    const double* point = state().hits.front().point;
    return Ogre::Vector3(Ogre::Real(point[0]), Ogre::Real(point[1]), Ogre::Real(point[2]));
}

Ogre::Entity* IDEManager::pickByName(const std::string& name) {
    if (!scene->hasEntity(name)) return nullptr;
    Ogre::Entity* entity = scene->getEntity(name);
    return belongsToVisual(entity) ? entity : nullptr;
}

// pickByName has already checked the Visual type tag, which is what the static_cast below relies
// on. The position is set only when the visual has a node; the rotation is applied either way.
void IDEManager::setVisualTransformationByName(const std::string& name, const Ogre::Vector3& position,
                                               const Ogre::Vector3& axis, double angle) {
    Ogre::Entity* entity = pickByName(name);
    if (!entity) return;
    auto* visual = static_cast<resource::Visual*>(resource::engineUserObject(entity)->object);
    if (visual->node()) visual->node()->setPosition(position);
    visual->setRotationInWorld(axis, angle);
}

unsigned IDEManager::getWidth() const {
    Ogre::RenderTarget* window = gameWindow();
    return window ? window->getWidth() : 0;
}

unsigned IDEManager::getHeight() const {
    Ogre::RenderTarget* window = gameWindow();
    return window ? window->getHeight() : 0;
}

// Switching on records the viewport's current camera and gives the viewport to the tool camera.
// The first time only, the tool camera copies that camera's position, orientation and aspect
// ratio. Switching off gives the viewport back and hides the tool camera's node tree, indicator
// included.
Ogre::Camera* IDEManager::enableToolCamera(bool on) {
    EditorSceneState& s = state();
    if (on == s.toolCameraOn) return on ? s.toolCamera : nullptr;
    s.toolCameraOn = on;
    Ogre::Viewport* viewport = gameViewport();
    if (!on) {
        if (viewport && s.gameCamera) viewport->setCamera(s.gameCamera);
        if (s.toolCamera) s.toolCamera->getParentSceneNode()->setVisible(false, true);
        return nullptr;
    }
    Ogre::Camera* current = viewport ? viewport->getCamera() : nullptr;
    if (!s.toolCamera) {
        s.toolCamera = scene->createCamera(kToolCamera);
        Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
        node->attachObject(s.toolCamera);
        Ogre::SceneNode* axisNode = node->createChildSceneNode(Ogre::Vector3(-0.8f, -0.8f, 0));
        // The indicator shows the world's axes as the camera turns.
        axisNode->setInheritOrientation(false);
        axisNode->attachObject(makeToolAxis(scene));
        if (current) {
            node->setPosition(current->getDerivedPosition());
            node->setOrientation(current->getDerivedOrientation());
            s.toolCamera->setAspectRatio(current->getAspectRatio());
        }
    }
    // Recorded on each switch-on, so switching off restores whichever camera held the viewport
    // just before.
    s.gameCamera = current;
    if (viewport) viewport->setCamera(s.toolCamera);
    s.toolCamera->getParentSceneNode()->setVisible(true, true);
    return s.toolCamera;
}

// Joins all listed identifiers with ';' in kListedTypes order, with no trailing separator. For
// example, visuals a and b plus sound s give "a;b;s".
std::string IDEManager::linkedIdentifiersText() {
    std::string text;
    bool first = true;
    for (const char* typeName : kListedTypes) {
        const resource::ResourceType* type = resource::Resource::findType(typeName);
        // A type whose manager is not part of this build lists nothing.
        if (!type || !type->linkedIdentifiers) continue;
        for (const std::string& identifier : type->linkedIdentifiers()) {
            if (!first) text += ';';
            text += identifier;
            first = false;
        }
    }
    return text;
}

void IDEManager::getLinkedIdentifiers() { identifiersOut->push(linkedIdentifiersText()); }

// Each type's identifiers are copied into a local vector before any of them is unlinked. The pass
// ends with a full Lua garbage-collection cycle on the main state.
void IDEManager::unloadAllResources() {
    for (const char* typeName : kUnloadedTypes) {
        const resource::ResourceType* type = resource::Resource::findType(typeName);
        if (!type || !type->linkedIdentifiers) continue;
        const std::vector<std::string> identifiers = type->linkedIdentifiers();
        // Structs run every on-unlink function before any of them goes.
        if (type->onUnlink && std::string(typeName) == "Struct")
            for (const std::string& identifier : identifiers) type->onUnlink(identifier);
        if (type->unlink)
            for (const std::string& identifier : identifiers) type->unlink(identifier);
    }
    lua_gc(core::Manager<core::LuaManager>::getInstance()->getMainState(), LUA_GCCOLLECT, 0);
}

// A reference into the shared state, so the next pickAt or release changes what it shows.
const std::vector<EditorHit>& IDEManager::lastHits() { return state().hits; }

}  // namespace qv::game
