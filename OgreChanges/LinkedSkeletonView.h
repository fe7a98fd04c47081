#pragma once
// A skeleton may link others for their animations, and those link others in
// turn. OGRE walks a skeleton's links by every path through them, again at
// each link: when an entity's animation states are made or refreshed, and
// when a name is looked up that no skeleton holds. A library linked by two
// others is walked twice, and twice again for each level of such sharing
// above it (2·D skeletons whose levels each share the next: 2^D walks,
// minutes at D = 30). A skeleton's links, once loaded, are handed to OGRE as
// views of the skeletons linked. OGRE asks a skeleton's own animations, then
// each of its links in turn; the view of its first link starts the walk, and
// each view walks what its skeleton reaches through links that the views of
// the links before it did not: over all its links, the skeleton's walk meets
// each skeleton it reaches once, in OGRE's own lookup order (the skeleton's
// own animations, then each link in turn, its own then its links'; the first
// of a name found is the one played, an earlier one hiding a later one). A
// view gives OGRE no links of its own to walk again. What OGRE finds by each
// name is what it found without views, and an entity gets the same states;
// the cost is in step with the skeletons and links reached, however many
// links share them.
// A name several skeletons reached hold gives its state the length of the
// last of them in lookup order (OGRE alone: of the one its last path met).
// Links added to a loaded skeleton while the game runs (an animation bank's,
// Visual::addAnimationBank) are OGRE's own, not views: such a link walks its
// skeleton and what that reaches by itself, beside the views' walk, so a
// skeleton reached both through it and through a view is met twice, the
// later meeting giving its state's length. Asked for itself (its
// animations, bones and links) a view answers as its skeleton, so that code
// reading the links as written sees the skeletons themselves.

#include <OgreSkeleton.h>

#include <set>
#include <vector>

namespace qv::ogre {

class LinkedSkeletonView : public Ogre::Skeleton {
public:
    // A view of `skeleton` for a link of `linker`, which holds the view.
    LinkedSkeletonView(const Ogre::SkeletonPtr& skeleton, const Ogre::Skeleton& linker);

    // OGRE's walks through the skeleton and all it reaches, each once.
    Ogre::Animation* _getAnimationImpl(const Ogre::String& name,
                                       const Ogre::LinkedSkeletonAnimationSource** linker = 0) const override;
    void _refreshAnimationState(Ogre::AnimationStateSet* animSet) override;
    void _initAnimationState(Ogre::AnimationStateSet* animSet) override;

    // The skeleton's own, as written.
    unsigned short getNumAnimations() const override;
    Ogre::Animation* getAnimation(unsigned short index) const override;
    using Ogre::Skeleton::getAnimation;
    unsigned short getNumBones() const override;
    Ogre::Bone* getBone(unsigned short handle) const override;
    using Ogre::Skeleton::getBone;
    const LinkedSkeletonAnimSourceList& getLinkedSkeletonAnimationSources() const override;

    const Ogre::SkeletonPtr& skeleton() const { return mSkeleton; }

private:
    // The skeletons this view walks in OGRE's walk of the linker's links:
    // those its skeleton reaches that no view of an earlier link met.
    std::vector<Ogre::Skeleton*> walkedHere() const;

    Ogre::SkeletonPtr mSkeleton;
    // The linker holds the view among its links: it outlives it.
    const Ogre::Skeleton& mLinker;
    // Kept by the view of the linker's first link, which OGRE asks first in
    // each walk of the linker's links: the skeletons met so far in that walk.
    mutable std::set<const Ogre::Skeleton*> mMet;
};

// The skeleton itself, for a view of one; else the skeleton given.
Ogre::Skeleton& viewedSkeleton(Ogre::Skeleton& skeleton);

// Hands each loaded link of the skeleton, and of every skeleton it reaches,
// to OGRE as a view of the skeleton linked (a link already viewed is kept).
void viewLinks(Ogre::Skeleton& skeleton);

}  // namespace qv::ogre
