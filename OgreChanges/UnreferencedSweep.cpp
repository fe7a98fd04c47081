/*
 * Unloads resources that nothing outside OGRE holds. isUnreferenced compares a resource's use
 * count against OGRE's count of system references, and unloadUnreferenced applies that test to
 * every loaded resource of one manager. unloadAllUnreferenced first runs OGRE's own per-group
 * unloading, then sweeps four managers in turn.
 */
#include "OgreChanges/UnreferencedSweep.h"

#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreSkeletonManager.h>
#include <OGRE/OgreTextureManager.h>

#include <vector>

namespace qv::ogre {

// A count above the system count means some holder outside OGRE's bookkeeping still keeps the
// resource, so it is not unloaded in either case.
bool isUnreferenced(const Ogre::ResourcePtr& resource, long useCount) {
    const long system = Ogre::ResourceGroupManager::RESOURCE_SYSTEM_NUM_REFERENCE_COUNTS;
    if (Ogre::ResourceGroupManager::getSingleton().resourceGroupExists(resource->getGroup())) {
        return useCount == system;
    }
    return useCount < system;
}

size_t unloadUnreferenced(Ogre::ResourceManager& manager, bool reloadableOnly) {
    // Collected first: unloading may change the manager's map.
    std::vector<Ogre::Resource*> unreferenced;
    Ogre::ResourceManager::ResourceMapIterator it = manager.getResourceIterator();
    while (it.hasMoreElements()) {
        // The pointer refers to the ResourcePtr held in the manager's map, so reading use_count()
        // through it does not add a reference of its own.
        const Ogre::ResourcePtr* resource = it.peekNextValuePtr();
        if ((!reloadableOnly || (*resource)->isReloadable()) && (*resource)->isLoaded() &&
            isUnreferenced(*resource, resource->use_count())) {
            unreferenced.push_back(resource->get());
        }
        it.moveNext();
    }
    for (Ogre::Resource* resource : unreferenced) resource->unload();
    return unreferenced.size();
}

void unloadAllUnreferenced() {
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const Ogre::String& group : groups.getResourceGroups()) {
        // The second argument limits OGRE's pass to reloadable resources; the manager sweeps below
        // take the rest, since they run with reloadableOnly left false.
        groups.unloadUnreferencedResourcesInGroup(group, true);
    }
    // The texture manager exists only once a render system is chosen.
    Ogre::ResourceManager* managers[] = {Ogre::SkeletonManager::getSingletonPtr(), Ogre::MeshManager::getSingletonPtr(),
                                         Ogre::TextureManager::getSingletonPtr(),
                                         Ogre::MaterialManager::getSingletonPtr()};
    for (Ogre::ResourceManager* manager : managers) {
        // A null entry, such as the texture manager before a render system exists, is skipped
        // rather than dereferenced.
        if (manager) unloadUnreferenced(*manager);
    }
}

}  // namespace qv::ogre
