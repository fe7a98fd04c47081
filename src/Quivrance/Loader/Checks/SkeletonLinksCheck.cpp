#include "Quivrance/Loader/Checks/SkeletonLinksCheck.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreResourceGroupManager.h>
#include <OgreSkeleton.h>
#include <OgreSkeletonManager.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OgreChanges/LinkedSkeletonView.h"
#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/LinkedSkeletonFit.h"

namespace qv::loader {

namespace {

// Leaves out each link the skeleton may not take its animations through
// (LinkedSkeletonFit.h); what the links kept give, by name.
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
            if (std::string problem = linkedSkeletonProblem(skeleton, *source.pSkeleton, taken, found);
                !problem.empty()) {
                qv::core::reportDataError(skeleton.getName(), "the link to skeleton '" + source.skeletonName + "': " +
                                                                  problem +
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
    qv::ogre::viewLinks(skeleton);
}

void installSkeletonLinksCheck() {
    static SkeletonLinksWatch watch;
    qv::ogre::listenToResourceGroups(watch);
}

}  // namespace qv::loader
