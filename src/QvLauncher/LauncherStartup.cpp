#include "LauncherStartup.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include <OGRE/OgreStringConverter.h>

#include "GameModule.h"
#include "LotCheckManager.h"
#include "VideoScreens.h"
#include "Quivrance/Core/Core.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/StartupHooks.h"
#include "Quivrance/Core/StartupStep.h"
#include "Quivrance/Resource/Physics/InteractionsManager.h"
#include "Quivrance/Resource/Sound/SoundManager.h"
#include "Quivrance/Resource/Sound/SoundStream.h"

namespace qv::launcher {

namespace {

const char* const revision = "7500";
const char* const sourceControlUrl = "svn://quivrance-studio/subversion/trunk/Quivrance/src/Quivrance/Core";
const char* const buildDate = "2009/10/20 15:40:33";
// The revision dates of the files that make up the build.
const std::vector<std::string>& revisionDates() {
    static const std::vector<std::string> dates{"2009/10/07 14:43:51", "2009/10/19 16:34:34",
                                                "2009/09/21 12:44:44", "2009/10/07 10:53:39"};
    return dates;
}

int compareFirst20Bytes(const std::string& a, const std::string& b) {
    // Each date is compared with its terminating NUL, as a 20-byte buffer.
    char left[20] = {}, right[20] = {};
    std::memcpy(left, a.c_str(), std::min<size_t>(a.size() + 1, sizeof left));
    std::memcpy(right, b.c_str(), std::min<size_t>(b.size() + 1, sizeof right));
    return std::memcmp(left, right, sizeof left);
}

}  // namespace

std::string startScriptPath(int argc, const char* const argv[]) {
    return argc >= 2 && argv[1] ? std::string(argv[1]) : std::string("qvlauncher.lua");
}

std::string launcherDirectory(const std::string& executablePath) { return core::directoryPart(executablePath); }

std::string luaQuote(const std::string& text) {
    std::string quoted = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\%03u", static_cast<unsigned>(c));
                quoted += escape;
            } else {
                quoted += static_cast<char>(c);
            }
        }
    }
    quoted += '"';
    return quoted;
}

std::string buildPrefixChunk(int argc, const char* const argv[]) {
    const std::string executable = argc >= 1 && argv[0] ? argv[0] : "";
    std::string chunk = "__QVLAUNCHER_PATH=" + luaQuote(launcherDirectory(executable));
    for (int i = 2; i < argc; ++i) {
        chunk += "\n";
        chunk += argv[i] ? argv[i] : "";
    }
    return chunk;
}

std::string repositoryFromUrl(const std::string& url) {
    const Ogre::StringVector parts = Ogre::StringUtil::split(url, "/");
    return parts.size() < 4 ? url : parts[parts.size() - 4];
}

std::string latestRevisionDate(const std::vector<std::string>& dates) {
    std::string latest;
    for (const std::string& date : dates) {
        if (latest.empty() || compareFirst20Bytes(date, latest) > 0) latest = date;
    }
    return latest;
}

void setVersionGlobals(lua_State* L) {
    const std::string values[] = {revision, repositoryFromUrl(sourceControlUrl), latestRevisionDate(revisionDates()),
                                  buildDate};
    const char* const names[] = {"__REVISION", "__REPOSITORY", "__REVISION_DATE", "__BUILD_DATE"};
    for (int i = 0; i < 4; ++i) {
        lua_pushstring(L, values[i].c_str());
        core::setEngineGlobal(L, names[i]);
    }
}

namespace {

// The error that ends the launch (or a module's shut-down), as one line of
// bounded length: a script's text or a configured path may hold line ends,
// escape sequences or megabytes.
// Memory running out and a thread that cannot be started come from deep
// inside OGRE or a driver as bare library errors: said with the step of the
// start-up they ended.
void writeRefusal(const std::exception& error) {
    const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
    std::string reason = outOfMemory ? "the memory ran out" : error.what();
    const std::string step = core::StartupStep::failed();
    if (outOfMemory || dynamic_cast<const std::system_error*>(&error))
        reason = (step.empty() ? std::string("The launcher ended") : "The start-up failed " + step) + ": " + reason;
    std::cerr << (reason.empty() ? std::string("the launch ended on an error that gives no reason")
                                 : core::oneReportLine(reason))
              << std::endl;
}

// Each module goes down in the reverse order of its start; a failure on the
// way out is reported and the next module still goes down. False when one
// failed: the process then does not end as a success.
bool shutDownModules() {
    if (auto* lua = core::Manager<core::LuaManager>::peekInstance()) lua->liftHeapLimit();
    bool allDown = true;
    auto step = [&allDown](void (*shutDown)()) {
        try {
            shutDown();
        } catch (const std::exception& e) {
            writeRefusal(e);
            allDown = false;
        }
    };
    step(&game::shutDown);
    step([] { core::runStartupHooks(core::StartupHook::EntityModuleShutDown); });
    step([] { core::runStartupHooks(core::StartupHook::ResourceModuleShutDown); });
    step(&core::shutDown);
    return allDown;
}

}  // namespace

int run(int argc, const char* const argv[]) {
    int exitCode = 0;
    try {
        // Set-ups that are mostly zeroed memory start now on threads of
        // their own, beside the loading of OGRE's render system; the sound
        // manager and the first physics step take them.
        core::sound::prepareSoundDevice();
        resource::InteractionsManager::prepareCollisionConfiguration();

        const std::string script = startScriptPath(argc, argv);
        const std::string prefix = buildPrefixChunk(argc, argv);

        {
            core::StartupStep step("while OGRE and its plug-ins were loaded");
            core::initialize();
        }
        core::configure(prefix, script);

        lua_State* L = core::Manager<core::LuaManager>::getInstance()->getMainState();
        LotCheckManager::registerLuaClass();
        setVersionGlobals(L);

        // Each module pushes its own layer of globals.
        core::runStartupHooks(core::StartupHook::ResourceModule);
        core::runStartupHooks(core::StartupHook::EntityModule);
        game::initialize();

        {
            core::StartupStep step("while the sound device was opened");
            core::Manager<resource::SoundManager>::getInstance();
        }
        installVideoScreens();

        // Intro player, loading screen and the run loop, from the game
        // library. The loop returns when the game exits, or when an OGRE I/O
        // exception ended it.
        core::runStartupHooks(core::StartupHook::GameRun);
    } catch (const std::exception& e) {
        // Stands in for the error dialog: the text goes to the error stream.
        writeRefusal(e);
        exitCode = 1;
    }
    if (!shutDownModules()) exitCode = 1;
    return exitCode;
}

}  // namespace qv::launcher
