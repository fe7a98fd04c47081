#pragma once
// Linking a skeleton's animations into an entity's skeleton. OGRE leaves the
// source unloaded when it is added through a skeleton instance, so the
// source skeleton is loaded first (an unknown file throws before anything
// changes) and then set on the new source.

#include <OgreSkeletonInstance.h>
#include <OgreSkeletonManager.h>

#include <string>

namespace qv::resource {

inline void linkSkeletonSource(Ogre::SkeletonInstance* skeleton, const std::string& name) {
    auto& skeletons = Ogre::SkeletonManager::getSingleton();
    Ogre::SkeletonPtr source = skeletons.getByName(name, Ogre::RGN_AUTODETECT);
    if (!source) source = Ogre::static_pointer_cast<Ogre::Skeleton>(skeletons.load(name, Ogre::RGN_AUTODETECT));
    source->load();
    skeleton->addLinkedSkeletonAnimationSource(name, 1.0f);
    for (const Ogre::LinkedSkeletonAnimationSource& linked : skeleton->getLinkedSkeletonAnimationSources())
        if (!linked.pSkeleton && linked.skeletonName == name)
            const_cast<Ogre::LinkedSkeletonAnimationSource&>(linked).pSkeleton = source;
}

}  // namespace qv::resource
