#pragma once
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreResourceGroupManager.h>

#include <string>

namespace qv::resource {

// Whether a description's mesh name can be had: a mesh OGRE already holds
// (its prefab meshes, or one a script made through the mesh manager) or a
// file in one of the game's resource groups. Checked before loading, so a
// misspelt name is said in the game's words rather than as OGRE's lookup.
inline bool meshIsAvailable(const std::string& meshName) {
    if (Ogre::MeshManager::getSingletonPtr() && Ogre::MeshManager::getSingleton().resourceExists(meshName))
        return true;
    return Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(meshName);
}

}  // namespace qv::resource
