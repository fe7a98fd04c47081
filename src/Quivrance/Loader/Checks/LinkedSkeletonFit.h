#pragma once
// A skeleton lends its animations to another when that one links it: a link
// in the other's file ("use that skeleton's animations", SkeletonLinks.h) or
// an animation bank a visual adds. OGRE plays a lent animation on the bones
// of the skeleton that links it, each track on the bone of the track's
// handle there, and looks animations up through the links of the lent
// skeleton too. A track of a handle past that skeleton's bones ends the
// process when it plays (OGRE's bone lookup asserts), and a lent skeleton
// whose links lead back to the one that links it makes OGRE recurse without
// end when an entity's animations are refreshed. The links OGRE holds now
// are followed (file links and banks alike), each skeleton once.

#include <string>

namespace Ogre {
class Skeleton;
}

namespace qv::loader {

// "" when `linked` (loaded) may lend its animations to `target`, else what
// is wrong (naming `target`), in words that follow "the skeleton 'linked': ".
std::string linkedSkeletonProblem(const Ogre::Skeleton& target, const Ogre::Skeleton& linked);

}  // namespace qv::loader
