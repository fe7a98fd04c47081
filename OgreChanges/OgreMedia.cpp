/*
 * Tells whether resource locations lie in OGRE's media folder by comparing canonical paths, so
 * that links and ".." are resolved before the comparison.
 */
#include "OgreChanges/OgreMedia.h"

#include <OGRE/OgreResourceGroupManager.h>

#include <filesystem>

#include "Platform/Files/RealPaths.h"

#ifndef QV_OGRE_MEDIA_DIR
#define QV_OGRE_MEDIA_DIR "/usr/share/OGRE/Media"
#endif

namespace qv::ogre {

namespace {

std::filesystem::path canonicalFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::path resolved = qv::platform::weaklyRealPath(folder, error);
    // When the path cannot be resolved, its lexically normal form is compared instead.
    return error ? std::filesystem::path(folder).lexically_normal() : resolved;
}

}  // namespace

const std::string& ogreMediaFolder() {
    static const std::string folder = QV_OGRE_MEDIA_DIR;
    return folder;
}

bool isOgreMediaLocation(const std::string& locationName) {
    // The media folder is resolved only once, on the first call.
    static const std::filesystem::path media = canonicalFolder(ogreMediaFolder());
    const std::filesystem::path relative = canonicalFolder(locationName).lexically_relative(media);
    // With media /usr/share/OGRE/Media, a location at Media/materials gives "materials" and counts
    // as inside. /usr/share/OGRE gives "..", which is outside. The media folder itself gives ".",
    // which counts as inside.
    return !relative.empty() && *relative.begin() != "..";
}

bool isOgreMediaGroup(const std::string& group) {
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (!groups || !groups->resourceGroupExists(group)) return false;
    const Ogre::ResourceGroupManager::LocationList& locations = groups->getResourceLocationList(group);
    // A group without locations is not counted as OGRE's media.
    if (locations.empty()) return false;
    for (const Ogre::ResourceGroupManager::ResourceLocation& location : locations) {
        if (!isOgreMediaLocation(location.archive->getName())) return false;
    }
    return true;
}

}  // namespace qv::ogre
