#include "OgreChanges/LinkedSkeletonView.h"

#include <OgreAnimation.h>
#include <OgreAnimationState.h>

#include <memory>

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

// The skeletons `start` reaches through links, itself first, each once and
// none of those `met` holds, in OGRE's lookup order: depth first, links in
// turn. Those returned are added to `met`.
std::vector<Ogre::Skeleton*> reachedInLookupOrder(Ogre::Skeleton& start, std::set<const Ogre::Skeleton*>& met) {
    std::vector<Ogre::Skeleton*> order;
    std::vector<Ogre::Skeleton*> pending = {&start};
    while (!pending.empty()) {
        Ogre::Skeleton* skeleton = pending.back();
        pending.pop_back();
        if (!met.insert(skeleton).second) continue;
        order.push_back(skeleton);
        const auto& links = skeleton->getLinkedSkeletonAnimationSources();
        // Pushed last to first: the first link is walked first.
        for (auto link = links.rbegin(); link != links.rend(); ++link)
            if (link->pSkeleton) pending.push_back(&viewedSkeleton(*link->pSkeleton));
    }
    return order;
}

}  // namespace

LinkedSkeletonView::LinkedSkeletonView(const Ogre::SkeletonPtr& skeleton, const Ogre::Skeleton& linker)
    : Ogre::Skeleton(skeleton->getCreator(), skeleton->getName(), 0, skeleton->getGroup(), true),
      mSkeleton(skeleton),
      mLinker(linker) {}

std::vector<Ogre::Skeleton*> LinkedSkeletonView::walkedHere() const {
    // OGRE walks the linker's links in turn, from the first: the first
    // view it asks starts a walk.
    const LinkedSkeletonView* first = this;
    for (const Ogre::LinkedSkeletonAnimationSource& source : mLinker.getLinkedSkeletonAnimationSources()) {
        if (const auto* view = dynamic_cast<const LinkedSkeletonView*>(source.pSkeleton.get())) {
            first = view;
            break;
        }
    }
    std::set<const Ogre::Skeleton*>& met = first->mMet;
    if (first == this) met = {&mLinker};
    return reachedInLookupOrder(*mSkeleton, met);
}

Ogre::Animation* LinkedSkeletonView::_getAnimationImpl(const Ogre::String& name,
                                                       const Ogre::LinkedSkeletonAnimationSource** linker) const {
    // OGRE asks a link without a linker: the linker is the asking skeleton's link.
    if (linker) *linker = nullptr;
    if (tWalking) return nullptr;
    Walk walk;
    for (Ogre::Skeleton* skeleton : walkedHere())
        if (Ogre::Animation* animation = skeleton->Ogre::Skeleton::_getAnimationImpl(name)) return animation;
    return nullptr;
}

void LinkedSkeletonView::_refreshAnimationState(Ogre::AnimationStateSet* animSet) {
    if (tWalking) return;
    Walk walk;
    for (Ogre::Skeleton* skeleton : walkedHere()) skeleton->Ogre::Skeleton::_refreshAnimationState(animSet);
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
    std::set<const Ogre::Skeleton*> met;
    for (Ogre::Skeleton* reached : reachedInLookupOrder(skeleton, met)) {
        for (const Ogre::LinkedSkeletonAnimationSource& source : reached->getLinkedSkeletonAnimationSources()) {
            if (!source.pSkeleton || dynamic_cast<const LinkedSkeletonView*>(source.pSkeleton.get())) continue;
            // OGRE keeps the links by value and hands them out read only.
            const_cast<Ogre::LinkedSkeletonAnimationSource&>(source).pSkeleton =
                std::make_shared<LinkedSkeletonView>(source.pSkeleton, *reached);
        }
    }
}

}  // namespace qv::ogre
