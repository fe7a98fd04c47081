#pragma once
#include <OGRE/OgreResourceManager.h>

namespace qv::ogre {

// Whether only OGRE's own bookkeeping uses a resource: exactly OGRE's count of
// system references while its group exists, fewer once its group is gone.
bool isUnreferenced(const Ogre::ResourcePtr& resource, long useCountWithoutCaller);

// Unloads every unreferenced resource of one manager (reloadable ones only
// when asked). Returns how many were unloaded.
size_t unloadUnreferenced(Ogre::ResourceManager& manager, bool reloadableOnly = false);

// The package unlinking sweep: OGRE's per-group unloading of reloadable
// resources, then the skeleton, mesh, texture and material managers, in that
// order.
void unloadAllUnreferenced();

}  // namespace qv::ogre
