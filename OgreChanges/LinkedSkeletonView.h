#pragma once
// A skeleton may link others for their animations, and those link others in
// turn. OGRE walks a skeleton's links by every path through them, again at
// each link: when an entity's animation states are made or refreshed, and
// when a name is looked up that no skeleton holds. A library linked by two
// others is walked twice, and twice again for each level of such sharing
// above it (2·D skeletons whose levels each share the next: 2^D walks,
// minutes at D = 30). A skeleton's links, once loaded, are handed to OGRE as
// views of the skeletons linked: a view walks all that its skeleton reaches
// through links, each skeleton once, in OGRE's own lookup order (the
// skeleton's own animations, then each link in turn, its own then its
// links'; the first of a name found is the one played, an earlier one hiding
// a later one), and gives OGRE no links of its own to walk again. What OGRE
// finds by each name is what it found without views, and an entity gets the
// same states; the cost is in step with the skeletons and links reached.
// A name several skeletons reached hold gives its state the length of the
// last of them in lookup order (OGRE alone: of the one its last path met). Asked for itself (its animations, bones and
// links) a view answers as its skeleton, so that code reading the links as
// written sees the skeletons themselves.

#include <OgreSkeleton.h>

namespace qv::ogre {

class LinkedSkeletonView : public Ogre::Skeleton {
public:
    explicit LinkedSkeletonView(const Ogre::SkeletonPtr& skeleton);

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
    Ogre::SkeletonPtr mSkeleton;
};

// The skeleton itself, for a view of one; else the skeleton given.
Ogre::Skeleton& viewedSkeleton(Ogre::Skeleton& skeleton);

// Hands each loaded link of the skeleton, and of every skeleton it reaches,
// to OGRE as a view of the skeleton linked (a link already viewed is kept).
void viewLinks(Ogre::Skeleton& skeleton);

}  // namespace qv::ogre
