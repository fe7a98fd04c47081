/*
 * Creates each tie between a leader and a follower and keeps three maps of the live ties: tie to
 * its ends, leader to the set of ties it leads, and follower to its single tie. Each tie function
 * first refuses, quietly, a follower that is the leader or is already tied, by returning an
 * unregistered invalid tie. It then throws when the tie would close a cycle, and only after that
 * builds and registers the tie. A tie leaves the maps through forget, when it is cut or destroyed.
 * A game reset moves live ties into mForgotten, where the cycle checks and cutTiesOf still find
 * them.
 */
#include "Quivrance/Resource/Ties/TieManager.h"

#include "Quivrance/Resource/Decor/Decor.h"
#include "Quivrance/Resource/Particles/ParticleEmitter.h"
#include "Quivrance/Resource/Physics/Collisional.h"
#include "Quivrance/Resource/Physics/Physical.h"
#include "Quivrance/Resource/Ties/PhysicsTies.h"
#include "Quivrance/Resource/Ties/SceneGraphTies.h"
#include "Quivrance/Resource/Visual/Visual.h"
#include "Quivrance/Resource/Visual/VisualManager.h"

#include <Ogre.h>
#include <OgreTagPoint.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::resource {

using TieHandle = TieManager::TieHandle;

namespace {

// A null node has no creator, so two null nodes compare equal in the scene-graph checks below.
Ogre::SceneManager* creatorOf(Ogre::SceneNode* node) { return node ? node->getCreator() : nullptr; }

// How a refusal names the objects of a tie.
std::string inQuotes(const std::string& name) { return "'" + name + "'"; }
std::string describe(const Visual* visual) {
    return "visual " + inQuotes(visual->entity() ? visual->entity()->getName() : std::string("?"));
}
std::string describe(const Decor* decor) {
    return "decor " + inQuotes(decor->node() ? decor->node()->getName() : std::string("?"));
}
std::string describe(const ParticleEmitter* emitter) {
    return "particle emitter " +
           inQuotes(emitter->particleSystem() ? emitter->particleSystem()->getName() : std::string("?"));
}
std::string describe(const Collisional* collisional) {
    // A collisional without a parent struct gets a generic phrase; otherwise it is named
    // struct.field.
    if (collisional->parentStructName().empty()) return "a collisional object";
    return "collisional " + inQuotes(collisional->parentStructName() + "." + collisional->parentFieldName());
}
std::string describe(const Physical*) { return "a physical object"; }

}  // namespace

// ------------------------------------------------------------ tie

Tie::~Tie() {
    // Only a manager that peekInstance reports is told to forget the tie.
    if (TieManager* manager = TieManager::peekInstance()) manager->forget(this);
}

void Tie::cut() {
    // A second cut does nothing. The first cut drops the tie from the maps, then cutLink undoes
    // the link, and only then is the tie marked cut.
    if (mCut) return;
    if (TieManager* manager = TieManager::peekInstance()) manager->forget(this);
    cutLink();
    mCut = true;
}

// ------------------------------------------------------------ bookkeeping

TieManager::~TieManager() { release(); }

void TieManager::registerTie(Tie* tie, const void* leader, const void* follower) {
    // Assignment keeps one tie per follower; refused() stops a second tie on the same follower
    // from reaching this point.
    mTies[tie] = Ends{leader, follower};
    mTiesByLeader[leader].insert(tie);
    mTieByFollower[follower] = tie;
}

void TieManager::unregisterTie(Tie* tie) {
    auto found = mTies.find(tie);
    if (found == mTies.end()) return;
    // An emptied leader set is erased, so tiesLedBy and cutTiesOf never see a leader that leads no
    // ties.
    auto led = mTiesByLeader.find(found->second.leader);
    if (led != mTiesByLeader.end()) {
        led->second.erase(tie);
        if (led->second.empty()) mTiesByLeader.erase(led);
    }
    auto followed = mTieByFollower.find(found->second.follower);
    // The follower entry is removed only if it still names this tie, so another tie on that
    // follower is kept.
    if (followed != mTieByFollower.end() && followed->second == tie) mTieByFollower.erase(followed);
    mTies.erase(found);
}

void TieManager::forget(Tie* tie) {
    unregisterTie(tie);
    // Erasing from mForgotten covers a tie that a reset moved there; erasing a key that is not
    // present does nothing.
    mForgotten.erase(tie);
}

size_t TieManager::tiesLedBy(const void* object) const {
    auto found = mTiesByLeader.find(object);
    return found == mTiesByLeader.end() ? 0 : found->second.size();
}

void TieManager::cutTie(Tie* tie) {
    if (tie->mCut) return;
    if (TieManager* manager = peekInstance()) manager->forget(tie);
    tie->cutLink();
    tie->mCut = true;
}

void TieManager::cutTiesOf(const void* object) {
    // Ties are collected first because cutTie erases entries from the very maps being walked. A
    // tie found twice is cut only once, since cutTie returns when mCut is already set.
    std::vector<Tie*> ties;
    auto led = mTiesByLeader.find(object);
    if (led != mTiesByLeader.end()) ties.assign(led->second.begin(), led->second.end());
    auto followed = mTieByFollower.find(object);
    if (followed != mTieByFollower.end()) ties.push_back(followed->second);
    for (const auto& [tie, ends] : mForgotten)
        if (ends.leader == object || ends.follower == object) ties.push_back(tie);
    // Cutting never destroys a tie (handles keep it), so the list stays valid.
    for (Tie* tie : ties) cutTie(tie);
}

void TieManager::clear() {
    // Scripts may still hold these ties; keep them cuttable by their objects.
    for (const auto& entry : mTies) mForgotten[entry.first] = entry.second;
    // With the maps empty, isFollower is false for every object, so new ties can be made on
    // objects that forgotten ties still hold.
    mTies.clear();
    mTiesByLeader.clear();
    mTieByFollower.clear();
}

void TieManager::notify(qv::core::Statistics& statistics) {
    // The count is of follower entries, one per current tie; ties forgotten by a reset are not
    // counted.
    statistics.child("Quivrance").child("Ties").setValue(std::uint32_t(mTieByFollower.size()));
}

bool TieManager::release() {
    // Unlike clear, nothing moves to mForgotten here: all four maps are emptied and no tie is cut.
    mTies.clear();
    mTiesByLeader.clear();
    mTieByFollower.clear();
    mForgotten.clear();
    return true;
}

// A refusal is quiet: callers return an invalid tie instead of throwing, unlike a cycle.
bool TieManager::refused(const void* leader, const void* follower) const {
    // An object cannot follow itself: OGRE would make its node its own child.
    return leader == follower || isFollower(follower);
}

bool TieManager::follows(const void* object, const void* ancestor) const {
    // Up the chain of leaders; an object may have a current tie and ties a
    // reset forgot, so every path is walked, each object once.
    std::vector<const void*> pending{object};
    // A depth-first walk from object toward its leaders. The seen set expands each object once, so
    // the walk ends even when the maps hold a loop. Example: A leads B and B leads C; for a
    // proposed tie led by C with follower A, follows(C, A) steps from C to B to A and returns
    // true.
    std::set<const void*> seen{object};
    auto visit = [&](const void* leader) {
        if (seen.insert(leader).second) pending.push_back(leader);
    };
    while (!pending.empty()) {
        const void* current = pending.back();
        pending.pop_back();
        // The start object never counts as its own ancestor.
        if (current == ancestor && current != object) return true;
        auto followed = mTieByFollower.find(current);
        if (followed != mTieByFollower.end()) {
            auto ends = mTies.find(followed->second);
            if (ends != mTies.end()) visit(ends->second.leader);
        }
        // Forgotten ties are scanned in full at each step, because that map is keyed by tie rather
        // than by follower.
        for (const auto& [tie, ends] : mForgotten)
            if (ends.follower == current) visit(ends.leader);
    }
    return false;
}

template <class Leader, class Follower>
void TieManager::refuseCycle(const char* operation, const Leader* leader, const Follower* follower) const {
    // If the leader already follows the follower, the std::runtime_error leaves this call before
    // anything is built, so no tie or OGRE object is left behind.
    if (!follows(leader, follower)) return;
    throw std::runtime_error(std::string("TieManager.") + operation + ": " + describe(follower) +
                             " cannot follow " + describe(leader) + ", which already follows it (directly or " +
                             "through other ties); the tie would close a cycle");
}

// A fresh InvalidTie is made each time and never registered, so it holds no place in any map.
TieHandle TieManager::invalidTie() { return TieHandle(new InvalidTie()); }

TieHandle TieManager::registered(Tie* tie, const void* leader, const void* follower) {
    TieHandle handle(tie);
    registerTie(tie, leader, follower);
    return handle;
}

// ------------------------------------------------------------ physics ties

TieHandle TieManager::tieVisualCollisional(Visual* leader, Collisional* follower) {
    // The steps run in a fixed order: quiet refusal, then the cycle exception, then construction.
    // The tie enters the maps only after it has been built.
    if (refused(leader, follower)) return invalidTie();
    refuseCycle("tieVisualCollisional", leader, follower);
    auto state = std::make_unique<QvMotionState<Visual, Collisional>>(leader, follower);
    return registered(new TieBase<Visual, Collisional>(std::move(state)), leader, follower);
}

TieHandle TieManager::tieCollisionalVisual(Collisional* leader, Visual* follower) {
    if (refused(leader, follower)) return invalidTie();
    refuseCycle("tieCollisionalVisual", leader, follower);
    auto state = std::make_unique<QvMotionState<Collisional, Visual>>(leader, follower);
    return registered(new TieBase<Collisional, Visual>(std::move(state)), leader, follower);
}

TieHandle TieManager::tiePhysicalVisual(Physical* leader, Visual* follower) {
    if (refused(leader, follower)) return invalidTie();
    refuseCycle("tiePhysicalVisual", leader, follower);
    auto state = std::make_unique<QvMotionState<Physical, Visual>>(leader, follower);
    return registered(new TieBase<Physical, Visual>(std::move(state)), leader, follower);
}

TieHandle TieManager::tieVisualBoneCollisional(Visual* leader, const std::string& bone, Collisional* follower) {
    if (refused(leader, follower)) return invalidTie();
    refuseCycle("tieVisualBoneCollisional", leader, follower);
    Ogre::Entity* entity = leader->entity();
    // The skeleton and bone checks run before the tag point exists, so their errors leave nothing
    // to free.
    if (!entity->hasSkeleton())
        throw std::runtime_error("tieVisualBoneCollisional: the visual's mesh has no skeleton");
    Ogre::SkeletonInstance* skeleton = entity->getSkeleton();
    Ogre::Bone* target = skeleton->getBone(bone);  // OGRE's own error for an unknown bone
    // The tag point is created on the bone and bound to the visual's entity; it then serves as the
    // motion state's leader.
    Ogre::TagPoint* tag = skeleton->createTagPointOnBone(target);
    tag->setParentEntity(entity);
    std::unique_ptr<QvMotionState<Ogre::TagPoint, Collisional>> state;
    try {
        state = std::make_unique<QvMotionState<Ogre::TagPoint, Collisional>>(leader, tag, follower);
    } catch (...) {
        // If the motion state cannot be built, the tag point is given back to the skeleton before
        // the exception goes on.
        skeleton->freeTagPoint(tag);
        throw;
    }
    return registered(new TieBase<Ogre::TagPoint, Collisional>(std::move(state)), leader, follower);
}

// ------------------------------------------------------------ scene-graph ties

TieHandle TieManager::tieVisualVisual(Visual* leader, Visual* follower, bool inheritOrientation) {
    // Scene-graph ties also need both nodes made by one scene manager; a mismatch gives an invalid
    // tie, just like a refusal.
    if (refused(leader, follower) || creatorOf(leader->node()) != creatorOf(follower->node())) return invalidTie();
    refuseCycle("tieVisualVisual", leader, follower);
    return registered(new TieOgreVisualVisual(leader, follower, inheritOrientation), leader, follower);
}

TieHandle TieManager::tieDecorVisual(Decor* leader, Visual* follower, bool inheritOrientation) {
    if (refused(leader, follower) || creatorOf(leader->node()) != creatorOf(follower->node())) return invalidTie();
    refuseCycle("tieDecorVisual", leader, follower);
    // The tie gets the decor's node, while the maps are keyed on the decor itself, so
    // cutTiesOf(decor) finds this tie.
    return registered(new TieOgreDecorVisual(leader->node(), follower, inheritOrientation), leader, follower);
}

TieHandle TieManager::tieVisualBoneVisual(Visual* leader, const std::string& bone, Visual* follower, bool atBone,
                                          bool inheritOrientation) {
    if (refused(leader, follower) || creatorOf(leader->node()) != creatorOf(follower->node())) return invalidTie();
    refuseCycle("tieVisualBoneVisual", leader, follower);
    // The bone name, atBone and inherit go to the tie unchanged; the manager records only the
    // leader and the follower.
    return registered(new TieOgreVisualBoneVisual(leader, bone, follower, atBone, inheritOrientation), leader,
                      follower);
}

TieHandle TieManager::tieVisualParticleEmitter(Visual* leader, ParticleEmitter* follower, bool inheritOrientation) {
    if (refused(leader, follower) || creatorOf(leader->node()) != creatorOf(follower->node())) return invalidTie();
    refuseCycle("tieVisualParticleEmitter", leader, follower);
    return registered(new TieOgreVisualParticleEmitter(leader, follower, inheritOrientation), leader, follower);
}

TieHandle TieManager::tieVisualBoneParticleEmitter(Visual* leader, const std::string& bone,
                                                   ParticleEmitter* follower, bool atBone, bool inheritOrientation) {
    if (refused(leader, follower) || creatorOf(leader->node()) != creatorOf(follower->node())) return invalidTie();
    refuseCycle("tieVisualBoneParticleEmitter", leader, follower);
    return registered(new TieOgreVisualBoneParticleEmitter(leader, bone, follower, atBone, inheritOrientation),
                      leader, follower);
}

}  // namespace qv::resource
