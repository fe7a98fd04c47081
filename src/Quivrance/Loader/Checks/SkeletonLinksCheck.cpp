#include "Quivrance/Loader/Checks/SkeletonLinksCheck.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreResourceGroupManager.h>
#include <OgreSkeleton.h>
#include <OgreSkeletonManager.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Core/ErrorReport.h"

namespace qv::loader {

namespace {

// An animation a skeleton takes through its links, and the skeleton that
// holds it.
struct LinkedAnimation {
    const Ogre::Animation* animation;
    const Ogre::Skeleton* holder;
};
using LinkedAnimations = std::map<std::string, LinkedAnimation>;

std::set<std::string> ownAnimationNames(const Ogre::Skeleton& skeleton) {
    std::set<std::string> names;
    for (unsigned short index = 0; index < skeleton.getNumAnimations(); ++index)
        names.insert(skeleton.getAnimation(index)->getName());
    return names;
}

// The animations OGRE finds through a linked skeleton for the names not
// taken before, as it looks them up: the skeleton's own, then its links',
// in order, the first of a name found kept. Each skeleton is looked
// through once (the file's check leaves out the links that lead back).
void collectLinked(const Ogre::Skeleton& linked, const std::set<std::string>& taken,
                   std::set<const Ogre::Skeleton*>& visited, LinkedAnimations& found) {
    if (!visited.insert(&linked).second) return;
    for (unsigned short index = 0; index < linked.getNumAnimations(); ++index) {
        const Ogre::Animation* animation = linked.getAnimation(index);
        if (!taken.count(animation->getName())) found.emplace(animation->getName(), LinkedAnimation{animation, &linked});
    }
    for (const Ogre::LinkedSkeletonAnimationSource& source : linked.getLinkedSkeletonAnimationSources())
        if (source.pSkeleton) collectLinked(*source.pSkeleton, taken, visited, found);
}

// What is wrong with playing the animations found through `linked` on a
// skeleton of `bones` bones, "" when nothing: the first that moves a bone
// past them.
std::string bonesProblem(const LinkedAnimations& animations, const Ogre::Skeleton& linked, unsigned short bones) {
    for (const auto& [name, found] : animations) {
        const Ogre::Animation::NodeTrackList& tracks = found.animation->_getNodeTrackList();
        if (tracks.empty() || tracks.rbegin()->first < bones) continue;
        const std::string which = found.holder == &linked ? "its animation '" + name + "'"
                                                          : "the animation '" + name + "' it links from skeleton '" +
                                                                found.holder->getName() + "'";
        return which + " moves bone " + std::to_string(tracks.lower_bound(bones)->first);
    }
    return "";
}

std::string bonesText(unsigned short bones) { return std::to_string(bones) + (bones == 1 ? " bone" : " bones"); }

// Leaves out each link taking an animation that moves a bone the skeleton
// lacks; what the links kept give, by name.
LinkedAnimations judgeLinks(Ogre::Skeleton& skeleton, std::set<std::string> taken) {
    struct Link {
        std::string name;
        Ogre::Real scale;
        Ogre::SkeletonPtr skeleton;
    };
    std::vector<Link> kept;
    bool leftOut = false;
    LinkedAnimations linked;
    for (const Ogre::LinkedSkeletonAnimationSource& source : skeleton.getLinkedSkeletonAnimationSources()) {
        if (source.pSkeleton) {
            // A link left out gives nothing: the names it would have taken
            // are looked up in the links after it.
            LinkedAnimations found;
            std::set<const Ogre::Skeleton*> visited;
            collectLinked(*source.pSkeleton, taken, visited, found);
            if (std::string problem = bonesProblem(found, *source.pSkeleton, skeleton.getNumBones()); !problem.empty()) {
                qv::core::reportDataError(skeleton.getName(), "the link to skeleton '" + source.skeletonName + "': " +
                                                                  problem + ", but this skeleton has " +
                                                                  bonesText(skeleton.getNumBones()) +
                                                                  "; the link is left out, the skeleton keeps its own "
                                                                  "animations");
                leftOut = true;
                continue;
            }
            for (auto& entry : found) taken.insert(entry.first);
            linked.insert(found.begin(), found.end());
        }
        kept.push_back({source.skeletonName, source.scale, source.pSkeleton});
    }
    if (leftOut) {
        // OGRE resolves a link added to a loaded skeleton only when the
        // skeleton is loaded again: each link kept gets back the skeleton
        // it had.
        skeleton.removeAllLinkedSkeletonAnimationSources();
        for (const Link& link : kept) skeleton.addLinkedSkeletonAnimationSource(link.name, link.scale);
        for (const Ogre::LinkedSkeletonAnimationSource& source : skeleton.getLinkedSkeletonAnimationSources())
            for (const Link& link : kept)
                if (!source.pSkeleton && link.name == source.skeletonName)
                    const_cast<Ogre::LinkedSkeletonAnimationSource&>(source).pSkeleton = link.skeleton;
    }
    return linked;
}

// What is wrong with a base key frame taken from `base` for `animation`,
// "" when nothing.
std::string baseProblem(const Ogre::Animation& animation, const LinkedAnimation& base) {
    const std::string what = "animation '" + base.animation->getName() + "' of skeleton '" + base.holder->getName() + "'";
    for (const auto& entry : animation._getNodeTrackList()) {
        const std::string bone = " bone " + std::to_string(entry.first);
        if (!base.animation->hasNodeTrack(entry.first)) return what + " has no track of" + bone;
        if (base.animation->getNodeTrack(entry.first)->getNumKeyFrames() == 0) return what + " has no key frame of" + bone;
    }
    return "";
}

// Leaves out each base key frame OGRE would look for in the links and
// could not take there.
void judgeLinkedBaseKeyFrames(Ogre::Skeleton& skeleton, const std::set<std::string>& own,
                              const LinkedAnimations& linked) {
    for (unsigned short index = 0; index < skeleton.getNumAnimations(); ++index) {
        Ogre::Animation& animation = *skeleton.getAnimation(index);
        const std::string& baseName = animation.getBaseKeyFrameAnimationName();
        if (!animation.getUseBaseKeyFrame() || baseName.empty() || own.count(baseName)) continue;
        const auto base = linked.find(baseName);
        const std::string problem = base == linked.end()
                                        ? "neither the skeleton nor the skeletons it links have an animation '" +
                                              baseName + "'"
                                        : baseProblem(animation, base->second);
        if (problem.empty()) continue;
        qv::core::reportDataError(skeleton.getName(), "animation '" + animation.getName() + "' base key frame: " +
                                                          problem + "; the base key frame is left out");
        animation.setUseBaseKeyFrame(false);
    }
}

class SkeletonLinksListener : public Ogre::Resource::Listener {
public:
    void loadingComplete(Ogre::Resource* resource) override {
        checkSkeletonLinks(static_cast<Ogre::Skeleton&>(*resource));
    }
};

// Gives every skeleton the check as soon as OGRE creates it.
class SkeletonLinksWatch : public Ogre::ResourceGroupListener {
public:
    void resourceCreated(const Ogre::ResourcePtr& resource) override {
        static SkeletonLinksListener listener;
        if (resource && resource->getCreator() == Ogre::SkeletonManager::getSingletonPtr())
            resource->addListener(&listener);
    }
};

}  // namespace

void checkSkeletonLinks(Ogre::Skeleton& skeleton) {
    const std::set<std::string> own = ownAnimationNames(skeleton);
    const LinkedAnimations linked = judgeLinks(skeleton, own);
    judgeLinkedBaseKeyFrames(skeleton, own, linked);
}

std::string linkedBonesProblem(const Ogre::Skeleton& skeleton, const std::vector<std::string>& linkedBefore,
                               const Ogre::Skeleton& linked) {
    std::set<std::string> taken = ownAnimationNames(skeleton);
    LinkedAnimations before;
    std::set<const Ogre::Skeleton*> visited;
    for (const Ogre::LinkedSkeletonAnimationSource& source : skeleton.getLinkedSkeletonAnimationSources())
        if (source.pSkeleton && std::find(linkedBefore.begin(), linkedBefore.end(), source.skeletonName) != linkedBefore.end())
            collectLinked(*source.pSkeleton, taken, visited, before);
    for (const auto& entry : before) taken.insert(entry.first);
    LinkedAnimations found;
    visited.clear();
    collectLinked(linked, taken, visited, found);
    const std::string problem = bonesProblem(found, linked, skeleton.getNumBones());
    if (problem.empty()) return "";
    return problem + ", but the skeleton '" + skeleton.getName() + "' has " + bonesText(skeleton.getNumBones());
}

void installSkeletonLinksCheck() {
    static SkeletonLinksWatch watch;
    qv::ogre::listenToResourceGroups(watch);
}

}  // namespace qv::loader
