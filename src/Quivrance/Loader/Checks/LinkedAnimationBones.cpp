/*
 * Keeps a skeleton's links to other skeletons only when every animation they bring moves bone
 * handles the skeleton has. linkedAnimationBonesProblem walks the linked skeleton and its own
 * links with a stack and a visited set, and compares each animation's highest track handle with
 * the bone count. leaveOutLinksPastBones runs it on each direct link and reports every failing
 * one. When any link fails, it rebuilds the link list from the kept links.
 */
#include "Quivrance/Loader/Checks/LinkedAnimationBones.h"

#include <OgreAnimation.h>
#include <OgreSkeleton.h>
#include <OgreSkeletonManager.h>

#include <set>
#include <vector>

#include "Quivrance/Core/ErrorReport.h"

namespace qv::loader {

std::string linkedAnimationBonesProblem(const Ogre::Skeleton& skeleton, const Ogre::Skeleton& linked) {
    const unsigned bones = skeleton.getNumBones();
    std::vector<const Ogre::Skeleton*> pending = {&linked};
    std::set<const Ogre::Skeleton*> visited;
    while (!pending.empty()) {
        const Ogre::Skeleton* source = pending.back();
        pending.pop_back();
        // A skeleton reached twice, through two links or through a cycle of links, is judged once,
        // so the walk always ends.
        if (!visited.insert(source).second) continue;
        for (unsigned short index = 0; index < source->getNumAnimations(); ++index) {
            const Ogre::Animation* animation = source->getAnimation(index);
            // The tracks are kept by handle: the last is the highest.
            const Ogre::Animation::NodeTrackList& tracks = animation->_getNodeTrackList();
            // Handles start at 0. With 2 bones, the handles 0 and 1 pass and a highest handle of 2
            // fails. An animation with no tracks passes.
            if (tracks.empty() || tracks.rbegin()->first < bones) continue;
            return "its animation '" + animation->getName() + "' moves bone " +
                   std::to_string(tracks.rbegin()->first) + ", but the skeleton '" + skeleton.getName() + "' has " +
                   std::to_string(bones) + " bones";
        }
        // Links are pushed after the skeleton's own animations are judged and are popped last
        // first, so the walk goes down its last link first.
        for (const Ogre::LinkedSkeletonAnimationSource& source2 : source->getLinkedSkeletonAnimationSources())
            if (source2.pSkeleton) pending.push_back(source2.pSkeleton.get());
    }
    return "";
}

void leaveOutLinksPastBones(Ogre::Skeleton& skeleton) {
    struct Link {
        std::string name;
        float scale;
        Ogre::SkeletonPtr linked;
    };
    std::vector<Link> kept;
    bool leftOut = false;
    for (const Ogre::LinkedSkeletonAnimationSource& source : skeleton.getLinkedSkeletonAnimationSources()) {
        // A link whose skeleton is not resolved is kept without being judged.
        const std::string problem = source.pSkeleton ? linkedAnimationBonesProblem(skeleton, *source.pSkeleton) : "";
        if (problem.empty()) {
            kept.push_back({source.skeletonName, source.scale, source.pSkeleton});
            continue;
        }
        leftOut = true;
        qv::core::reportDataError(skeleton.getName(), "the link to skeleton '" + source.skeletonName + "': " +
                                                          problem + "; the link is left out, the skeleton keeps "
                                                                    "its own animations");
    }
    if (!leftOut) return;
    // Removing every link and adding the kept ones back keeps their order. The copies in `kept`
    // hold what is still needed once the old entries are gone.
    skeleton.removeAllLinkedSkeletonAnimationSources();
    for (const Link& link : kept) {
        skeleton.addLinkedSkeletonAnimationSource(link.name, link.scale);
        // OGRE resolves a source added to a loaded skeleton only at its next
        // load: the one it had is given back.
        for (const Ogre::LinkedSkeletonAnimationSource& source : skeleton.getLinkedSkeletonAnimationSources())
            if (source.skeletonName == link.name && !source.pSkeleton)
                const_cast<Ogre::LinkedSkeletonAnimationSource&>(source).pSkeleton = link.linked;
    }
}

}  // namespace qv::loader
