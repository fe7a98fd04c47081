/*
 * Brings up, once per process, what the video tests share: a null sound output, headless OGRE, a
 * scratch folder of generated videos, the Lua host with an empty config table, localization, the
 * resource module and an in-memory archive of video descriptions. Tests add video files and
 * descriptions, then step the video manager until their condition holds. Reaching the folder
 * always brings the engine up first.
 */
#include "video/VideoTestEnvironment.h"
#include "tests/support/HeadlessOgre.h"
#include "tests/support/IndexedTestFolder.h"
#include "tests/support/LuaChunkResult.h"
#include "tests/support/NullSoundOutput.h"

#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/ResourceModule.h"
#include "Quivrance/Resource/Video/Video.h"
#include "Quivrance/Resource/Video/VideoManager.h"

#include <chrono>
#include <thread>

namespace qvtest {

namespace {
// In the "General" group, once OGRE is up.
IndexedTestFolder& folder() {
    ensureVideoEngine();
    static IndexedTestFolder files("qv_video_tests_");
    return files;
}
}  // namespace

const std::string& videoFolder() { return folder().path(); }

MemoryArchive& videoArchive() {
    static MemoryArchive* instance = new MemoryArchive();
    return *instance;
}

void ensureVideoEngine() {
    static bool ready = false;
    if (ready) return;
    // Set before the steps because folder() calls back here; setting it afterwards would recurse
    // without end.
    ready = true;
    useNullSoundOutput();
    startHeadlessOgre("videoTests");
    folder();
    qv::core::LuaManager::getInstance();
    runLua("config = {}");
    qv::core::LocalizationManager::getInstance();
    qv::resource::initialize();
    qv::resource::ArchiveManager::install(&videoArchive());
}

void addVideo(const std::string& name, const qv::test::VideoSpec& spec) {
    qv::test::writeTestVideo(videoFolder() + "/" + name, spec);
    // Reindexing lets OGRE find a file written after its folder was indexed.
    folder().reindex();
}

void addVideoDescription(const std::string& identifier, const char* file, const std::string& extra) {
    std::string text = "<video>";
    if (file) text += std::string("<binkVideo>") + file + "</binkVideo>";
    text += extra + "</video>";
    videoArchive().add(identifier, qv::resource::Video::kTypeId, text);
}

bool pumpVideos(const std::function<bool()>& done) {
    // 400 steps of at least 5 ms give about two seconds before giving up.
    for (int i = 0; i < 400 && !done(); ++i) {
        qv::resource::VideoManager::getInstance()->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Asked once more, so a condition met on the last step still counts.
    return done();
}

lua_State* videoLua() { return qv::core::LuaManager::getInstance()->getMainState(); }

std::string runLua(const std::string& code) { return luaChunkError(videoLua(), code); }

std::string luaValue(const std::string& code) { return luaChunkValue(videoLua(), code); }

}  // namespace qvtest
