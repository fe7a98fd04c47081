/*
 * Builds the editor's two handle meshes as OGRE manual objects in the "default" scene manager:
 * straight bars for translation and circular bands for rotation. The AbstractGizmo constructor
 * creates the empty object, each derived constructor adds its strips with an overlay material,
 * then calls finish, which fixes bounds and render queue and wraps the object in its own scene
 * node. attach and detach then move that one node between parents, with mParent recording what
 * attach was given. Overlay materials are cloned from BaseWhiteNoLighting once per name.
 */
#include "Quivrance/Game/Gizmo.h"

#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgreMath.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>

#include <cmath>

namespace qv::game {

namespace {

// Looked up by name on every call; all gizmo objects and nodes are created in this one scene
// manager.
Ogre::SceneManager* defaultScene() { return Ogre::Root::getSingleton().getSceneManager("default"); }

const char* const kTranslationObject = "__translationGizmo";
const char* const kTranslationMaterial = "__translationGizmoMaterial";
const char* const kTranslationNode = "translationGizmo";
const char* const kRotationObject = "__rotationGizmo";
const char* const kRotationMaterial = "__rotationGizmoMaterial";
const char* const kRotationNode = "rotationGizmo";

}  // namespace

namespace {
// Null when the material already existed.
Ogre::Material* makeOverlayMaterial(const std::string& name) {
    auto& materials = Ogre::MaterialManager::getSingleton();
    // Returning null here lets the culling overload leave an existing material's culling
    // untouched.
    if (materials.resourceExists(name)) return nullptr;
    Ogre::MaterialPtr material = materials.getByName("BaseWhiteNoLighting")->clone(name);
    // Drawn over the scene: the editor's marks must never hide behind what they mark.
    material->setDepthCheckEnabled(false);
    return material.get();
}
}  // namespace

void ensureOverlayMaterial(const std::string& name) { makeOverlayMaterial(name); }

void ensureOverlayMaterial(const std::string& name, Ogre::CullingMode culling) {
    // Culling is set only on a material made by this call.
    if (Ogre::Material* material = makeOverlayMaterial(name)) material->setCullingMode(culling);
}

AbstractGizmo::AbstractGizmo(const std::string& objectName) {
    mObject = defaultScene()->createManualObject(objectName);
    mObject->setCastShadows(false);
}

void AbstractGizmo::finish(const std::string& nodeName) {
    // Replaces the vertex-derived box with a fixed cube from -0.5 to 0.5 on every axis.
    mObject->setBoundingBox(Ogre::AxisAlignedBox(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f));
    // OGRE's main group is 50, so group 101 draws after ordinary scene geometry.
    mObject->setRenderQueueGroup(101);
    // The node is created without a parent and stays out of the scene graph until attach.
    mNode = defaultScene()->createSceneNode(nodeName);
    mNode->attachObject(mObject);
}

void AbstractGizmo::attach(Ogre::SceneNode* parent, float size, bool worldAligned) {
    // OGRE refuses to add a node that still has a parent, so the old link is cut first.
    detach();
    parent->addChild(mNode);
    mParent = parent;
    // The geometry spans one unit, so size is the bar length and ring radius in the parent's
    // space.
    mNode->setScale(size, size, size);
    // Only orientation is cut off: position and scale still come from the parent.
    mNode->setInheritOrientation(!worldAligned);
}

void AbstractGizmo::detach() {
    if (!mParent) return;
    // The remembered node may have been destroyed since (OGRE then unhooked
    // ours): only the node's actual parent is safe to touch.
    if (Ogre::Node* parent = mNode->getParent()) parent->removeChild(mNode);
    mParent = nullptr;
}

TranslationGizmo::TranslationGizmo() : AbstractGizmo(kTranslationObject) {
    ensureOverlayMaterial(kTranslationMaterial, Ogre::CULL_NONE);
    struct Bar {
        Ogre::ColourValue colour;
        Ogre::Vector3 along, across;
    };
    // Each bar is a strip along its axis, 0.1 wide along `across`: red X widened along Z, blue Z
    // along Y, green Y along X.
    const Bar bars[] = {
        {Ogre::ColourValue(1, 0, 0, 1), Ogre::Vector3::UNIT_X, Ogre::Vector3(0, 0, 0.1f)},
        {Ogre::ColourValue(0, 0, 1, 1), Ogre::Vector3::UNIT_Z, Ogre::Vector3(0, 0.1f, 0)},
        {Ogre::ColourValue(0, 1, 0, 1), Ogre::Vector3::UNIT_Y, Ogre::Vector3(0.1f, 0, 0)},
    };
    for (const Bar& bar : bars) {
        // The material has culling off, so each bar shows from both sides.
        mObject->begin(kTranslationMaterial, Ogre::RenderOperation::OT_TRIANGLE_STRIP);
        // Accumulated in single precision, so the last pair is at t = 0.9.
        for (float t = 0; t < 1; t += 0.1f) {
            mObject->position(bar.along * t);
            mObject->colour(bar.colour);
            mObject->position(bar.along * t + bar.across);
            mObject->colour(bar.colour);
        }
        mObject->end();
    }
    finish(kTranslationNode);
}

RotationGizmo::RotationGizmo() : AbstractGizmo(kRotationObject) {
    ensureOverlayMaterial(kRotationMaterial, Ogre::CULL_CLOCKWISE);
    // 32 steps per half turn, so one full turn is 64 steps.
    const float step = float(Ogre::Math::PI) / 32;
    const float full = 2 * float(Ogre::Math::PI);
    // point maps an angle to the unit circle in the ring's plane; width offsets the second vertex
    // of each pair, making a band 0.1 high along the ring's axis.
    auto ring = [&](const Ogre::ColourValue& colour, bool downwards, auto point, const Ogre::Vector3& width) {
        mObject->begin(kRotationMaterial, Ogre::RenderOperation::OT_TRIANGLE_STRIP);
        auto emit = [&](float a) {
            mObject->position(point(a));
            mObject->colour(colour);
            mObject->position(point(a) + width);
            mObject->colour(colour);
        };
        // The winding direction of each ring decides which side clockwise culling hides.
        if (downwards)
            for (float a = full; a > 0; a -= step) emit(a);
        else
            for (float a = 0; a < full; a += step) emit(a);
        mObject->end();
    };
    // Blue ring in the XY plane, green in XZ, red in YZ, matching the colours of the translation
    // bars for Z, Y and X.
    ring(Ogre::ColourValue(0, 0, 1, 1), true,
         [](float a) { return Ogre::Vector3(std::cos(a), std::sin(a), 0); }, Ogre::Vector3(0, 0, 0.1f));
    ring(Ogre::ColourValue(0, 1, 0, 1), false,
         [](float a) { return Ogre::Vector3(std::cos(a), 0, std::sin(a)); }, Ogre::Vector3(0, 0.1f, 0));
    ring(Ogre::ColourValue(1, 0, 0, 1), true,
         [](float a) { return Ogre::Vector3(0, std::cos(a), std::sin(a)); }, Ogre::Vector3(0.1f, 0, 0));
    finish(kRotationNode);
}

}  // namespace qv::game
