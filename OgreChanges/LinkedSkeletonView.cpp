#include "OgreChanges/LinkedSkeletonView.h"

#include <OgreAnimation.h>
#include <OgreAnimationState.h>

#include <memory>
#include <set>
#include <vector>

namespace qv::ogre {

namespace {

// Set while a view walks: the views met inside give nothing, so that each
// skeleton the walk meets is asked for its own animations only.
thread_local bool tWalking = false;

class Walk {
public:
    Walk() { tWalking = true; }
    ~Walk() { tWalking = false; }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
};

// The skeletons `root` reaches through links, itself first, each once, in
// OGRE's lookup order: depth first, links in turn.
std::vector<Ogre::Skeleton*> reachedInLookupOrder(Ogre::Skeleton& root) {
    std::vector<Ogre::Skeleton*> order;
    std::set<const Ogre::Skeleton*> seen;
    std::vector<Ogre::Skeleton*> pending = {&root};
    while (!pending.empty()) {
        Ogre::Skeleton* skeleton = pending.back();
        pending.pop_back();
        if (!seen.insert(skeleton).second) continue;
        order.push_back(skeleton);
        const auto& links = skeleton->getLinkedSkeletonAnimationSources();
        // Pushed last to first: the first link is walked first.
        for (auto link = links.rbegin(); link != links.rend(); ++link)
            if (link->pSkeleton) pending.push_back(&viewedSkeleton(*link->pSkeleton));
    }
    return order;
}

}  // namespace

LinkedSkeletonView::LinkedSkeletonView(const Ogre::SkeletonPtr& skeleton)
    : Ogre::Skeleton(skeleton->getCreator(), skeleton->getName(), 0, skeleton->getGroup(), true), mSkeleton(skeleton) {}

Ogre::Animation* LinkedSkeletonView::_getAnimationImpl(const Ogre::String& name,
                                                       const Ogre::LinkedSkeletonAnimationSource** linker) const {
    // OGRE asks a link without a linker: the linker is the asking skeleton's link.
    if (linker) *linker = nullptr;
    if (tWalking) return nullptr;
    Walk walk;
    for (Ogre::Skeleton* skeleton : reachedInLookupOrder(*mSkeleton))
        if (Ogre::Animation* animation = skeleton->Ogre::Skeleton::_getAnimationImpl(name)) return animation;
    return nullptr;
}

void LinkedSkeletonView::_refreshAnimationState(Ogre::AnimationStateSet* animSet) {
    if (tWalking) return;
    Walk walk;
    for (Ogre::Skeleton* skeleton : reachedInLookupOrder(*mSkeleton))
        skeleton->Ogre::Skeleton::_refreshAnimationState(animSet);
}

void LinkedSkeletonView::_initAnimationState(Ogre::AnimationStateSet* animSet) {
    animSet->removeAllAnimationStates();
    _refreshAnimationState(animSet);
}

unsigned short LinkedSkeletonView::getNumAnimations() const { return mSkeleton->getNumAnimations(); }

Ogre::Animation* LinkedSkeletonView::getAnimation(unsigned short index) const { return mSkeleton->getAnimation(index); }

unsigned short LinkedSkeletonView::getNumBones() const { return mSkeleton->getNumBones(); }

Ogre::Bone* LinkedSkeletonView::getBone(unsigned short handle) const { return mSkeleton->getBone(handle); }

const Ogre::Skeleton::LinkedSkeletonAnimSourceList& LinkedSkeletonView::getLinkedSkeletonAnimationSources() const {
    return mSkeleton->getLinkedSkeletonAnimationSources();
}

Ogre::Skeleton& viewedSkeleton(Ogre::Skeleton& skeleton) {
    const auto* view = dynamic_cast<const LinkedSkeletonView*>(&skeleton);
    return view ? *view->skeleton() : skeleton;
}

void viewLinks(Ogre::Skeleton& skeleton) {
    // Every skeleton reached, each once: a skeleton OGRE loads for a link
    // may have been read before its own links were.
    for (Ogre::Skeleton* reached : reachedInLookupOrder(skeleton)) {
        for (const Ogre::LinkedSkeletonAnimationSource& source : reached->getLinkedSkeletonAnimationSources()) {
            if (!source.pSkeleton || dynamic_cast<const LinkedSkeletonView*>(source.pSkeleton.get())) continue;
            // OGRE keeps the links by value and hands them out read only.
            const_cast<Ogre::LinkedSkeletonAnimationSource&>(source).pSkeleton =
                std::make_shared<LinkedSkeletonView>(source.pSkeleton);
        }
    }
}

}  // namespace qv::ogre
