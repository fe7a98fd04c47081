/*
 * Wraps one OGRE particle system and the scene node it hangs from; the manager fills both in and
 * calls compensate each frame. Position and orientation setters act on the node, while emission
 * control loops over every OGRE emitter inside the system. The destructor undoes the wiring in
 * order: ties first, then the manager's list, then the system's user object and the system itself,
 * then the node. ofParticleSystem goes back from an OGRE system to its emitter through the user
 * object that the manager set.
 */
#include "Quivrance/Resource/Particles/ParticleEmitter.h"

#include "Quivrance/Bindings/SceneNodeVisibility.h"
#include "Quivrance/Resource/Particles/ParticleEmitterManager.h"
#include "Quivrance/Resource/Ties/TieManager.h"
#include "Quivrance/Resource/Visual/UserObject.h"

#include <Ogre.h>
#include <OgreTagPoint.h>

#include <cmath>

namespace qv::resource {

ParticleEmitter::ParticleEmitter(const qv::core::Handle<Template>& emitterTemplate) : mTemplate(emitterTemplate) {}

ParticleEmitter::~ParticleEmitter() {
    // No tie may point at this emitter once it starts going away.
    if (TieManager* ties = TieManager::peekInstance()) ties->cutTiesOf(this);
    // Leaving the manager's list stops the frame compensation and the all-emitter calls from
    // visiting this emitter; nothing is done when peekInstance gives no manager.
    if (auto* manager = ParticleEmitterManager::peekInstance()) manager->removeEmitter(this);
    if (mParticleSystem) {
        // The system is detached first. Its user object is then cleared so ofParticleSystem no
        // longer maps it here. Last, it is destroyed through its own creator.
        if (mParticleSystem->isAttached()) mParticleSystem->detachFromParent();
        mParticleSystem->getUserObjectBindings().setUserAny(Ogre::Any());
        mParticleSystem->_getManager()->destroyParticleSystem(mParticleSystem);
        mParticleSystem = nullptr;
    }
    if (mNode) {
        // The node goes after the system has left it.
        mNode->getCreator()->destroySceneNode(mNode);
        mNode = nullptr;
    }
}

ParticleEmitter* ParticleEmitter::ofParticleSystem(const Ogre::ParticleSystem* system) {
    const EngineUserObject* user = system ? engineUserObject(system) : nullptr;
    // A user object of another type gives null. The type id check is what makes the static_cast
    // below sound.
    if (!user || user->typeId != kTypeId) return nullptr;
    return static_cast<ParticleEmitter*>(user->object);
}

void ParticleEmitter::setVisible(bool visible, bool cascade) {
    qv::bindings::setSceneNodeVisible(mNode, visible, cascade);
}

bool ParticleEmitter::isVisible() const { return mParticleSystem->getVisible(); }

void ParticleEmitter::setRotationInWorld(const Ogre::Vector3& axis, float angle) {
    // Resetting first makes the turn absolute: the node ends at angle radians about the normalised
    // axis in world space, whatever its earlier orientation.
    mNode->resetOrientation();
    mNode->rotate(Ogre::Quaternion(Ogre::Radian(angle), axis.normalisedCopy()), Ogre::Node::TS_WORLD);
}

void ParticleEmitter::setPosition(const Ogre::Vector3& position) { mNode->setPosition(position); }
Ogre::Vector3 ParticleEmitter::getPosition() const { return mNode->getPosition(); }
Ogre::Quaternion ParticleEmitter::getOrientation() const { return mNode->getOrientation(); }
void ParticleEmitter::setOrientation(const Ogre::Quaternion& orientation) { mNode->setOrientation(orientation); }

void ParticleEmitter::setDirection(const Ogre::Vector3& direction) {
    Ogre::Vector3 d = direction;
    Ogre::Real squared = d.squaredLength();
    // Only a nonzero vector that is not already unit length is normalised; a zero vector reaches
    // every OGRE emitter as it is.
    if (squared != 0 && squared != 1) d.normalise();
    for (unsigned short i = 0; i < mParticleSystem->getNumEmitters(); ++i) mParticleSystem->getEmitter(i)->setDirection(d);
}

void ParticleEmitter::setUpInWorld(const Ogre::Vector3& direction) {
    // Column 1 of the local axes is the node's current up axis. The shortest-arc rotation from it
    // to direction turns up onto direction in world space.
    Ogre::Vector3 current = mNode->getLocalAxes().GetColumn(1);
    mNode->rotate(current.normalisedCopy().getRotationTo(direction.normalisedCopy()), Ogre::Node::TS_WORLD);
}

void ParticleEmitter::setRightInWorld(const Ogre::Vector3& direction) {
    // Column 0 is the current right axis, turned onto direction the same way.
    Ogre::Vector3 current = mNode->getLocalAxes().GetColumn(0);
    mNode->rotate(current.normalisedCopy().getRotationTo(direction.normalisedCopy()), Ogre::Node::TS_WORLD);
}

void ParticleEmitter::start() {
    for (unsigned short i = 0; i < mParticleSystem->getNumEmitters(); ++i) {
        Ogre::ParticleEmitter* emitter = mParticleSystem->getEmitter(i);
        emitter->setEnabled(true);
        // Each OGRE emitter runs for mImpulseDuration (0.05 s unless set) with a zero repeat
        // delay.
        emitter->setDuration(mImpulseDuration);
        emitter->setRepeatDelay(0);
    }
}

void ParticleEmitter::startLoop() {
    for (unsigned short i = 0; i < mParticleSystem->getNumEmitters(); ++i) {
        Ogre::ParticleEmitter* emitter = mParticleSystem->getEmitter(i);
        emitter->setEnabled(true);
        // The duration is left as it is, and the repeat delay goes back to the one read from the
        // first OGRE emitter when the emitter was made.
        emitter->setRepeatDelay(mLoopDelay);
    }
}

void ParticleEmitter::stop() {
    for (unsigned short i = 0; i < mParticleSystem->getNumEmitters(); ++i) {
        Ogre::ParticleEmitter* emitter = mParticleSystem->getEmitter(i);
        emitter->setEnabled(false);
        emitter->setRepeatDelay(0);
    }
}

void ParticleEmitter::clear() { mParticleSystem->clear(); }

bool ParticleEmitter::isEmitting() const {
    for (unsigned short i = 0; i < mParticleSystem->getNumEmitters(); ++i)
        if (mParticleSystem->getEmitter(i)->getEnabled()) return true;
    return false;
}

Ogre::Vector3 ParticleEmitter::compensationPosition() const {
    // Both positions are relative to their parent, so compensate receives a velocity in that
    // parent's space.
    return mBoneAttachmentPoint ? mBoneAttachmentPoint->getPosition() : mNode->getPosition();
}

void ParticleEmitter::compensate(const Ogre::Vector3& velocity) {
    unsigned short count = mParticleSystem->getNumEmitters();
    // Bounded by both counts: base speeds were read at creation, and any emitter beyond them is
    // left untouched.
    for (unsigned short i = 0; i < count && i < mBaseSpeeds.size(); ++i) {
        // Base velocity plus the kept share of the emitter's motion. Example: base speed 2 along
        // +x, compensation 0.5 and velocity (4,0,0) give w = (4,0,0), so speed is 4.
        Ogre::Vector3 w = mBaseSpeeds[i] * mBaseDirections[i] + mCompensation * velocity;
        const Ogre::Real speed = w.length();
        // A jump of the emitter over a tiny frame can pass a float's range;
        // OGRE ends the process on a speed that is not finite, so the
        // particles keep the velocity they had.
        if (!std::isfinite(speed)) continue;
        Ogre::ParticleEmitter* emitter = mParticleSystem->getEmitter(i);
        // OGRE takes speed and direction separately: the length of w becomes the speed, and w
        // itself is passed as the direction.
        emitter->setParticleVelocity(speed);
        emitter->setDirection(w);
    }
}

}  // namespace qv::resource
