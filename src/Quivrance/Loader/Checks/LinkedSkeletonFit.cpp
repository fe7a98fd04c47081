#include "Quivrance/Loader/Checks/LinkedSkeletonFit.h"

#include <OgreAnimation.h>
#include <OgreSkeleton.h>

#include <set>
#include <vector>

namespace qv::loader {

std::string linkedSkeletonProblem(const Ogre::Skeleton& target, const Ogre::Skeleton& linked) {
    const unsigned short bones = target.getNumBones();
    std::vector<const Ogre::Skeleton*> pending = {&linked};
    std::set<const Ogre::Skeleton*> visited;
    while (!pending.empty()) {
        const Ogre::Skeleton* skeleton = pending.back();
        pending.pop_back();
        if (!visited.insert(skeleton).second) continue;
        if (skeleton == &target || skeleton->getName() == target.getName())
            return skeleton == &linked ? "it is the skeleton '" + target.getName() +
                                             "' itself, a cycle OGRE would follow without end"
                                       : "its links lead back to the skeleton '" + target.getName() +
                                             "', a cycle OGRE would follow without end";
        for (unsigned short index = 0; index < skeleton->getNumAnimations(); ++index) {
            const Ogre::Animation* animation = skeleton->getAnimation(index);
            const auto& tracks = animation->_getNodeTrackList();
            if (tracks.empty() || tracks.rbegin()->first < bones) continue;
            const std::string whose = skeleton == &linked ? "" : " of its linked skeleton '" + skeleton->getName() + "'";
            return "the animation '" + animation->getName() + "'" + whose + " moves bone " +
                   std::to_string(tracks.rbegin()->first) + ", but the skeleton '" + target.getName() + "' has " +
                   std::to_string(bones) + " bones";
        }
        for (const Ogre::LinkedSkeletonAnimationSource& source : skeleton->getLinkedSkeletonAnimationSources())
            if (source.pSkeleton) pending.push_back(source.pSkeleton.get());
    }
    return "";
}

}  // namespace qv::loader
