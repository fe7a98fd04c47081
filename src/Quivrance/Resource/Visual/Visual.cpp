/*
 * Wraps one OGRE entity and its scene node as a visual that scripts can place, orient, recolour
 * and animate, and owns the Animator made in the constructor. Placement methods act on
 * holderNode(), the entity's parent node when the entity hangs elsewhere, or else the visual's own
 * node; direction methods always use the own node. Material accessors check the sub-entity, pass
 * and texture-unit indices and throw std::out_of_range. Animation banks link other skeletons'
 * animations into the entity's skeleton instance, recorded in mBankSkeletons, and every change
 * refreshes the entity's animation states and then the animator. The destructor releases the
 * animator, ties, manager entry and OGRE objects in that order, checking that OGRE still has each
 * object.
 */
#include "Quivrance/Resource/Visual/Visual.h"

#include "Quivrance/Bindings/SceneNodeVisibility.h"
#include "Quivrance/Loader/Checks/LinkedSkeletonFit.h"
#include "Quivrance/Resource/Ties/TieManager.h"
#include "Quivrance/Resource/Visual/AnimationBank.h"
#include "Quivrance/Resource/Visual/Animator.h"
#include "Quivrance/Resource/Visual/VisualManager.h"

#include <Ogre.h>

#include <stdexcept>
#include <vector>

namespace qv::resource {

using qv::core::Handle;

namespace {

// Normalises the axis, so callers may pass an axis of any nonzero length; the angle is in radians
// and is narrowed to Ogre::Real.
Ogre::Quaternion rotationAbout(const Ogre::Vector3& axis, double angle) {
    return Ogre::Quaternion(Ogre::Radian(Ogre::Real(angle)), axis.normalisedCopy());
}

// OGRE asserts on a bad index in this build; scripts get OGRE's message as an
// error instead.
[[noreturn]] void outOfBounds() { throw std::out_of_range("Index out of bounds."); }

// Links a skeleton's animations to a skeleton instance. OGRE 1.12 resolves a
// new source at once only for a skeleton in the "prepared" state; for a loaded
// one it leaves the source unresolved until the next load, and its animations
// would never appear. The source is resolved here as OGRE does it itself.
void linkAnimationSource(Ogre::SkeletonInstance* skeleton, const std::string& name) {
    // Adds the source with scale 1.0, then resolves every entry with this name that still has no
    // skeleton pointer; the const_cast is needed because OGRE exposes the sources only as const
    // references.
    skeleton->addLinkedSkeletonAnimationSource(name, 1.0f);
    auto& skeletons = Ogre::SkeletonManager::getSingleton();
    for (const Ogre::LinkedSkeletonAnimationSource& source : skeleton->getLinkedSkeletonAnimationSources()) {
        if (source.pSkeleton || source.skeletonName != name) continue;
        // Loading before getByName makes the stored pointer refer to a loaded skeleton;
        // RGN_AUTODETECT searches every resource group.
        skeletons.load(name, Ogre::RGN_AUTODETECT);
        const_cast<Ogre::LinkedSkeletonAnimationSource&>(source).pSkeleton =
            skeletons.getByName(name, Ogre::RGN_AUTODETECT);
    }
}

}  // namespace

Visual::Visual(const Handle<Template>& visualTemplate) : mTemplate(visualTemplate) {
    // The visual owns this animator: the destructor either deletes it or hands it to the visual
    // manager.
    mAnimator = new Animator(this);
}

Visual::~Visual() {
    // 1. The animator: an animator in the middle of its own update (a Lua
    // action dropped the last handle) is handed to the visual manager, which
    // deletes it once the frame's updates are over.
    VisualManager* manager = VisualManager::peekInstance();
    if (mAnimator) {
        if (mAnimator->isUpdating() && manager) {
            mAnimator->orphan();
            manager->adoptOrphanedAnimator(mAnimator);
        } else {
            delete mAnimator;
        }
    }
    // Past this point the pointer may already be deleted; it is used only as a value that
    // removeAnimator looks up, never dereferenced.
    Animator* animator = mAnimator;
    mAnimator = nullptr;
    // 2. Ties to this visual.
    if (TieManager* ties = TieManager::peekInstance()) ties->cutTiesOf(this);
    // 3. The manager's list.
    if (manager) manager->removeAnimator(animator);
    // 4. Entity and node, each only when OGRE still has it: the scene may
    // have been cleared first, and nothing may throw from here.
    if (hasOgreObjects()) {
        // Fast path: hasOgreObjects() has already confirmed that the entity and node are the ones
        // registered under mEntityName, so the node's creator can destroy both.
        if (mEntity->isAttached()) mEntity->detachFromParent();
        Ogre::SceneManager* creator = mNode->getCreator();
        creator->destroyEntity(mEntity);
        creator->destroySceneNode(mNode);
    } else if (mSceneManager && !mEntityName.empty()) {
        Ogre::Root* root = Ogre::Root::getSingletonPtr();
        const bool sceneAlive = root && root->getSceneManagers().count(mSceneManagerName) &&
                                root->getSceneManagers().at(mSceneManagerName) == mSceneManager;
        if (sceneAlive) {
            if (mEntity && mSceneManager->hasEntity(mEntityName) && mSceneManager->getEntity(mEntityName) == mEntity) {
                if (mEntity->isAttached()) mEntity->detachFromParent();
                mSceneManager->destroyEntity(mEntity);
            }
            if (mNode && mSceneManager->hasSceneNode(mEntityName) && mSceneManager->getSceneNode(mEntityName) == mNode)
                mSceneManager->destroySceneNode(mNode);
        }
    }
    // Cleared so that nothing running later in destruction can reach the destroyed or foreign
    // objects.
    mEntity = nullptr;
    mNode = nullptr;
    // 5. and 6.: the template handle and the containers go with the members.
}

// Records names next to the pointers so hasOgreObjects() and the destructor can check the pointers
// by lookup before using them; mNode is not set here.
void Visual::setEntity(Ogre::SceneManager* sceneManager, Ogre::Entity* entity) {
    mSceneManager = sceneManager;
    mSceneManagerName = sceneManager->getName();
    mEntity = entity;
    mEntityName = entity->getName();
}

// True only when all three pointers are set, the OGRE root exists, the root lists the same scene
// manager under mSceneManagerName, and that manager holds this entity and this node under
// mEntityName.
bool Visual::hasOgreObjects() const {
    if (!mEntity || !mNode || !mSceneManager) return false;
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (!root) return false;
    const auto& managers = root->getSceneManagers();
    auto it = managers.find(mSceneManagerName);
    if (it == managers.end() || it->second != mSceneManager) return false;
    // The entity and the node both carry the visual's name.
    return mSceneManager->hasEntity(mEntityName) && mSceneManager->getEntity(mEntityName) == mEntity &&
           mSceneManager->hasSceneNode(mEntityName) && mSceneManager->getSceneNode(mEntityName) == mNode;
}

// Requires mEntity. Placement follows the node that actually carries the entity, e.g. another
// visual's node the entity was attached to.
Ogre::Node* Visual::holderNode() const {
    Ogre::Node* parent = mEntity->getParentNode();
    return parent ? parent : mNode;
}

// ---------------------------------------------------------------- placement

Ogre::Vector3 Visual::getPosition() const { return holderNode()->getPosition(); }
void Visual::setPosition(const Ogre::Vector3& v) { holderNode()->setPosition(v); }

// Gives the position in the node's own axes: with the node turned +90° about Y and position
// (1,0,0), the result is (0,0,1).
Ogre::Vector3 Visual::getTranslation() const {
    Ogre::Node* node = holderNode();
    return node->getOrientation().Inverse() * node->getPosition();
}

// Inverse of getTranslation: translating (0,0,1) in local space from zero, with the node turned
// +90° about Y, puts the node back at (1,0,0).
void Visual::setTranslation(const Ogre::Vector3& v) {
    Ogre::Node* node = holderNode();
    node->setPosition(Ogre::Vector3::ZERO);
    node->translate(v, Ogre::Node::TS_LOCAL);
}

Ogre::Vector3 Visual::getTranslationInWorld() const { return holderNode()->_getDerivedPosition(); }

// translate in TS_WORLD converts v through the parent's world orientation and scale, so the
// derived position ends at the parent's world origin plus v, and equals v only when the parent
// sits at the world origin.
void Visual::setTranslationInWorld(const Ogre::Vector3& v) {
    Ogre::Node* node = holderNode();
    node->setPosition(Ogre::Vector3::ZERO);
    node->translate(v, Ogre::Node::TS_WORLD);
}

void Visual::translate(const Ogre::Vector3& v) { holderNode()->translate(v, Ogre::Node::TS_LOCAL); }
void Visual::translateInWorld(const Ogre::Vector3& v) { holderNode()->translate(v, Ogre::Node::TS_WORLD); }
Ogre::Vector3 Visual::getScale() const { return holderNode()->getScale(); }
void Visual::setScale(const Ogre::Vector3& v) { holderNode()->setScale(v); }
void Visual::scale(const Ogre::Vector3& v) { holderNode()->scale(v); }
Ogre::Quaternion Visual::getOrientation() const { return holderNode()->getOrientation(); }
void Visual::setOrientation(const Ogre::Quaternion& q) { holderNode()->setOrientation(q); }
Ogre::Quaternion Visual::getOrientationInWorld() const { return holderNode()->_getDerivedOrientation(); }

// After the reset, rotating in world space yields a world orientation of q applied after the
// parent's world orientation, which equals q when the parent is unrotated.
void Visual::setOrientationInWorld(const Ogre::Quaternion& q) {
    Ogre::Node* node = holderNode();
    node->resetOrientation();
    node->rotate(q, Ogre::Node::TS_WORLD);
}

// Replaces the whole orientation rather than adding to it; after the reset, local space equals the
// parent's space.
void Visual::setRotation(const Ogre::Vector3& axis, double angle) {
    Ogre::Node* node = holderNode();
    node->resetOrientation();
    node->rotate(rotationAbout(axis, angle), Ogre::Node::TS_LOCAL);
}

void Visual::setRotationInWorld(const Ogre::Vector3& axis, double angle) {
    Ogre::Node* node = holderNode();
    node->resetOrientation();
    node->rotate(rotationAbout(axis, angle), Ogre::Node::TS_WORLD);
}

// For an unrotated node, ToAngleAxis reports angle 0 and OGRE's fallback axis, so the axis means
// nothing when the angle is 0.
Ogre::Vector3 Visual::getRotationAxisInWorld() const {
    Ogre::Radian angle;
    Ogre::Vector3 axis;
    holderNode()->_getDerivedOrientation().ToAngleAxis(angle, axis);
    return axis;
}

double Visual::getRotationAngleInWorld() const {
    Ogre::Radian angle;
    Ogre::Vector3 axis;
    holderNode()->_getDerivedOrientation().ToAngleAxis(angle, axis);
    return angle.valueRadians();
}

void Visual::rotate(const Ogre::Vector3& axis, double angle) {
    holderNode()->rotate(rotationAbout(axis, angle), Ogre::Node::TS_LOCAL);
}
void Visual::rotateInWorld(const Ogre::Vector3& axis, double angle) {
    holderNode()->rotate(rotationAbout(axis, angle), Ogre::Node::TS_WORLD);
}
// Angles are in radians and turn about the node's local axes.
void Visual::yaw(double angle) { holderNode()->yaw(Ogre::Radian(Ogre::Real(angle)), Ogre::Node::TS_LOCAL); }
void Visual::pitch(double angle) { holderNode()->pitch(Ogre::Radian(Ogre::Real(angle)), Ogre::Node::TS_LOCAL); }
void Visual::roll(double angle) { holderNode()->roll(Ogre::Radian(Ogre::Real(angle)), Ogre::Node::TS_LOCAL); }

// Saves the holder node's position and orientation in parallel vectors and returns their shared
// index; entries are never removed, so every returned index stays valid.
unsigned Visual::saveTranslationAndRotation() {
    Ogre::Node* node = holderNode();
    auto index = unsigned(mSavedPositions.size());
    mSavedPositions.push_back(node->getPosition());
    mSavedOrientations.push_back(node->getOrientation());
    return index;
}

// An unknown index is ignored silently; values are written to whichever node holds the entity at
// restore time.
void Visual::restoreTranslationAndRotation(unsigned index) {
    if (index >= mSavedPositions.size()) return;
    Ogre::Node* node = holderNode();
    node->setPosition(mSavedPositions[index]);
    node->setOrientation(mSavedOrientations[index]);
}

// ---------------------------------------------------------------- orientation

void Visual::setDirection(const Ogre::Vector3& v) {
    // Normalises only when the squared length is neither 0 nor 1, so a zero vector goes to OGRE as
    // given; local forward is -Z.
    Ogre::Vector3 d = v;
    Ogre::Real sq = d.squaredLength();
    if (sq != 0 && sq != 1) d.normalise();
    mNode->setDirection(d, Ogre::Node::TS_LOCAL, Ogre::Vector3::NEGATIVE_UNIT_Z);
}

void Visual::setDirectionInWorld(const Ogre::Vector3& v) {
    Ogre::Vector3 d = v;
    Ogre::Real sq = d.squaredLength();
    if (sq != 0 && sq != 1) d.normalise();
    mNode->setDirection(d, Ogre::Node::TS_WORLD, Ogre::Vector3::NEGATIVE_UNIT_Z);
}

void Visual::setDirectionWithUp(const Ogre::Vector3& direction, const Ogre::Vector3& up) {
    // Builds a right-handed basis with forward on -Z, or on +Z when mRevertedSight is set. For
    // direction (0,0,-1) and up (0,1,0): z=(0,0,1), x=up×z=(1,0,0), y=z×x=(0,1,0), which is the
    // identity. An up parallel to the direction gives a zero x.
    Ogre::Vector3 z = mRevertedSight ? direction : -direction;
    Ogre::Vector3 x = up.crossProduct(z);
    Ogre::Vector3 y = z.crossProduct(x);
    x.normalise();
    y.normalise();
    z.normalise();
    Ogre::Quaternion q;
    q.FromAxes(x, y, z);
    mNode->setOrientation(q);
}

void Visual::setUpInWorld(const Ogre::Vector3& v) {
    // Rotates by the shortest arc from the node's current Y axis to v; both vectors are normalised
    // first, so their lengths do not matter.
    Ogre::Vector3 current = mNode->getLocalAxes().GetColumn(1);
    mNode->rotate(current.normalisedCopy().getRotationTo(v.normalisedCopy()), Ogre::Node::TS_WORLD);
}

void Visual::setRightInWorld(const Ogre::Vector3& v) {
    Ogre::Vector3 current = mNode->getLocalAxes().GetColumn(0);
    mNode->rotate(current.normalisedCopy().getRotationTo(v.normalisedCopy()), Ogre::Node::TS_WORLD);
}

// Negated Z column, matching the -Z forward used by setDirection.
Ogre::Vector3 Visual::getDirection() const { return -mNode->getLocalAxes().GetColumn(2); }
Ogre::Vector3 Visual::getUp() const { return mNode->getLocalAxes().GetColumn(1); }
Ogre::Vector3 Visual::getRight() const { return mNode->getLocalAxes().GetColumn(0); }

// ---------------------------------------------------------------- entity and node

void Visual::setVisible(bool visible, bool cascade) {
    // When the own node carries the entity, the node-visibility helper applies, with cascade; when
    // the entity hangs on another node, only the entity's flag changes and cascade is ignored.
    if (holderNode() == mNode)
        qv::bindings::setSceneNodeVisible(mNode, visible, cascade);
    else
        mEntity->setVisible(visible);
}

bool Visual::isVisible() const { return mEntity->isVisible(); }

Ogre::AxisAlignedBox Visual::worldBoundingBox() const {
    // Uses the cached box first; when that box is not finite, it is recomputed by deriving the
    // world transform.
    Ogre::AxisAlignedBox box = mEntity->getWorldBoundingBox(false);
    if (!box.isFinite()) box = mEntity->getWorldBoundingBox(true);
    return box;
}

void Visual::showBoundingBox(bool show) { mNode->showBoundingBox(show); }
void Visual::attachObject(Ogre::MovableObject* object) { mNode->attachObject(object); }

void Visual::setAutoTracking(bool enabled, Ogre::SceneNode* target, const Ogre::Vector3& localDirection,
                             const Ogre::Vector3& offset) {
    mNode->setAutoTracking(enabled, target, localDirection, offset);
}

void Visual::setLightMask(std::uint32_t mask) { mEntity->setLightMask(mask); }
void Visual::setCastShadows(bool cast) { mEntity->setCastShadows(cast); }

// ---------------------------------------------------------------- materials

unsigned Visual::getNumSubMaterials() const { return unsigned(mEntity->getNumSubEntities()); }

// Checks the index, resolves the material in any group, and loads it before assigning it, so a
// load failure leaves the sub-entity's material unchanged.
void Visual::setMaterialByName(unsigned sub, const std::string& name) {
    if (sub >= mEntity->getNumSubEntities()) outOfBounds();
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(name, Ogre::RGN_AUTODETECT);
    if (!material)
        throw std::runtime_error("Visual::setMaterialByName: no material named '" + name + "'");
    // OGRE draws a layer blank when its texture fails with OGRE's own
    // exception, but lets any other out of the load (an allocation a
    // texture's size defeats); on the entity, the material would throw out
    // of every frame. Loaded first, it stays off the entity.
    try {
        material->load();
    } catch (const Ogre::Exception&) {
        // OGRE's own exceptions pass through unchanged; any other std::exception is rewrapped with
        // the material name.
        throw;
    } catch (const std::exception& failure) {
        throw std::runtime_error("Visual::setMaterialByName: the material '" + name +
                                 "' cannot be loaded: " + failure.what() + "; the visual keeps its material");
    }
    mEntity->getSubEntity(sub)->setMaterial(material);
}

// A sub-entity without a usable technique reports 0 passes rather than throwing.
unsigned Visual::getNumPasses(unsigned sub) const {
    if (sub >= mEntity->getNumSubEntities()) outOfBounds();
    Ogre::Technique* technique = mEntity->getSubEntity(sub)->getTechnique();
    return technique ? technique->getNumPasses() : 0;
}

// Both the sub-entity index and the pass index are checked; a missing technique counts as out of
// bounds.
Ogre::Pass* Visual::pass(unsigned sub, unsigned short index) const {
    if (sub >= mEntity->getNumSubEntities()) outOfBounds();
    Ogre::Technique* technique = mEntity->getSubEntity(sub)->getTechnique();
    if (!technique || index >= technique->getNumPasses()) outOfBounds();
    return technique->getPass(index);
}

unsigned Visual::getNumTextureUnitStates(unsigned sub, unsigned short passIndex) const {
    return pass(sub, passIndex)->getNumTextureUnitStates();
}

Ogre::TextureUnitState* Visual::textureUnit(unsigned sub, unsigned short passIndex, unsigned short unit) const {
    Ogre::Pass* p = pass(sub, passIndex);
    if (unit >= p->getNumTextureUnitStates()) outOfBounds();
    return p->getTextureUnitState(unit);
}

double Visual::getColourBlendFactor(unsigned sub, unsigned short passIndex, unsigned short unit) const {
    return textureUnit(sub, passIndex, unit)->getColourBlendMode().factor;
}

// setColourOperationEx takes every field at once, so the current operation, sources and manual
// colours are passed back and only the factor changes.
void Visual::setColourBlendFactor(unsigned sub, unsigned short passIndex, unsigned short unit, double factor) {
    Ogre::TextureUnitState* tus = textureUnit(sub, passIndex, unit);
    Ogre::LayerBlendModeEx mode = tus->getColourBlendMode();
    tus->setColourOperationEx(mode.operation, mode.source1, mode.source2, mode.colourArg1, mode.colourArg2,
                              Ogre::Real(factor));
}

Ogre::ColourValue Visual::getColourBlendManual(int which, unsigned sub, unsigned short passIndex,
                                               unsigned short unit) const {
    const Ogre::LayerBlendModeEx& mode = textureUnit(sub, passIndex, unit)->getColourBlendMode();
    // which == 1 selects the first manual colour; any other value selects the second.
    return which == 1 ? mode.colourArg1 : mode.colourArg2;
}

void Visual::setColourBlendManual(int which, unsigned sub, unsigned short passIndex, unsigned short unit, double r,
                                  double g, double b) {
    Ogre::TextureUnitState* tus = textureUnit(sub, passIndex, unit);
    Ogre::LayerBlendModeEx mode = tus->getColourBlendMode();
    // Alpha is fixed at 1; as with the factor setter, every other blend field is written back as
    // it was.
    Ogre::ColourValue colour(float(r), float(g), float(b), 1.0f);
    (which == 1 ? mode.colourArg1 : mode.colourArg2) = colour;
    tus->setColourOperationEx(mode.operation, mode.source1, mode.source2, mode.colourArg1, mode.colourArg2,
                              mode.factor);
}

// ---------------------------------------------------------------- animation banks

void Visual::refreshAnimationStates() {
    // OGRE adds states for new animations; the loop below removes states whose animation exists in
    // neither the skeleton nor the mesh.
    mEntity->refreshAvailableAnimationState();
    // OGRE 1.12 only adds states here; the states of animations that went
    // away with a removed source are taken out as well.
    Ogre::SkeletonPtr skeleton = mEntity->getMesh()->getSkeleton();
    Ogre::AnimationStateSet* states = mEntity->getAllAnimationStates();
    // Names are gathered first and removed afterwards, so the state map is not changed while it is
    // being iterated.
    std::vector<std::string> gone;
    for (const auto& entry : states->getAnimationStates())
        if (!skeleton->hasAnimation(entry.first) && !mEntity->getMesh()->hasAnimation(entry.first))
            gone.push_back(entry.first);
    for (const std::string& name : gone) states->removeAnimationState(name);
    // Runs last so the animator drops its references to the states removed just above.
    mAnimator->forgetMissingStates();
}

// Throws std::runtime_error when the mesh has no skeleton; bank operations call it before anything
// else.
Ogre::SkeletonInstance* Visual::requireSkeleton(const char* operation) const {
    if (!mEntity->hasSkeleton())
        throw std::runtime_error(std::string("Visual::") + operation + ": the visual's mesh has no skeleton");
    return mEntity->getSkeleton();
}

// Names of linked sources not added through banks, in link order; bank changes relink these so
// they survive.
std::vector<std::string> Visual::sourcesNotFromBanks() const {
    std::vector<std::string> kept;
    for (const Ogre::LinkedSkeletonAnimationSource& source : mEntity->getSkeleton()->getLinkedSkeletonAnimationSources())
        if (!mBankSkeletons.count(source.skeletonName)) kept.push_back(source.skeletonName);
    return kept;
}

void Visual::requireBankFits(const char* operation, const std::string& identifier, const std::string& name,
                             const std::vector<std::string>& linkedBefore) const {
    // A bank without a skeleton name is an error. A skeleton that cannot be found, on either side,
    // skips the fit check here instead of failing.
    if (name.empty())
        throw std::runtime_error(std::string("Visual::") + operation + ": the bank '" + identifier + "' names no skeleton");
    auto& skeletons = Ogre::SkeletonManager::getSingleton();
    skeletons.load(name, Ogre::RGN_AUTODETECT);
    Ogre::SkeletonPtr lent = skeletons.getByName(name, Ogre::RGN_AUTODETECT);
    const Ogre::SkeletonPtr& own = mEntity->getMesh()->getSkeleton();
    const std::string problem = lent && own ? qv::loader::linkedSkeletonProblem(*own, linkedBefore, *lent) : "";
    if (!problem.empty())
        throw std::runtime_error(std::string("Visual::") + operation + ": the skeleton '" + name + "' of bank '" +
                                 identifier + "' cannot lend its animations to the visual's skeleton '" +
                                 own->getName() + "': " + problem);
}

// Replaces every bank source with this one and keeps non-bank sources. The call does nothing when
// this skeleton is already a linked bank, even if other banks are linked as well.
void Visual::setAnimationBank(const std::string& identifier) {
    Ogre::SkeletonInstance* skeleton = requireSkeleton("setAnimationBank");
    Handle<AnimationBank> bank = AnimationBankManager::getInstance()->get(identifier);
    std::string name = bank->skeletonName();
    if (mBankSkeletons.count(name)) return;
    std::vector<std::string> kept = sourcesNotFromBanks();
    // The fit check runs before anything is unlinked, so a failed check throws with the links
    // unchanged.
    requireBankFits("setAnimationBank", identifier, name, kept);
    mBankSkeletons.clear();
    skeleton->removeAllLinkedSkeletonAnimationSources();
    for (const std::string& source : kept) linkAnimationSource(skeleton, source);
    linkAnimationSource(skeleton, name);
    refreshAnimationStates();
    mBankSkeletons.insert(name);
}

// Adds a bank next to the existing ones. The mesh's own skeleton or a bank already linked is
// skipped; the fit check sees every current source, bank or not.
void Visual::addAnimationBank(const std::string& identifier) {
    Ogre::SkeletonInstance* skeleton = requireSkeleton("addAnimationBank");
    Handle<AnimationBank> bank = AnimationBankManager::getInstance()->get(identifier);
    std::string name = bank->skeletonName();
    if (name == mEntity->getMesh()->getSkeletonName() || mBankSkeletons.count(name)) return;
    std::vector<std::string> linkedBefore;
    for (const Ogre::LinkedSkeletonAnimationSource& source : skeleton->getLinkedSkeletonAnimationSources())
        linkedBefore.push_back(source.skeletonName);
    requireBankFits("addAnimationBank", identifier, name, linkedBefore);
    mBankSkeletons.insert(name);
    linkAnimationSource(skeleton, name);
    refreshAnimationStates();
}

// Unlinks every bank source, relinks the others, and then frees skeletons nothing references; the
// argument true limits that to resources that can be reloaded.
void Visual::clearAnimationBank() {
    Ogre::SkeletonInstance* skeleton = requireSkeleton("clearAnimationBank");
    std::vector<std::string> kept = sourcesNotFromBanks();
    mBankSkeletons.clear();
    skeleton->removeAllLinkedSkeletonAnimationSources();
    for (const std::string& source : kept) linkAnimationSource(skeleton, source);
    refreshAnimationStates();
    Ogre::SkeletonManager::getSingleton().unloadUnreferencedResources(true);
}

}  // namespace qv::resource
