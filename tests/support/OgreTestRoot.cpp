/*
 * Starts OGRE on its GL render system with a small visible window and the test's asset folder
 * indexed in "General"; writeIndexedAsset re-registers a location so that files written after
 * start-up are found by name.
 */
#include "tests/support/OgreTestRoot.h"

#include "tests/support/OgreTestLog.h"

#include <Ogre.h>

#include <fstream>

namespace qvtest {

void writeIndexedAsset(const std::string& directory, const std::string& fileName, const std::string& text) {
    // Binary mode keeps the text's bytes as given; an existing file is replaced.
    std::ofstream(directory + "/" + fileName, std::ios::binary) << text;
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    // A new file is only found once the location is indexed again.
    groups.removeResourceLocation(directory, "General");
    groups.addResourceLocation(directory, "FileSystem", "General");
}

Ogre::RenderWindow* startOgreTestRoot(const std::string& logName, const std::string& assetDirectory,
                                      bool withParticles) {
    startOgreTestLog(logName);
    auto* root = new Ogre::Root("", "", "");
    // The GL plug-in must be loaded before a renderer can be chosen from the available list.
    root->loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/RenderSystem_GL");
    if (withParticles) root->loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/Plugin_ParticleFX");
    // The particle plug-in adds no renderer, so the first one listed is GL's.
    root->setRenderSystem(root->getAvailableRenderers().front());
    // No automatic window: the window is made next, with the options below.
    root->initialise(false);
    Ogre::NameValuePairList options;
    // The window is shown so that OGRE draws into it.
    options["hidden"] = "false";
    Ogre::RenderWindow* window = root->createRenderWindow("Quivrance/Game", 160, 120, false, &options);
    root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "default");

    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceLocation(assetDirectory, "FileSystem", "General");
    // Initialising after the location is added makes OGRE index it and parse the scripts found
    // there.
    groups.initialiseAllResourceGroups();
    return window;
}

}  // namespace qvtest
