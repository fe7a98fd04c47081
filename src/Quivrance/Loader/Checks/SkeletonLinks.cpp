#include "Quivrance/Loader/Checks/SkeletonLinks.h"

#include <OgreResourceGroupManager.h>
#include <OgreSkeleton.h>
#include <OgreSkeletonManager.h>

#include <set>
#include <string>
#include <utility>

namespace qv::loader {

bool skeletonIsAvailable(const std::string& name) {
    if (Ogre::SkeletonManager* skeletons = Ogre::SkeletonManager::getSingletonPtr()) {
        // A name OGRE keeps from a load that failed is not a skeleton.
        Ogre::SkeletonPtr held = skeletons->getByName(name);
        if (held && (held->isLoaded() || held->isManuallyLoaded())) return true;
    }
    return Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(name);
}

std::string SkeletonLinks::problem(const std::string& skeleton, const std::string& linked) const {
    if (linked == skeleton) return "it names this skeleton itself, a cycle OGRE would follow without end";
    if (!skeletonIsAvailable(linked)) return "it is not in the game's data";
    if (leadsTo(linked, skeleton)) return "its links lead back to this skeleton, a cycle OGRE would follow without end";
    if (mRow.size() >= kMostSkeletonsInARow && mRow.back() == skeleton)
        return "it would be skeleton " + std::to_string(mRow.size() + 1) +
               " in a row of links, each read within the reading of the one before, more than the " +
               std::to_string(kMostSkeletonsInARow) + " OGRE is given";
    return "";
}

void SkeletonLinks::opening(const std::string& skeleton) {
    // OGRE reads a skeleton as it prepares it, and prepares the skeletons
    // it links there: one is over, or failed, once it is neither preparing
    // nor loading. The row ends at the last one still at it.
    auto reading = [](const std::string& name) {
        Ogre::SkeletonManager* skeletons = Ogre::SkeletonManager::getSingletonPtr();
        Ogre::SkeletonPtr held = skeletons ? skeletons->getByName(name) : nullptr;
        if (!held) return false;
        const Ogre::Resource::LoadingState state = held->getLoadingState();
        return state == Ogre::Resource::LOADSTATE_PREPARING || state == Ogre::Resource::LOADSTATE_LOADING;
    };
    while (!mRow.empty() && !reading(mRow.back())) mRow.pop_back();
    mRow.push_back(skeleton);
}

void SkeletonLinks::record(const std::string& skeleton, std::vector<std::string> linked) {
    if (linked.empty())
        mLinks.erase(skeleton);
    else
        mLinks[skeleton] = std::move(linked);
}

bool SkeletonLinks::leadsTo(const std::string& from, const std::string& to) const {
    // Each skeleton is visited once: the walk ends within the skeletons recorded.
    std::vector<std::string> pending = {from};
    std::set<std::string> visited;
    while (!pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == to) return true;
        if (!visited.insert(name).second) continue;
        if (auto entry = mLinks.find(name); entry != mLinks.end())
            pending.insert(pending.end(), entry->second.begin(), entry->second.end());
    }
    return false;
}

SkeletonLinks& checkedSkeletonLinks() {
    static SkeletonLinks links;
    return links;
}

}  // namespace qv::loader
