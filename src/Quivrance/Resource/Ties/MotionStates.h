#pragma once
// Bullet motion states that join a body and an OGRE node: Bullet asks them
// for a kinematic body's transform, or hands them a dynamic body's new
// transform, inside the interactions manager's world step. A node that drives
// a body wakes it through its QvMotionActivator whenever the node moves.

#include <LinearMath/btMotionState.h>
#include <OgreNode.h>
#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <limits>
#include <unordered_set>

class btRigidBody;

namespace Ogre {
class TagPoint;
}

namespace qv::resource {

class AbstractCollisionable;
class Collisional;
class Physical;
class Visual;

// The listener of a node that drives bodies; shared by every motion state
// reading that node and destroyed with the last one.
class QvMotionActivator : public Ogre::Node::Listener {
public:
    // The node's activator, made and installed when the node has no listener;
    // null when the node already has a listener of another kind.
    static QvMotionActivator* acquire(Ogre::Node* node, AbstractCollisionable* collisionable);
    // Removes the collisionable; the last one takes the activator with it.
    void releaseCollisionable(AbstractCollisionable* collisionable);

    void nodeUpdated(const Ogre::Node* node) override;
    // The node may go first (a freed bone tag point): forget it.
    void nodeDestroyed(const Ogre::Node* node) override;

    Ogre::Node* node() const { return mNode; }
    size_t collisionableCount() const { return mCollisionables.size(); }

private:
    explicit QvMotionActivator(Ogre::Node* node) : mNode(node) {}

    Ogre::Node* mNode;
    std::unordered_set<AbstractCollisionable*> mCollisionables;
    // NaN: the first notification always wakes the bodies.
    Ogre::Vector3 mLastPosition = Ogre::Vector3(std::numeric_limits<float>::quiet_NaN());
    Ogre::Quaternion mLastOrientation = Ogre::Quaternion::IDENTITY;
};

// Offsets and the body shared by the four motion states.
class QvMotionStateBase : public btMotionState {
public:
    ~QvMotionStateBase() override;

    Ogre::Vector3 positionOffset = Ogre::Vector3::ZERO;
    Ogre::Quaternion orientationOffset = Ogre::Quaternion::IDENTITY;

    btRigidBody* body() const { return mBody; }

protected:
    QvMotionStateBase(AbstractCollisionable* collisionable);
    // Installs the state on the body, runs getWorldTransform once and, for a
    // node-driven state, joins the node's activator.
    void install(Ogre::Node* drivingNode);
    // body transform = node transform combined with the offsets.
    void placeBody(Ogre::Node* node, btTransform& out) const;
    // node transform = body transform combined with the offsets.
    void placeNode(Ogre::Node* node, const btTransform& transform) const;

    AbstractCollisionable* mCollisionable;
    btRigidBody* mBody;
    QvMotionActivator* mActivator = nullptr;
};

template <class A, class B>
class QvMotionState;

// A collisional placed by a visual's node.
template <>
class QvMotionState<Visual, Collisional> final : public QvMotionStateBase {
public:
    QvMotionState(Visual* visual, Collisional* collisional);
    void getWorldTransform(btTransform& out) const override;
    void setWorldTransform(const btTransform&) override {}

private:
    Visual* mVisual;
};

// A collisional placed by a tag point on a bone of a visual.
template <>
class QvMotionState<Ogre::TagPoint, Collisional> final : public QvMotionStateBase {
public:
    QvMotionState(Visual* visual, Ogre::TagPoint* tag, Collisional* collisional);
    ~QvMotionState() override;
    void getWorldTransform(btTransform& out) const override;
    void setWorldTransform(const btTransform&) override {}

private:
    Visual* mVisual;
    Ogre::TagPoint* mTag;
};

// A visual placed where Bullet keeps a collisional.
template <>
class QvMotionState<Collisional, Visual> final : public QvMotionStateBase {
public:
    QvMotionState(Collisional* collisional, Visual* visual);
    void getWorldTransform(btTransform& out) const override;
    void setWorldTransform(const btTransform&) override {}

private:
    Visual* mVisual;
};

// A visual placed where the simulation moves a physical.
template <>
class QvMotionState<Physical, Visual> final : public QvMotionStateBase {
public:
    QvMotionState(Physical* physical, Visual* visual);
    void getWorldTransform(btTransform&) const override {}
    void setWorldTransform(const btTransform& transform) override;

private:
    Visual* mVisual;
};

}  // namespace qv::resource
