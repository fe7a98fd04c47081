#include "sound/SoundTestEnvironment.h"
#include "tests/support/LuaChunkResult.h"

#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "OgreChanges/PausableTimer.h"
#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/Utf16.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/ResourceModule.h"
#include "Quivrance/Resource/Sound/SoundManager.h"
#include "Quivrance/Resource/Sound/SubtitlesManager.h"
#include "Quivrance/Resource/Sound/TimeStampTriggerer.h"
#include "tools/MediaWriters/OggWriter.h"

namespace qvtest {

// Set before OpenAL Soft reads its configuration, also when run outside CTest.
static const int nullOutput = setenv("ALSOFT_DRIVERS", "null", 1);

std::uint32_t clockMs = 1000;

namespace {

std::vector<std::string> logLines;

class CollectingLogListener : public Ogre::LogListener {
public:
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&,
                       bool&) override {
        logLines.push_back(message);
    }
};

class RecordingOverlay : public qv::resource::SubtitlesOverlay {
public:
    void invoke(const std::string& function, const std::u16string* argument) override {
        overlayCalls().push_back(argument ? function + "(" + qv::core::utf16ToUtf8(*argument) + ")" : function);
    }
};

}  // namespace

std::vector<std::string>& overlayCalls() {
    static std::vector<std::string> calls;
    return calls;
}

const std::string& soundFolder() {
    static const std::string folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("qv_sound_tests_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return folder;
}

MemoryArchive& archive() {
    static MemoryArchive* instance = new MemoryArchive();
    return *instance;
}

void ensureSoundEngine() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    (void)nullOutput;
    static Ogre::LogManager* logs = new Ogre::LogManager();
    Ogre::Log* log = logs->createLog("soundTests", true, false, true);
    static CollectingLogListener listener;
    log->addListener(&listener);
    static Ogre::Root* root = new Ogre::Root("", "", "");
    (void)root;
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(
        soundFolder(), "FileSystem", Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    qv::core::LuaManager::getInstance();
    luaError("config = {}");
    qv::core::LocalizationManager::getInstance();
    qv::resource::initialize();
    qv::resource::ArchiveManager::install(&archive());
    // The game clock runs on the tests' own milliseconds.
    qv::ogre::gameTimer().setTimeSource([] { return std::int64_t(clockMs) * 1000; });
    static RecordingOverlay overlay;
    qv::resource::SubtitlesManager::getInstance()->setOverlay(&overlay);
    qv::resource::SoundManager::getInstance();
    std::atexit([] {
        qv::resource::SoundManager::getInstance()->release();
        std::filesystem::remove_all(soundFolder());
    });
}

namespace {
// OGRE indexes a folder when it is added: add it again to see new files.
void reindex() {
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    const std::string& general = Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME;
    groups.removeResourceLocation(soundFolder(), general);
    groups.addResourceLocation(soundFolder(), "FileSystem", general);
}
}  // namespace

void addFile(const std::string& name, const std::string& bytes) {
    std::ofstream(soundFolder() + "/" + name, std::ios::binary) << bytes;
    reindex();
}

void addOgg(const std::string& name, int channels, int rate, double seconds) {
    qv::tools::writeOggTone(soundFolder() + "/" + name, channels, rate, seconds);
    reindex();
}

lua_State* lua() { return qv::core::LuaManager::getInstance()->getMainState(); }

std::string luaError(const std::string& code) { return luaChunkError(lua(), code); }

std::string luaResult(const std::string& code) { return luaChunkValue(lua(), code); }

std::vector<std::string> takeLog() {
    std::vector<std::string> lines;
    lines.swap(logLines);
    return lines;
}

bool pumpOnce(float dt) {
    qv::resource::SoundManager::getInstance()->update(dt);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

}  // namespace qvtest
