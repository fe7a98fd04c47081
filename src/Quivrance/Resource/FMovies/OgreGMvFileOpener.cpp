#include "Quivrance/Resource/FMovies/OgreGMvFileOpener.h"

#include "Gmv/Kernel/GMvLog.h"
#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Resource/FMovies/OgreGFile.h"

#include <OGRE/OgreException.h>
#include <OGRE/OgreResourceGroupManager.h>

namespace qv::resource {

GFile* OgreGMvFileOpener::OpenFile(const char* url) { return OpenFileEx(url, nullptr); }

GFile* OgreGMvFileOpener::OpenFileEx(const char* url, GMvLog* log) {
    if (!url || !*url) return nullptr;
    try {
        Ogre::DataStreamPtr stream = qv::ogre::openResource(url, qv::ogre::defaultResourceGroup(), true);
        return new OgreGFile(stream);
    } catch (const Ogre::Exception& e) {
        if (log) log->LogError("%s\n", e.getDescription().c_str());
        return nullptr;
    }
}

SInt64 OgreGMvFileOpener::GetFileModifyTime(const char* url) {
    if (!url) return 0;
    try {
        return SInt64(Ogre::ResourceGroupManager::getSingleton().resourceModifiedTime(
            qv::ogre::defaultResourceGroup(), url));
    } catch (const Ogre::Exception&) {
        return 0;
    }
}

}  // namespace qv::resource
