/*
 * Logs a message at normal level, or drops it when OGRE has no log manager.
 */
#include "Quivrance/Loader/SceneLog.h"

#include <OgreLogManager.h>

namespace qv::loader {

void logSceneMessage(const std::string& message) {
    if (Ogre::LogManager* logs = Ogre::LogManager::getSingletonPtr()) logs->logMessage(message, Ogre::LML_NORMAL);
}

}  // namespace qv::loader
