/*
 * Starts OGRE for tests that draw videos: it begins the test log, then sets up a root with
 * overlays, the GL render system, a 160 by 120 window, a default scene manager, and the General
 * group over `folder`, looked up case-blind.
 */
#include "video/VideoRenderWindow.h"

#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/Overlay/OgreOverlaySystem.h>

#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "tests/support/OgreTestLog.h"

namespace qvtest {

Ogre::RenderWindow* startVideoRenderWindow(const std::string& logName, const std::string& folder) {
    startOgreTestLog(logName);
    auto* root = new Ogre::Root("", "", "");
    new Ogre::OverlaySystem();
    root->loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/RenderSystem_GL");
    root->setRenderSystem(root->getAvailableRenderers().front());
    // `false` stops OGRE from making a window of its own, so the one below is the only window.
    root->initialise(false);
    Ogre::NameValuePairList options;
    Ogre::RenderWindow* window = root->createRenderWindow("Quivrance/Game", 160, 120, false, &options);
    root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "default");
    qv::ogre::installCaseBlindFileSystem();
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(folder, "FileSystem", "General");
    Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
    return window;
}

}  // namespace qvtest
