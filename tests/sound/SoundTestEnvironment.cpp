/*
 * Process-wide set-up and helpers shared by the sound tests. ensureSoundEngine brings everything
 * up once: null sound output, headless OGRE, the sound folder, Lua, localisation, the resource
 * module with the memory archive, a game clock driven by clockMs, and a recording subtitles
 * overlay. Sound files go into an indexed temporary folder and are re-indexed so OGRE sees them.
 * Lua chunks run on the main state through luaError and luaResult. pumpOnce advances the sound
 * manager and sleeps briefly, so that pumpUntil waits in real time.
 */
#include "sound/SoundTestEnvironment.h"
#include "tests/support/HeadlessOgre.h"
#include "tests/support/IndexedTestFolder.h"
#include "tests/support/LuaChunkResult.h"
#include "tests/support/NullSoundOutput.h"
#include "tests/support/OgreTestLog.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "OgreChanges/PausableTimer.h"
#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/Utf16.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/ResourceModule.h"
#include "Quivrance/Resource/Sound/SoundManager.h"
#include "Quivrance/Resource/FMovies/SubtitlesManager.h"
#include "Quivrance/Resource/Sound/TimeStampTriggerer.h"
#include "tools/MediaWriters/OggWriter.h"

namespace qvtest {

// Starts at 1000, so the game clock reads 1000000 before any test moves it.
std::uint32_t clockMs = 1000;

namespace {

// A call with an empty argument text reads as the bare name.
class RecordingOverlay : public qv::resource::SubtitlesCalls {
public:
    void invoke(const std::string& function, const std::string& argumentText) override {
        // An empty argument text is recorded as the bare function name, so a call made with
        // nothing reads as "f" and not "f()".
        overlayCalls().push_back(argumentText.empty() ? function : function + "(" + argumentText + ")");
    }
    void invoke(const std::string& function, const std::vector<std::u16string>& arguments) override {
        std::string text;
        for (const std::u16string& argument : arguments)
            text += (text.empty() ? "" : ",") + qv::core::utf16ToUtf8(argument);
        overlayCalls().push_back(function + "(" + text + ")");
    }
};

}  // namespace

std::vector<std::string>& overlayCalls() {
    // A function-local static, so the list exists the first time the overlay records into it.
    static std::vector<std::string> calls;
    return calls;
}

namespace {
// In the "General" group, once OGRE is up.
IndexedTestFolder& folder() {
    // Brings the engine up before the folder is made, which puts the folder in the "General"
    // group.
    ensureSoundEngine();
    static IndexedTestFolder files("qv_sound_tests_");
    return files;
}
}  // namespace

const std::string& soundFolder() { return folder().path(); }

MemoryArchive& archive() {
    // Allocated once and never deleted, so the archive stays valid through the atexit release and
    // static teardown.
    static MemoryArchive* instance = new MemoryArchive();
    return *instance;
}

void ensureSoundEngine() {
    static bool ready = false;
    if (ready) return;
    // Set before the work below, because folder() calls back into this function; the flag makes
    // that inner call return at once.
    ready = true;
    useNullSoundOutput();
    startHeadlessOgre("soundTests");
    folder();
    qv::core::LuaManager::getInstance();
    luaError("config = {}");
    qv::core::LocalizationManager::getInstance();
    qv::resource::initialize();
    qv::resource::ArchiveManager::install(&archive());
    // The game clock runs on the tests' own milliseconds.
    qv::ogre::gameTimer().setTimeSource([] { return std::int64_t(clockMs) * 1000; });
    static RecordingOverlay overlay;
    qv::resource::SubtitlesManager::getInstance()->setCallsStandIn(&overlay);
    qv::resource::SoundManager::getInstance();
    // Before the folder goes (its static was made first, so it is removed last).
    std::atexit([] { qv::resource::SoundManager::getInstance()->release(); });
}

void addFile(const std::string& name, const std::string& bytes) { folder().write(name, bytes); }

void addOgg(const std::string& name, int channels, int rate, double seconds) {
    qv::tools::writeOggTone(soundFolder() + "/" + name, channels, rate, seconds);
    // Re-indexing makes a file written after start-up visible to OGRE's lookups.
    folder().reindex();
}

lua_State* lua() { return qv::core::LuaManager::getInstance()->getMainState(); }

std::string luaError(const std::string& code) { return luaChunkError(lua(), code); }

std::string luaResult(const std::string& code) { return luaChunkValue(lua(), code); }

std::vector<std::string> takeLog() { return takeOgreLogLines(); }

bool pumpOnce(float dt) {
    qv::resource::SoundManager::getInstance()->update(dt);
    // Five milliseconds per pump, so pumpUntil's 400 pumps take about two seconds of real time.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

}  // namespace qvtest
