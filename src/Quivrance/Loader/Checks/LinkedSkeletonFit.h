#pragma once
// A skeleton takes animations from another when it links it: a link in its
// file ("use that skeleton's animations", SkeletonLinks.h) or an animation
// bank a visual adds. OGRE looks an animation's name up in the skeleton's
// own animations first, then in each link in order (the linked skeleton's
// own, then its links', each in turn): the first of a name found is the one
// played, an earlier one hiding a later one of the same name. It plays a
// linked animation on the bones of the skeleton that links it, each track on
// the bone of the track's handle there. A track of a handle past that
// skeleton's bones ends the process when it plays (OGRE's bone lookup
// asserts), and a linked skeleton whose links lead back to the one that
// links it makes OGRE recurse without end when an entity's animations are
// refreshed. This is the one rule for both: the file's links are judged once
// the skeletons linked are loaded (SkeletonLinksCheck.h), a bank as a visual
// takes it (Visual.h). The links OGRE holds now are followed, each skeleton
// once.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Ogre {
class Animation;
class Skeleton;
}  // namespace Ogre

namespace qv::loader {

// An animation a skeleton takes through a link, and the skeleton that holds it.
struct LinkedAnimation {
    const Ogre::Animation* animation;
    const Ogre::Skeleton* holder;
};
using LinkedAnimations = std::map<std::string, LinkedAnimation>;

// The names of the skeleton's own animations.
std::set<std::string> ownAnimationNames(const Ogre::Skeleton& skeleton);

// "" when `target` may take the animations `linked` (loaded) gives it
// after the names `taken` (its own and those of the links before), else
// what is wrong, naming `target`, in words that follow "the skeleton
// 'linked': " or "the link to skeleton 'linked': " ("the animation 'Far'
// moves bone 2, but the skeleton 'hero.skeleton' has 2 bones"). `found`
// gets the animations the link gives, by name, when it may.
std::string linkedSkeletonProblem(const Ogre::Skeleton& target, const Ogre::Skeleton& linked,
                                  const std::set<std::string>& taken, LinkedAnimations& found);

// The same for `linked` linked after the skeletons `target` links now of
// the names given (an animation bank added to a visual).
std::string linkedSkeletonProblem(const Ogre::Skeleton& target, const std::vector<std::string>& linkedBefore,
                                  const Ogre::Skeleton& linked);

}  // namespace qv::loader
