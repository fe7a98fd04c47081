#pragma once
// What a skeleton takes from the skeletons it links ("use that skeleton's
// animations"), judged as soon as the skeleton is loaded: OGRE reads a
// linked skeleton only once the linking one is read, so neither file's
// check alone sees both. OGRE plays a linked animation on the bones of the
// skeleton that links it, by the handles the animation's tracks name, and
// takes a base key frame from the animation it names wherever the
// skeleton's own animations and links hold it. Each fault is a data error
// naming the skeleton file:
// - an animation taken through a link (OGRE takes each name from the
//   skeleton itself, else from the first link that holds it, looking
//   through the linked skeleton's own links as well) moving a bone this
//   skeleton lacks: OGRE asserts looking the bone up on the first frame
//   that plays it; or a link leading back to the skeleton (LinkedSkeletonFit.h,
//   the rule an animation bank is judged by too). The link is left out
//   ("Data error in hero.skeleton: the link to skeleton 'dance.skeleton':
//   the animation 'Spin' moves bone 7, but the skeleton 'hero.skeleton' has
//   3 bones; the link is left out, the skeleton keeps its own animations");
// - an animation's base key frame naming an animation the skeleton does
//   not hold itself (the file's check judges the others) when no link
//   holds it either, or when the animation found lacks a track of one of
//   the bones the animation moves or keeps no key frame in it: OGRE throws
//   out of the first frame, or asserts. The base key frame is left out
//   ("... animation 'Hop' base key frame: animation 'Wave' of skeleton
//   'wave.skeleton' has no track of bone 1; the base key frame is left
//   out").
// Links that name no skeleton or lead back to the skeleton are left out
// before, as the skeleton's file is read (SkeletonLinks.h). The links kept
// are handed to OGRE as views that walk what they reach once
// (OgreChanges/LinkedSkeletonView.h).

namespace Ogre {
class Skeleton;
}

namespace qv::loader {

// The checks above on a loaded skeleton.
void checkSkeletonLinks(Ogre::Skeleton& skeleton);

// Runs them whenever a skeleton finishes loading (installed once).
void installSkeletonLinksCheck();

}  // namespace qv::loader
