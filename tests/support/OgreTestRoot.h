#pragma once
// Shared by the test environments that render on a real OGRE GL context:
// a scratch asset folder and the one OGRE root every test in the program uses.

#include <Ogre.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace qvtest {

// A folder under the temp directory, unique to this process, removed with
// everything in it when the owning static goes at exit.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& prefix)
        : path_((std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))).string()) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Writes a file into an indexed "General" location and makes OGRE see it.
inline void writeIndexedAsset(const std::string& directory, const std::string& fileName, const std::string& text) {
    std::ofstream(directory + "/" + fileName, std::ios::binary) << text;
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    // A new file is only found once the location is indexed again.
    groups.removeResourceLocation(directory, "General");
    groups.addResourceLocation(directory, "FileSystem", "General");
}

// Starts OGRE with the GL render system (and the particle plug-in when asked),
// a small visible window, the "default" scene manager and the asset folder
// indexed in "General". Returns the window.
inline Ogre::RenderWindow* startOgreTestRoot(const std::string& logName, const std::string& assetDirectory,
                                             bool withParticles) {
    if (!Ogre::LogManager::getSingletonPtr()) {
        auto* logs = new Ogre::LogManager();
        logs->createLog(logName, true, false, true);
    }
    auto* root = new Ogre::Root("", "", "");
    root->loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/RenderSystem_GL");
    if (withParticles) root->loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/Plugin_ParticleFX");
    root->setRenderSystem(root->getAvailableRenderers().front());
    root->initialise(false);
    Ogre::NameValuePairList options;
    options["hidden"] = "false";
    Ogre::RenderWindow* window = root->createRenderWindow("Quivrance/Game", 160, 120, false, &options);
    root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "default");

    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceLocation(assetDirectory, "FileSystem", "General");
    groups.initialiseAllResourceGroups();
    return window;
}

}  // namespace qvtest
