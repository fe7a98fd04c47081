#include "Quivrance/Resource/FMovies/OgreGMvFileOpener.h"

#include "Gmv/Kernel/GMvLog.h"
#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "OgreChanges/OgreMedia.h"
#include "OgreChanges/ResourceGroups.h"
#include "Platform/Files/ConfinedNames.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/OpenedFileKind.h"
#include "Quivrance/Resource/FMovies/OgreGFile.h"

#include <OGRE/OgreException.h>
#include <OGRE/OgreResourceGroupManager.h>

namespace qv::resource {

namespace {

// Admits the game's locations, not OGRE's media, noting whether it turned
// one down, so that the name is reported as out of reach rather than
// missing. The game's folder locations hold names to their folder
// themselves (a file a symbolic link leads out of is not theirs).
struct GameLocations {
    bool turnedDown = false;

    bool operator()(const std::string&, const Ogre::ResourceGroupManager::ResourceLocation& location,
                    const std::string&) {
        const bool admitted = !qv::ogre::isOgreMediaLocation(location.archive->getName());
        turnedDown = turnedDown || !admitted;
        return admitted;
    }

    // Whether the name was out of reach: turned down here, or held by a
    // folder location only through a link that leads out of it.
    bool outOfReach(const std::string& name) const {
        return turnedDown || qv::ogre::someFolderLocationReachesOutside(name);
    }
};

// The name to open, or empty (the refusal said) when its spelling leaves.
std::string confinedOrReported(const char* url) {
    const qv::platform::ConfinedName name = qv::platform::confineName(url);
    if (!name) qv::core::reportOnce(OgreGMvFileOpener::refusalLine(url));
    return name.path;
}

}  // namespace

std::string OgreGMvFileOpener::refusalLine(const std::string& url) {
    return "[FMovies] Error: '" + url + "' lies outside the game's data; not opened";
}

GFile* OgreGMvFileOpener::OpenFile(const char* url) { return OpenFileEx(url, nullptr); }

GFile* OgreGMvFileOpener::OpenFileEx(const char* url, GMvLog* log) {
    if (!url || !*url) return nullptr;
    const std::string name = confinedOrReported(url);
    if (name.empty()) return nullptr;
    GameLocations locations;
    try {
        // Bounded by the movie loader's reading, whatever its name.
        const qv::loader::ReadingAs movie(qv::loader::OpenedFileKind::OwnCheck);
        Ogre::DataStreamPtr stream = qv::ogre::openResourceWhere(name, qv::ogre::defaultResourceGroup(),
                                                                 std::ref(locations));
        return new OgreGFile(stream);
    } catch (const Ogre::Exception& e) {
        if (locations.outOfReach(name))
            qv::core::reportOnce(refusalLine(url));
        else if (log)
            log->LogError("%s\n", e.getDescription().c_str());
        return nullptr;
    }
}

SInt64 OgreGMvFileOpener::GetFileModifyTime(const char* url) {
    if (!url || !*url) return 0;
    const std::string name = confinedOrReported(url);
    if (name.empty()) return 0;
    GameLocations locations;
    const Ogre::Archive* archive = qv::ogre::locateResourceWhere(name, qv::ogre::defaultResourceGroup(),
                                                                std::ref(locations));
    return archive ? SInt64(archive->getModifiedTime(name)) : 0;
}

}  // namespace qv::resource
