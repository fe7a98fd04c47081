/*
 * Judges one link of a skeleton the way OGRE would use it: which animations it gives, and whether
 * they fit the skeleton's bones. collectLinked walks the linked skeleton and its links
 * depth-first, each once, gathering by name the animations not already taken, and stops at a link
 * back to the target. The first linkedSkeletonProblem compares each gathered animation's highest
 * track handle with the target's bone count and adds them to `found` only when all fit. The second
 * first rebuilds the taken names from the target's own animations and the earlier links named in
 * `linkedBefore`, then judges the new link.
 */
#include "Quivrance/Loader/Checks/LinkedSkeletonFit.h"

#include <OgreAnimation.h>
#include <OgreSkeleton.h>

#include <algorithm>

namespace qv::loader {

namespace {

std::string bonesText(unsigned short bones) { return std::to_string(bones) + (bones == 1 ? " bone" : " bones"); }

bool isTarget(const Ogre::Skeleton& skeleton, const Ogre::Skeleton& target) {
    // The name is matched as well, so another skeleton object with the target's name counts as the
    // target.
    return &skeleton == &target || skeleton.getName() == target.getName();
}

// The animations OGRE finds through `linked` for the names not taken
// before, as it looks them up: the skeleton's own, then its links', in
// order, the first of a name found kept; each skeleton looked through once.
// A link back to `target` is a cycle: what is wrong, else "".
std::string collectLinked(const Ogre::Skeleton& target, const Ogre::Skeleton& linked, const Ogre::Skeleton& skeleton,
                          const std::set<std::string>& taken, std::set<const Ogre::Skeleton*>& visited,
                          LinkedAnimations& found) {
    if (!visited.insert(&skeleton).second) return "";
    if (isTarget(skeleton, target))
        return &skeleton == &linked ? "it is the skeleton '" + target.getName() +
                                          "' itself, a cycle OGRE would follow without end"
                                    : "its links lead back to the skeleton '" + target.getName() +
                                          "', a cycle OGRE would follow without end";
    for (unsigned short index = 0; index < skeleton.getNumAnimations(); ++index) {
        const Ogre::Animation* animation = skeleton.getAnimation(index);
        // emplace leaves a name already found untouched, so the first one met in this walk is the
        // one kept, the skeleton's own before its links'.
        if (!taken.count(animation->getName()))
            found.emplace(animation->getName(), LinkedAnimation{animation, &skeleton});
    }
    for (const Ogre::LinkedSkeletonAnimationSource& source : skeleton.getLinkedSkeletonAnimationSources()) {
        if (!source.pSkeleton) continue;
        std::string problem = collectLinked(target, linked, *source.pSkeleton, taken, visited, found);
        if (!problem.empty()) return problem;
    }
    return "";
}

}  // namespace

std::set<std::string> ownAnimationNames(const Ogre::Skeleton& skeleton) {
    std::set<std::string> names;
    for (unsigned short index = 0; index < skeleton.getNumAnimations(); ++index)
        names.insert(skeleton.getAnimation(index)->getName());
    return names;
}

std::string linkedSkeletonProblem(const Ogre::Skeleton& target, const Ogre::Skeleton& linked,
                                  const std::set<std::string>& taken, LinkedAnimations& found) {
    LinkedAnimations given;
    std::set<const Ogre::Skeleton*> visited;
    // Animations are gathered into `given` and merged only when they all fit, so a refused link
    // adds nothing to `found`.
    if (std::string cycle = collectLinked(target, linked, linked, taken, visited, given); !cycle.empty()) return cycle;
    const unsigned short bones = target.getNumBones();
    // The map runs in name order, so the failing name that comes first alphabetically is the one
    // reported. A target of 2 bones fails on a track of handle 2.
    for (const auto& [name, lent] : given) {
        // The tracks are kept by handle: the last is the highest.
        const Ogre::Animation::NodeTrackList& tracks = lent.animation->_getNodeTrackList();
        if (tracks.empty() || tracks.rbegin()->first < bones) continue;
        const std::string whose = lent.holder == &linked ? "" : " of its linked skeleton '" + lent.holder->getName() + "'";
        return "the animation '" + name + "'" + whose + " moves bone " + std::to_string(tracks.rbegin()->first) +
               ", but the skeleton '" + target.getName() + "' has " + bonesText(bones);
    }
    found.insert(given.begin(), given.end());
    return "";
}

std::string linkedSkeletonProblem(const Ogre::Skeleton& target, const std::vector<std::string>& linkedBefore,
                                  const Ogre::Skeleton& linked) {
    std::set<std::string> taken = ownAnimationNames(target);
    for (const Ogre::LinkedSkeletonAnimationSource& source : target.getLinkedSkeletonAnimationSources()) {
        if (!source.pSkeleton ||
            std::find(linkedBefore.begin(), linkedBefore.end(), source.skeletonName) == linkedBefore.end())
            continue;
        LinkedAnimations before;
        // The result is not looked at. An earlier link that fails leaves `before` empty, so it
        // takes no names.
        linkedSkeletonProblem(target, *source.pSkeleton, taken, before);
        for (const auto& entry : before) taken.insert(entry.first);
    }
    LinkedAnimations found;
    return linkedSkeletonProblem(target, linked, taken, found);
}

}  // namespace qv::loader
