/*
 * Joins Bullet bodies to OGRE nodes by way of motion states, plus a node listener that wakes the
 * bodies a node drives. Each motion state installs itself on its body when built. The visual-node
 * and bone-tag kinds also join the QvMotionActivator held in their node's single listener slot;
 * that activator is shared by every collisionable on the node and deletes itself when the last one
 * leaves. The two Collisional kinds compute the body's transform from a node plus the offsets, and
 * the two Visual kinds move a visual's holder node to the body. Destruction takes the state off
 * its body and leaves the activator.
 */
#include "Quivrance/Resource/Ties/MotionStates.h"

#include "Quivrance/Resource/Physics/Collisional.h"
#include "Quivrance/Resource/Physics/Physical.h"
#include "Quivrance/Resource/Visual/Visual.h"

#include <btBulletDynamicsCommon.h>
#include <Ogre.h>
#include <OgreTagPoint.h>

namespace qv::resource {

namespace {

btQuaternion toBullet(const Ogre::Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
btVector3 toBullet(const Ogre::Vector3& v) { return btVector3(v.x, v.y, v.z); }
// Ogre::Quaternion's constructor takes w first, while btQuaternion's takes it last; the reordering
// keeps the same rotation in both libraries.
Ogre::Quaternion toOgre(const btQuaternion& q) { return Ogre::Quaternion(q.w(), q.x(), q.y(), q.z()); }
Ogre::Vector3 toOgre(const btVector3& v) { return Ogre::Vector3(v.x(), v.y(), v.z()); }

}  // namespace

// ------------------------------------------------------------ activator

QvMotionActivator* QvMotionActivator::acquire(Ogre::Node* node, AbstractCollisionable* collisionable) {
    Ogre::Node::Listener* listener = node->getListener();
    // A node has one listener slot, so the cast tells this node's own shared activator apart from
    // a listener of another kind.
    auto* activator = dynamic_cast<QvMotionActivator*>(listener);
    if (!activator) {
        // Someone else listens to this node: leave it alone rather than steal it.
        if (listener) return nullptr;
        activator = new QvMotionActivator(node);
        node->setListener(activator);
    }
    // A set, so acquiring twice for one collisionable counts it once, and one release removes it.
    activator->mCollisionables.insert(collisionable);
    return activator;
}

void QvMotionActivator::releaseCollisionable(AbstractCollisionable* collisionable) {
    mCollisionables.erase(collisionable);
    if (!mCollisionables.empty()) return;
    if (mNode && mNode->getListener() == this) mNode->setListener(nullptr);
    // Deletes itself after the last collisionable goes, so no caller may touch the activator after
    // this call returns.
    delete this;
}

void QvMotionActivator::nodeUpdated(const Ogre::Node* node) {
    const Ogre::Vector3 position = node->_getDerivedPosition();
    const Ogre::Quaternion orientation = node->_getDerivedOrientation();
    // Node updates can come with no movement; comparing the derived transform wakes the bodies
    // only on a real change.
    if (position == mLastPosition && orientation == mLastOrientation) return;
    mLastPosition = position;
    mLastOrientation = orientation;
    for (AbstractCollisionable* collisionable : mCollisionables)
        if (btRigidBody* body = collisionable->getBody()) body->activate(true);
}

void QvMotionActivator::nodeDestroyed(const Ogre::Node* node) {
    if (node == mNode) mNode = nullptr;
}

// ------------------------------------------------------------ common part

QvMotionStateBase::QvMotionStateBase(AbstractCollisionable* collisionable)
    : mCollisionable(collisionable), mBody(collisionable->getBody()) {}

QvMotionStateBase::~QvMotionStateBase() {
    // Only taken off the body if the body still holds this state, so a state installed later is
    // not removed.
    if (mBody && mBody->getMotionState() == this) mBody->setMotionState(nullptr);
    if (mActivator) mActivator->releaseCollisionable(mCollisionable);
}

void QvMotionStateBase::install(Ogre::Node* drivingNode) {
    mBody->setMotionState(this);
    // Runs after setMotionState, so the body's transform comes from this kind's getWorldTransform;
    // the Physical kind's version does nothing and keeps the body's own transform.
    getWorldTransform(mBody->getWorldTransform());
    // Rendering and the next step start from the new place, not the old one.
    mBody->setInterpolationWorldTransform(mBody->getWorldTransform());
    if (drivingNode) mActivator = QvMotionActivator::acquire(drivingNode, mCollisionable);
}

void QvMotionStateBase::placeBody(Ogre::Node* node, btTransform& out) const {
    const Ogre::Quaternion rotation = node->_getDerivedOrientation() * orientationOffset;
    // Example: node at the origin turned 90° about Y with positionOffset (1,0,0) puts the body at
    // (0,0,-1) with that turn.
    const Ogre::Vector3 origin = node->_getDerivedPosition() + rotation * positionOffset;
    out.setRotation(toBullet(rotation));
    out.setOrigin(toBullet(origin));
}

void QvMotionStateBase::placeNode(Ogre::Node* node, const btTransform& transform) const {
    const Ogre::Quaternion rotation = toOgre(transform.getRotation()) * orientationOffset;
    node->setPosition(toOgre(transform.getOrigin()) + rotation * positionOffset);
    node->setOrientation(rotation);
}

// ------------------------------------------------------------ the four kinds

QvMotionState<Visual, Collisional>::QvMotionState(Visual* visual, Collisional* collisional)
    : QvMotionStateBase(collisional), mVisual(visual) {
    install(visual->holderNode());
}

void QvMotionState<Visual, Collisional>::getWorldTransform(btTransform& out) const {
    // A cleared scene may have taken the visual's node before the tie was cut.
    if (!mVisual->hasOgreObjects()) return;
    placeBody(mVisual->holderNode(), out);
}

QvMotionState<Ogre::TagPoint, Collisional>::QvMotionState(Visual* visual, Ogre::TagPoint* tag,
                                                          Collisional* collisional)
    : QvMotionStateBase(collisional), mVisual(visual), mTag(tag) {
    install(tag);
}

QvMotionState<Ogre::TagPoint, Collisional>::~QvMotionState() {
    // Leave the tag point's activator before the tag point goes.
    if (mActivator) mActivator->releaseCollisionable(mCollisionable);
    // Cleared so that the base destructor, which runs after this one, does not release the
    // collisionable a second time.
    mActivator = nullptr;
    // The tag point is freed only while the entity and its skeleton still exist; otherwise it went
    // with them.
    if (mVisual->hasOgreObjects() && mVisual->entity()->hasSkeleton())
        mVisual->entity()->getSkeleton()->freeTagPoint(mTag);
}

void QvMotionState<Ogre::TagPoint, Collisional>::getWorldTransform(btTransform& out) const {
    if (!mVisual->hasOgreObjects()) return;
    // Bones move without telling the tag point; make it recompute.
    mTag->needUpdate(false);
    placeBody(mTag, out);
}

QvMotionState<Collisional, Visual>::QvMotionState(Collisional* collisional, Visual* visual)
    : QvMotionStateBase(collisional), mVisual(visual) {
    // The body is the source here, so no node drives it and no activator is joined.
    install(nullptr);
}

void QvMotionState<Collisional, Visual>::getWorldTransform(btTransform&) const {
    // The body stays where it is; the visual is put there.
    if (!mVisual->hasOgreObjects()) return;
    placeNode(mVisual->holderNode(), mBody->getWorldTransform());
}

QvMotionState<Physical, Visual>::QvMotionState(Physical* physical, Visual* visual)
    : QvMotionStateBase(physical), mVisual(visual) {
    install(nullptr);
}

// Bullet hands over the moved body's transform here; once the visual has lost its OGRE objects the
// call is ignored.
void QvMotionState<Physical, Visual>::setWorldTransform(const btTransform& transform) {
    if (!mVisual->hasOgreObjects()) return;
    placeNode(mVisual->holderNode(), transform);
}

}  // namespace qv::resource
