/*
 * Implements the scene-graph ties, whose offsets are the local transform of the node that carries
 * the follower. Node ties put the follower's scene node under the leader's node. Bone ties hang
 * the follower's movable on a tag point of the leader entity's skeleton and leave its scene node
 * without a parent. Untying runs on cut and in the destructors while a node is held, and puts the
 * follower back under the scene root with the world transform it had. Before that, it checks that
 * the objects involved still exist, because a cleared scene may already have destroyed them.
 */
#include "Quivrance/Resource/Ties/SceneGraphTies.h"

#include "Quivrance/Resource/Particles/ParticleEmitter.h"
#include "Quivrance/Resource/Visual/Visual.h"

#include <Ogre.h>
#include <OgreTagPoint.h>

namespace qv::resource {

// ------------------------------------------------------------ offsets

template <class N>
void TieBaseOgre<N>::setOffsetPos(const Ogre::Vector3& position) {
    // Local position under the leader, so a node tie's offset is measured in the leader's turned
    // and scaled frame.
    if (mNode) mNode->setPosition(position);
}

template <class N>
Ogre::Vector3 TieBaseOgre<N>::getOffsetPos() const {
    return mNode ? mNode->getPosition() : Ogre::Vector3::ZERO;
}

template <class N>
void TieBaseOgre<N>::setOffsetOrient(const Ogre::Vector3& axis, double angle) {
    // The axis is taken as given; OGRE normalises the resulting quaternion.
    if (mNode) mNode->setOrientation(Ogre::Quaternion(Ogre::Radian(Ogre::Real(angle)), axis));
}

template <class N>
Tie::AxisAngle TieBaseOgre<N>::getOffsetOrient() const {
    AxisAngle result;
    // An inert or cut tie reports a zero axis and angle 0.
    if (!mNode) return result;
    Ogre::Radian angle;
    mNode->getOrientation().ToAngleAxis(angle, result.axis);
    result.angle = angle.valueRadians();
    return result;
}

template <class N>
Ogre::Node* TieBaseOgre<N>::offsetNode() const {
    return mNode;
}

// Explicit instantiations: the members are defined in this file, and these are the two node types
// the ties use.
template class TieBaseOgre<Ogre::SceneNode>;
template class TieBaseOgre<Ogre::TagPoint>;

namespace {

// Puts a node under its scene manager's root, keeping its world transform.
void moveUnderRoot(Ogre::SceneNode* node) {
    // Read before the node leaves its parent. Under the root, the local transform equals the world
    // transform only if the root has no transform of its own.
    const Ogre::Quaternion orientation = node->_getDerivedOrientation();
    const Ogre::Vector3 position = node->_getDerivedPosition();
    const Ogre::Vector3 scale = node->_getDerivedScale();
    if (Ogre::Node* parent = node->getParent()) parent->removeChild(node);
    node->getCreator()->getRootSceneNode()->addChild(node);
    node->setPosition(position);
    node->setOrientation(orientation);
    node->setScale(scale);
}

// Hangs a movable on a bone of the leader's entity so that it stays where
// its scene node put it (or sits on the bone), returning the tag point.
Ogre::TagPoint* attachToBone(Ogre::Entity* leaderEntity, Ogre::SceneNode* leaderNode, const std::string& bone,
                             Ogre::MovableObject* movable, Ogre::SceneNode* followerNode, bool atBone,
                             bool inheritOrientation) {
    // Checked first so that a bad bone name changes nothing.
    if (!leaderEntity->hasSkeleton())
        OGRE_EXCEPT(Ogre::Exception::ERR_ITEM_NOT_FOUND, "This entity has no skeleton to tie to",
                    "TieManager::tieVisualBone");
    leaderEntity->getSkeleton()->getBone(bone);  // raises OGRE's own error for an unknown bone

    if (movable->isAttached()) movable->detachFromParent();
    // From here on the follower's scene node has no parent and no movable while the tie holds.
    if (Ogre::Node* parent = followerNode->getParent()) parent->removeChild(followerNode);
    const Ogre::Vector3 position = followerNode->_getDerivedPosition();
    const Ogre::Quaternion orientation = followerNode->_getDerivedOrientation();

    // The tag point is made and owned by the leader's skeleton.
    Ogre::TagPoint* tag = leaderEntity->attachObjectToBone(bone, movable);
    if (atBone) {
        tag->setPosition(Ogre::Vector3::ZERO);
    } else {
        const Ogre::Vector3 t = tag->_getDerivedPosition();
        const Ogre::Quaternion b = tag->_getDerivedOrientation();
        const Ogre::Vector3 s = leaderNode->_getDerivedScale();
        // Example: bone at (2,0,0) unturned, leader scale 2, follower at (4,0,0) gives local
        // (4-2)/2 = (1,0,0).
        tag->setPosition((b.Inverse() * (position - t)) / s);
    }
    tag->setInheritOrientation(inheritOrientation);
    if (!inheritOrientation) tag->setOrientation(tag->_getDerivedOrientation().Inverse() * orientation);
    // The follower keeps its own scale, and with both scale inheritances off, neither the leader
    // node nor the entity stretches it.
    tag->setScale(followerNode->getScale());
    tag->setInheritParentEntityScale(false);
    tag->setInheritScale(false);
    return tag;
}

// Takes a movable off the leader's bone and back onto its own node under the
// scene root, where the tag point held it.
void detachFromBone(Ogre::TagPoint* tag, Ogre::Entity* leaderEntity, Ogre::MovableObject* movable,
                    Ogre::SceneNode* followerNode) {
    // Read first, because the tag point no longer exists after the next call.
    const Ogre::Quaternion orientation = tag->_getDerivedOrientation();
    const Ogre::Vector3 position = tag->_getDerivedPosition();
    const Ogre::Vector3 scale = tag->_getDerivedScale();
    leaderEntity->detachObjectFromBone(movable);  // frees the tag point
    // attachToBone left the node parentless, so it normally goes back under the root here; a node
    // that already has a parent stays there.
    if (!followerNode->getParent()) followerNode->getCreator()->getRootSceneNode()->addChild(followerNode);
    followerNode->attachObject(movable);
    followerNode->setPosition(position);
    followerNode->setOrientation(orientation);
    followerNode->setScale(scale);
}

}  // namespace

// ------------------------------------------------------------ node ties

TieOgreNode::TieOgreNode(Ogre::SceneNode* leaderNode, Ogre::SceneNode* followerNode, bool inheritOrientation)
    : mScene(followerNode->getCreator()), mSceneName(mScene->getName()), mNodeName(followerNode->getName()) {
    // World transform captured before re-parenting so that it can be kept afterwards.
    const Ogre::Vector3 position = followerNode->_getDerivedPosition();
    const Ogre::Quaternion orientation = followerNode->_getDerivedOrientation();
    followerNode->setInheritOrientation(inheritOrientation);
    followerNode->setInheritScale(false);
    if (Ogre::Node* parent = followerNode->getParent()) parent->removeChild(followerNode);
    leaderNode->addChild(followerNode);
    const Ogre::Vector3 l = leaderNode->_getDerivedPosition();
    const Ogre::Quaternion q = leaderNode->_getDerivedOrientation();
    const Ogre::Vector3 s = leaderNode->_getDerivedScale();
    // OGRE scales a child's position by its parent's derived scale, hence the division. Example:
    // leader at (10,0,0) unturned with scale 2 and follower at (14,0,0) gives local (2,0,0), and
    // 10 + 2·2 = 14.
    followerNode->setPosition((q.Inverse() * (position - l)) / s);
    // Without inheritance the local orientation already is the world one, so it is left as it was.
    if (inheritOrientation) followerNode->setOrientation(q.Inverse() * orientation);
    mNode = followerNode;
}

TieOgreNode::~TieOgreNode() {
    // cutLink has already nulled mNode, so a cut tie does not untie again.
    if (mNode) untie();
}

void TieOgreNode::untie() {
    if (mNode && followerNodeAlive()) moveUnderRoot(mNode);
}

bool TieOgreNode::followerNodeAlive() const {
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (!root) return false;
    const auto& scenes = root->getSceneManagers();
    // The scene manager is checked by name and then by pointer equality, so a scene that was
    // destroyed or replaced under the same name fails without its old pointer being dereferenced.
    auto found = scenes.find(mSceneName);
    if (found == scenes.end() || found->second != mScene) return false;
    // Unnamed nodes cannot be looked up; trust them while their scene lives.
    if (mNodeName.empty()) return true;
    return mScene->hasSceneNode(mNodeName) && mScene->getSceneNode(mNodeName) == mNode;
}

TieOgreVisualVisual::TieOgreVisualVisual(Visual* leader, Visual* follower, bool inheritOrientation)
    : TieOgreNode(leader->node(), follower->node(), inheritOrientation) {}

TieOgreDecorVisual::TieOgreDecorVisual(Ogre::SceneNode* decorNode, Visual* follower, bool inheritOrientation)
    : TieOgreNode(decorNode, follower->node(), inheritOrientation) {}

TieOgreVisualParticleEmitter::TieOgreVisualParticleEmitter(Visual* leader, ParticleEmitter* follower,
                                                           bool inheritOrientation)
    : TieOgreNode(leader->node(), follower->node(), inheritOrientation) {}

// ------------------------------------------------------------ bone ties

TieOgreVisualBoneVisual::TieOgreVisualBoneVisual(Visual* leader, const std::string& bone, Visual* follower,
                                                 bool atBone, bool inheritOrientation) {
    const bool loaded = leader->entity()->getMesh()->isLoaded() && follower->entity()->getMesh()->isLoaded();
    // Inert only when a mesh is unloaded and neither visual is shared by name; the members stay
    // null, so untie and the offsets do nothing.
    if (!loaded && !leader->sharedByName() && !follower->sharedByName()) return;  // inert
    mNode = attachToBone(leader->entity(), leader->node(), bone, follower->entity(), follower->node(), atBone,
                         inheritOrientation);
    // If attachToBone throws for a missing skeleton or bone, the constructor exits before any
    // member is set.
    mLeader = leader;
    mFollower = follower;
}

TieOgreVisualBoneVisual::~TieOgreVisualBoneVisual() {
    if (mNode) untie();
}

void TieOgreVisualBoneVisual::untie() {
    // The movable goes back to its node only while both visuals keep their OGRE objects; otherwise
    // the tag point is just forgotten.
    if (mNode && mLeader->hasOgreObjects() && mFollower->hasOgreObjects()) detachFromBone(mNode, mLeader->entity(), mFollower->entity(), mFollower->node());
    mNode = nullptr;
    mLeader = nullptr;
    mFollower = nullptr;
}

TieOgreVisualBoneParticleEmitter::TieOgreVisualBoneParticleEmitter(Visual* leader, const std::string& bone,
                                                                   ParticleEmitter* follower, bool atBone,
                                                                   bool inheritOrientation) {
    mNode = attachToBone(leader->entity(), leader->node(), bone, follower->particleSystem(), follower->node(),
                         atBone, inheritOrientation);
    // The emitter is told its tag point here, and untie clears it again.
    follower->setBoneAttachmentPoint(mNode);
    mLeader = leader;
    mFollower = follower;
}

TieOgreVisualBoneParticleEmitter::~TieOgreVisualBoneParticleEmitter() {
    if (mNode) untie();
}

void TieOgreVisualBoneParticleEmitter::untie() {
    // Only the leader is checked, since the tag point belongs to the leader's entity.
    if (mNode && mLeader->hasOgreObjects())
        detachFromBone(mNode, mLeader->entity(), mFollower->particleSystem(), mFollower->node());
    // Also when the tag point went with the leader's entity: never left dangling.
    if (mNode) mFollower->setBoneAttachmentPoint(nullptr);
    mNode = nullptr;
    mLeader = nullptr;
    mFollower = nullptr;
}

}  // namespace qv::resource
