#pragma once
// A skeleton plays the animations of the skeletons linked to it ("use that
// skeleton's animations", from its file or from an animation bank) on its
// own bones, found by the handles the linked animations' tracks name, and
// so do the skeletons linked to those in turn. OGRE looks such a handle up
// unchecked when the animation plays: one past the skeleton's bones ends the
// process at its assert. A skeleton of more bones than the one it is linked
// to is therefore judged before the link is used.

#include <string>

namespace Ogre {
class Skeleton;
}

namespace qv::loader {

// "" when every animation `linked` brings (its own and, through its links,
// those of the skeletons it links) moves bones `skeleton` has, else the first
// that does not, as "its animation 'Wave' moves bone 2, but the skeleton
// 'hero.skeleton' has 2 bones". Each skeleton is looked at once.
std::string linkedAnimationBonesProblem(const Ogre::Skeleton& skeleton, const Ogre::Skeleton& linked);

// Leaves out every link of the skeleton whose animations move bones it
// lacks, each said in a data error naming the skeleton's file; the other
// links are kept, in their order.
void leaveOutLinksPastBones(Ogre::Skeleton& skeleton);

}  // namespace qv::loader
