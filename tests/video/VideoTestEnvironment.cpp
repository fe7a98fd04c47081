#include "video/VideoTestEnvironment.h"
#include "tests/support/LuaChunkResult.h"

#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/ResourceModule.h"
#include "Quivrance/Resource/Video/Video.h"

namespace qvtest {

// Set before OpenAL Soft reads its configuration, also when run outside CTest.
static const int nullOutput = setenv("ALSOFT_DRIVERS", "null", 1);

const std::string& videoFolder() {
    static const std::string folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("qv_video_tests_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return folder;
}

MemoryArchive& videoArchive() {
    static MemoryArchive* instance = new MemoryArchive();
    return *instance;
}

void ensureVideoEngine() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    (void)nullOutput;
    static Ogre::LogManager* logs = new Ogre::LogManager();
    logs->createLog("videoTests", true, false, true);
    static Ogre::Root* root = new Ogre::Root("", "", "");
    (void)root;
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(
        videoFolder(), "FileSystem", Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    qv::core::LuaManager::getInstance();
    runLua("config = {}");
    qv::core::LocalizationManager::getInstance();
    qv::resource::initialize();
    qv::resource::ArchiveManager::install(&videoArchive());
    std::atexit([] { std::filesystem::remove_all(videoFolder()); });
}

void addVideo(const std::string& name, const qv::test::VideoSpec& spec) {
    qv::test::writeTestVideo(videoFolder() + "/" + name, spec);
    // OGRE indexes a folder when it is added: add it again to see new files.
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    const std::string& general = Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME;
    groups.removeResourceLocation(videoFolder(), general);
    groups.addResourceLocation(videoFolder(), "FileSystem", general);
}

void addVideoDescription(const std::string& identifier, const char* file, const std::string& extra) {
    std::string text = "<video>";
    if (file) text += std::string("<binkVideo>") + file + "</binkVideo>";
    text += extra + "</video>";
    videoArchive().add(identifier, qv::resource::Video::kTypeId, text);
}

lua_State* videoLua() { return qv::core::LuaManager::getInstance()->getMainState(); }

std::string runLua(const std::string& code) { return luaChunkError(videoLua(), code); }

std::string luaValue(const std::string& code) { return luaChunkValue(videoLua(), code); }

}  // namespace qvtest
