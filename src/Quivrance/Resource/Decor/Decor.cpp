/*
 * Keeps one decor's OGRE objects and its optional static collision body in step with each other.
 * Construction registers the decor as a frame listener; every frame then advances its node
 * animations and moves the body to follow the node's derived transform, measured from the place
 * `noteBodyOrigin` recorded. `setVisible` attaches or detaches the node from the scene root and
 * switches the lights, joined objects, animations and body together. The destructor undoes each of
 * these, removing the frame listener first.
 */
#include "Quivrance/Resource/Decor/Decor.h"

#include "Quivrance/Loader/DotSceneLoader.h"
#include "Quivrance/Resource/Physics/CollisionMeshBuilder.h"
#include "Quivrance/Resource/Physics/InteractionsManager.h"
#include "Quivrance/Resource/Ties/TieManager.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <Ogre.h>

namespace qv::resource {

namespace {
// Used by the destructor to pick a scene when the decor has no node.
Ogre::SceneManager* defaultScene() { return Ogre::Root::getSingleton().getSceneManager("default"); }
}  // namespace

// Fog is inert in this engine: a scene manager keeps the fog it was created
// with. A decor records the fog it found when it was linked, but showing,
// hiding or destroying it sets none, so fog that anything else set stays.

Decor::Decor() { Ogre::Root::getSingleton().addFrameListener(this); }

// The listener is removed first so that no frame runs on a half-destroyed decor. It is removed
// only while OGRE's root still exists. Ties and the body go before the node they refer to.
Decor::~Decor() {
    if (Ogre::Root::getSingletonPtr()) Ogre::Root::getSingleton().removeFrameListener(this);
    if (TieManager* ties = TieManager::peekInstance()) ties->cutTiesOf(this);
    destroyBody();
    Ogre::SceneManager* scene = mNode ? mNode->getCreator() : defaultScene();
    for (Ogre::AnimationState* state : mAnimationStates) {
        // A copy: destroying the animation deletes the state that holds the name.
        const std::string name = state->getAnimationName();
        // Only animations still present in the scene are destroyed; a name already gone is
        // skipped.
        if (scene->hasAnimation(name)) scene->destroyAnimation(name);
    }
    mAnimationStates.clear();
    for (Ogre::Light* light : mLights) scene->destroyLight(light);
    mLights.clear();
    qv::loader::DotSceneLoader::destroyJoinedObjects(scene, mJoinedObjects);
    mJoinedObjects.clear();
    if (mNode) {
        qv::loader::DotSceneLoader::destroyNodeContents(scene, mNode);
        mNode->detachAllObjects();
        scene->destroySceneNode(mNode);
        mNode = nullptr;
    }
}

// Hiding removes the node from its parent, so a hidden decor and one without a node both read as
// not shown.
bool Decor::isShown() const { return mNode && mNode->getParent(); }

// Without an interactions manager for `worldId`, the body simply stays out of the world.
void Decor::addBodyToWorld() {
    if (!body || isInWorld()) return;
    if (InteractionsManager* interactions = InteractionsManager::ofWorld(worldId)) interactions->addCollisionable(*this);
}

void Decor::removeBodyFromWorld() {
    if (!body || !isInWorld()) return;
    if (InteractionsManager* interactions = InteractionsManager::ofWorld(worldId)) interactions->removeCollisionable(*this);
}

void Decor::destroyBody() {
    if (!body) return;
    if (InteractionsManager* interactions = InteractionsManager::ofWorld(worldId)) {
        // The manager drops the body from its records and from the world before the body is
        // deleted.
        interactions->forgetCollisionable(*this);
        interactions->removeCollisionable(*this);
    }
    auto* shape = static_cast<btBvhTriangleMeshShape*>(body->getCollisionShape());
    delete body;
    // The shape is freed only after the body that points to it has been deleted.
    CollisionMeshBuilder::freeTriangleMeshShape(shape);
    body = nullptr;
    group = nullptr;
}

// `mNode` must be set, since it is dereferenced at once. Showing reattaches the node under the
// scene's root node, not under any earlier parent.
void Decor::setVisible(bool visible) {
    Ogre::SceneManager* scene = mNode->getCreator();
    bool shown = isShown();
    if (shown && visible) {
        scene->setAmbientLight(mAmbientLight);
        return;
    }
    if (!shown && !visible) return;

    if (visible) {
        scene->getRootSceneNode()->addChild(mNode);
        mNode->setVisible(true, true);
        scene->setAmbientLight(mAmbientLight);
        for (Ogre::Light* light : mLights) light->setVisible(true);
        for (const auto& joined : mJoinedObjects)
            if (Ogre::MovableObject* object = joined.inScene(scene)) object->setVisible(true);
        for (Ogre::AnimationState* state : mAnimationStates) {
            state->setWeight(1);
            state->setLoop(true);
            state->setEnabled(true);
            state->setTimePosition(0);
        }
        if (body) {
            addBodyToWorld();
            // Activation keeps a body that was asleep when it was removed from staying inert.
            body->activate(true);
        }
    } else {
        mNode->setVisible(false, true);
        mNode->getParent()->removeChild(mNode);
        for (Ogre::Light* light : mLights) light->setVisible(false);
        for (const auto& joined : mJoinedObjects)
            if (Ogre::MovableObject* object = joined.inScene(scene)) object->setVisible(false);
        for (Ogre::AnimationState* state : mAnimationStates) {
            state->setWeight(0);
            state->setLoop(false);
            state->setEnabled(false);
        }
        removeBodyFromWorld();
    }
}

void Decor::advanceAnimations(float dt) {
    // A long stall, such as a 2 s load, advances the animations by one 1/30 s step instead of
    // jumping ahead.
    if (dt > 0.5f) dt = 1.0f / 30.0f;
    for (Ogre::AnimationState* state : mAnimationStates) {
        // An animation that has ended starts again from 0.
        if (state->hasEnded())
            state->setTimePosition(0);
        else
            state->addTime(dt);
    }
}

bool Decor::frameStarted(const Ogre::FrameEvent& event) {
    advanceAnimations(event.timeSinceLastFrame);
    // The node may also be moved through its scene node or by a tie.
    followNodeWithBody();
    // Returning true lets OGRE keep rendering.
    return true;
}

void Decor::noteBodyOrigin() {
    if (!mNode) return;
    // The followed place is set to the origin, so following sees no change until the node moves.
    mBodyOriginPosition = mFollowedPosition = mNode->_getDerivedPosition();
    mBodyOriginOrientation = mFollowedOrientation = mNode->_getDerivedOrientation();
    mBodyOriginScale = mFollowedScale = mNode->_getDerivedScale();
}

// The body's transform is the node's motion since the body was made: the
// turn from the noted orientation to the current one, about the noted place,
// then the move; a change of scale scales the shape.
void Decor::followNodeWithBody() {
    if (!body || !mNode) return;
    const Ogre::Vector3 position = mNode->_getDerivedPosition();
    const Ogre::Quaternion orientation = mNode->_getDerivedOrientation();
    const Ogre::Vector3 scale = mNode->_getDerivedScale();
    // An unmoved node costs no Bullet update.
    if (position == mFollowedPosition && orientation == mFollowedOrientation && scale == mFollowedScale) return;

    if (scale != mFollowedScale) {
        // Scale is relative to the origin: a node noted at scale 2 and now at 4 scales the shape
        // by 2.
        const Ogre::Vector3 ratio = scale / mBodyOriginScale;
        body->getCollisionShape()->setLocalScaling(btVector3(ratio.x, ratio.y, ratio.z));
    }
    const Ogre::Quaternion turn = orientation * mBodyOriginOrientation.Inverse();
    // Example: origin (5,0,0), node turned 90° about Y in place. The turn maps the origin to
    // (0,0,-5), so the shift is (5,0,5), and a baked vertex at (5,0,0) stays at (5,0,0).
    const Ogre::Vector3 shift = position - turn * mBodyOriginPosition;
    btTransform transform;
    transform.setRotation(btQuaternion(turn.x, turn.y, turn.z, turn.w));
    transform.setOrigin(btVector3(shift.x, shift.y, shift.z));
    body->setWorldTransform(transform);
    // The bounding box is refreshed only while the body is in the world.
    if (isInWorld())
        if (InteractionsManager* interactions = InteractionsManager::ofWorld(worldId))
            interactions->world()->updateSingleAabb(body);
    mFollowedPosition = position;
    mFollowedOrientation = orientation;
    mFollowedScale = scale;
}

}  // namespace qv::resource
