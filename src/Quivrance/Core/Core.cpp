#include "Quivrance/Core/Core.h"
#include "Quivrance/Core/ConfigKeys.h"
#include "Quivrance/Core/ConfigValues.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ctime>
#include <iostream>
#include <stdexcept>

#include <OGRE/OgreFrameListener.h>
#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRenderSystem.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/Overlay/OgreOverlaySystem.h>

#include "OgreChanges/OgreMedia.h"
#include "OgreChanges/PausableTimer.h"
#include "OgreChanges/PictureCodecs.h"
#include "OgreChanges/StartedWorkQueue.h"
#include "Quivrance/Core/EditorLinkManager.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/InputStream.h"
#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/LogManager.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaTextChunks.h"
#include "Quivrance/Core/QuivranceLogListener.h"
#include "Quivrance/Core/StartupHooks.h"
#include "Quivrance/Core/StartupStep.h"
#include "Quivrance/Core/PerformanceManager.h"

#ifndef QV_OGRE_PLUGIN_DIR
#error "QV_OGRE_PLUGIN_DIR must name OGRE's plug-in folder"
#endif

namespace qv::core {

namespace {

std::uint16_t initialized = 0;
Ogre::LogManager* logManager = nullptr;
Ogre::Root* ogreRoot = nullptr;
Ogre::OverlaySystem* ogreOverlaySystem = nullptr;
Ogre::Log* ogreDefaultLog = nullptr;
std::uint16_t defaultSceneTypeMask = 0;

// The plug-ins that replace the ones the engine was linked with: the
// fixed-function OpenGL render system, particles and the image codec (whose
// PNG and JPEG decoding the game's own codecs take over: PictureCodecs.h).
const char* const pluginNames[] = {"RenderSystem_GL", "Plugin_ParticleFX", "Codec_STBI"};

// Runs a chunk in the main state; a failure throws Lua's message. An error
// value that is no text, or an empty text, carries no place: what names the
// chunk for the reader, and the memory running out while it is parsed.
void runOrThrow(lua_State* L, const std::string& chunkName, const std::string& text, const std::string& what) {
    const int top = lua_gettop(L);
    if (luaLoadTextOf(L, text.data(), text.size(), chunkName.c_str(), what) != 0 ||
        lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        const std::string message = errorValueText(L, -1, what);
        lua_settop(L, top);
        throw std::runtime_error(message);
    }
    lua_settop(L, top);
}

void runStartScript(lua_State* L, const std::string& path) {
    const std::string directory = directoryPart(path);
    lua_pushlstring(L, directory.data(), directory.size());
    // The command line's Lua lines may have given the globals a metatable.
    setEngineGlobal(L, "__CONFIG_DIR_PATH");

    Handle<FileSystemStream> file(new FileSystemStream(path, qv::platform::DataKind::LuaScript));
    // A missing or unreadable script, or a folder, is reported, not run as
    // an empty one.
    if (!file->isOpen())
        throw std::runtime_error("Cannot open the start script \"" + path + "\": " + file->failure());
    const std::string text = file->readAll();
    runOrThrow(L, path, text, path);
    file.release();
}

void listRenderSystemOptions(Ogre::RenderSystem* renderSystem) {
    Ogre::LogManager& log = Ogre::LogManager::getSingleton();
    log.logMessage("RenderSystem ConfigOptions", Ogre::LML_NORMAL, false);
    log.logMessage("--------------------------", Ogre::LML_NORMAL, false);
    for (const auto& [name, option] : renderSystem->getConfigOptions()) {
        log.logMessage(name, Ogre::LML_NORMAL, false);
        for (const Ogre::String& value : option.possibleValues) {
            log.logMessage(value == option.currentValue ? value + "(*)" : value, Ogre::LML_NORMAL, false);
        }
    }
}

// OGRE 1.12 prepares its shadow-volume programs as soon as any shadow
// technique renders; they come with OGRE's media, in the group OGRE uses.
// They are GLSL programs, which the GL render system can only create once
// its first window exists: the group is initialised at the first frame
// (unless someone initialised it before).
class ShadowProgramsLoader : public Ogre::FrameListener {
public:
    bool frameStarted(const Ogre::FrameEvent& event) override {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        if (!groups.isResourceGroupInitialised(group)) groups.initialiseResourceGroup(group);
        Ogre::Root::getSingleton().removeFrameListener(this);
        return true;
    }
    static constexpr const char* group = "OgreInternal";
};

void addShadowVolumePrograms() {
    static ShadowProgramsLoader loader;
    const std::string location = qv::ogre::ogreMediaFolder() + "/ShadowVolume";
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    if (!std::ifstream(location + "/ShadowVolumeExtude.program")) return;
    if (groups.resourceLocationExists(location, ShadowProgramsLoader::group)) return;
    groups.addResourceLocation(location, "FileSystem", ShadowProgramsLoader::group);
    Ogre::Root::getSingleton().addFrameListener(&loader);
}

void setUpShadows(Ogre::SceneManager* sceneManager) {
    // Truncated to a whole texture side (its range keeps it above 0).
    const double size = configNumber("shadowSize");
    const double farDistance = configNumber("shadowFarDistance");
    const double intensity = configNumber("shadowIntensisty");
    addShadowVolumePrograms();
    sceneManager->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_MODULATIVE);
    const auto textureSize = static_cast<std::uint16_t>(static_cast<long long>(size));
    sceneManager->setShadowTextureSettings(textureSize, 1, Ogre::PF_X8R8G8B8);
    sceneManager->setShadowFarDistance(static_cast<Ogre::Real>(farDistance));
    const auto i = static_cast<float>(intensity);
    sceneManager->setShadowColour(Ogre::ColourValue(i, i, i, 1.0f));
}

void registerCoreLuaClasses() {
    if (configSwitch("ogre_bindings")) runStartupHooks(StartupHook::OgreClassBindings);
    runStartupHooks(StartupHook::OgreGlobalFunctions);
    LogManager::registerLuaClass();
    LuaManager::registerLuaClass();
    PerformanceManager::registerLuaClass();
    LocalizationManager::registerLuaClass();
}

}  // namespace

void initialize() {
    if (initialized) throw std::runtime_error("qv::core already initialized");
    initialized = 1;

    logManager = new Ogre::LogManager();
    // No plug-in list, configuration file or log file.
    ogreRoot = new Ogre::Root("", "", "");
    // Its worker threads, started with the first window, end the start-up
    // in words when one cannot be started, rather than hanging its end.
    qv::ogre::useStartedWorkQueue(*ogreRoot);
    for (const char* name : pluginNames) {
        ogreRoot->loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/" + name);
    }
    qv::ogre::usePictureLibraries(&reportDataError);
    ogreOverlaySystem = new Ogre::OverlaySystem();
}

void configure(const std::string& prefixChunk, const std::string& startScriptPath) {
    Manager<PerformanceManager>::getInstance();
    LuaManager* lua = Manager<LuaManager>::getInstance();
    lua_State* L = lua->getMainState();

    lua->pushGlobals();
    lua_newtable(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "config");

    if (!prefixChunk.empty()) runOrThrow(L, prefixChunk, prefixChunk, "the command line's Lua lines");
    if (!startScriptPath.empty()) runStartScript(L, startScriptPath);
    reportIgnoredConfig(L);
    // Every key is read here, before any game script runs: a mistaken value
    // ends the start-up now, not once the game has begun (and saved).
    checkConfiguration();

    // The editor link (its message manager) is plugged in by the library
    // that provides it.
    runStartupHooks(StartupHook::EditorLink);

    ogreDefaultLog = Ogre::LogManager::getSingleton().createLog("ogreDefaultLog", true, false, true);
    ogreDefaultLog->addListener(&QuivranceLogListener::instance());
    const int level = configOption("ogre_logginglevel");
    ogreDefaultLog->setLogDetail(static_cast<Ogre::LoggingLevel>(level + 1));

    const int sceneType = configOption("ogre_scenetype");
    defaultSceneTypeMask = static_cast<std::uint16_t>(1u << sceneType);
    // OGRE 1.12 no longer picks a factory by type mask; the mask is kept
    // for whoever asks (sceneTypeMask()).
    Ogre::SceneManager* sceneManager =
        ogreRoot->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "default");
    sceneManager->addRenderQueueListener(ogreOverlaySystem);

    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    std::srand(static_cast<std::uint32_t>(static_cast<std::uint64_t>(now % 127) * 123547u));

    const Ogre::RenderSystemList& renderers = ogreRoot->getAvailableRenderers();
    if (renderers.empty()) throw std::runtime_error("No OGRE render system is available");
    Ogre::RenderSystem* renderSystem = renderers.front();
    if (configSwitch("ogre_rendersystem_options")) listRenderSystemOptions(renderSystem);
    {
        StartupStep step("while the render system was started");
        ogreRoot->setRenderSystem(renderSystem);
        ogreRoot->initialise(false, "", "");
    }
    // Like Root's own timer, the game clock counts from here.
    qv::ogre::gameTimer().reset();

    registerCoreLuaClasses();

    if (configSwitch("shadows")) setUpShadows(sceneManager);

    std::atexit(&checkShutDown);
}

void shutDown() {
    if (!initialized) return;
    if (auto* link = Manager<MessageManager>::peekInstance()) link->release();
    // Whatever Lua still holds goes while OGRE is up.
    if (auto* lua = Manager<LuaManager>::peekInstance()) lua->release();
    if (auto* localization = Manager<LocalizationManager>::peekInstance()) localization->release();
    delete ogreOverlaySystem;
    ogreOverlaySystem = nullptr;
    delete ogreRoot;
    ogreRoot = nullptr;
    ogreDefaultLog = nullptr;
    delete logManager;
    logManager = nullptr;
    initialized = 0;
}

void checkShutDown() {
    if (initialized) std::cerr << "qv::core not shut down at end" << std::endl;
}

bool isInitialized() { return initialized != 0; }

std::string directoryPart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
Ogre::Root* root() { return ogreRoot; }
Ogre::OverlaySystem* overlaySystem() { return ogreOverlaySystem; }
Ogre::Log* defaultLog() { return ogreDefaultLog; }
std::uint16_t sceneTypeMask() { return defaultSceneTypeMask; }

}  // namespace qv::core
