#include "SceneLoaderTestEnvironment.h"

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace sceneloadertest {

namespace {

std::vector<std::string> gLines;
std::string gFolder;

class CollectingListener : public Ogre::LogListener {
public:
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&,
                       bool&) override {
        gLines.push_back(message);
    }
};

struct FolderRemover {
    ~FolderRemover() {
        std::error_code ignored;
        if (!gFolder.empty()) std::filesystem::remove_all(gFolder, ignored);
    }
};

}  // namespace

void ensureOgre() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    static FolderRemover remover;
    gFolder = (std::filesystem::temp_directory_path() / ("qv-sceneloader-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(gFolder);

    auto* logs = new Ogre::LogManager();
    Ogre::Log* log = logs->createLog("sceneLoaderTests", true, false, true);
    static CollectingListener listener;
    log->addListener(&listener);
    new Ogre::Root("", "", "");
    new Ogre::DefaultHardwareBufferManager();
    // Cameras and entities need OGRE's default material.
    Ogre::MaterialManager::getSingleton().initialise();
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceLocation(gFolder, "FileSystem", "General");
    groups.initialiseAllResourceGroups();
    Ogre::Root::getSingleton().createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "default");
}

void writeResource(const std::string& name, const std::string& text) {
    ensureOgre();
    std::ofstream file(gFolder + "/" + name, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    // OGRE indexes a folder when it is added: add it again so that group
    // look-ups by name see the new file.
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.removeResourceLocation(gFolder, "General");
    groups.addResourceLocation(gFolder, "FileSystem", "General");
}

void makeMesh(const std::string& name) {
    ensureOgre();
    if (Ogre::MeshManager::getSingleton().resourceExists(name, "General")) return;
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(name, "General");
    mesh->_setBounds(Ogre::AxisAlignedBox(-1, -1, -1, 1, 1, 1));
    mesh->load();
}

std::vector<std::string> takeLog() {
    std::vector<std::string> lines;
    lines.swap(gLines);
    return lines;
}

bool logged(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

void SceneTest::SetUp() {
    ensureOgre();
    static int count = 0;
    scene = Ogre::Root::getSingleton().createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME,
                                                          "test" + std::to_string(++count));
    takeLog();
}

void SceneTest::TearDown() { Ogre::Root::getSingleton().destroySceneManager(scene); }

}  // namespace sceneloadertest
