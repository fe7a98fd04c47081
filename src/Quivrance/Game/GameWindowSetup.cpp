// The start-up steps that read `config` to choose how the game is shown and
// where its data comes from: render window, input, archive, default camera.
#include <OGRE/OgreException.h>
#include <OGRE/OgreRenderSystem.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreRoot.h>

#include <stdexcept>
#include <string>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/MessageBuilder.h"
#include "Quivrance/Game/GameManager.h"
#include "Quivrance/Game/GameServices.h"
#include "Quivrance/Game/OgreRenderSystemListener.h"

namespace qv::game {

namespace {

core::LuaManager& luaManager() { return *core::Manager<core::LuaManager>::getInstance(); }

constexpr int kMaxWindowSide = 16384;

std::string archivePathError(const std::string& path, std::string reason) {
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
    return "config.archive_path: the game's index " + path + " cannot be opened (" + reason +
           "); it is read from the start script's folder unless config.archive_relative is false";
}
constexpr int kMaxFsaa = 16;

const char* const anamorphoseModes[] = {"TBC", "LRE", nullptr};
const char* const archiveTypes[] = {"FileSystemWithXMLFat", "DataManager", "BinarizedArchive", nullptr};

std::string& windowGeometryPath() {
    static std::string path;
    return path;
}

// Lives as long as the process: the render system keeps calling it until
// OGRE itself is shut down.
_OgreRenderSystemListener*& listenerHolder() {
    static _OgreRenderSystemListener* listener = nullptr;
    return listener;
}

std::string decimal(long long value) {
    core::MessageBuilder text;
    text << value;
    return text.str();
}

}  // namespace

_OgreRenderSystemListener* renderSystemListener() { return listenerHolder(); }

void GameManager::setupRenderWindow() {
    // Without OGRE there is nothing to show (the loop's own tests run so).
    if (!mRoot)
        return;
    core::LuaManager& lua = luaManager();
    // Sizes OGRE cannot make a window of are refused here, with the key's
    // name, rather than failing (or asserting) deep inside the render system.
    const int width = lua.getConfigIntInRange("window_width", 800, 1, kMaxWindowSide);
    const int height = lua.getConfigIntInRange("window_height", 600, 1, kMaxWindowSide);
    bool fullScreen = lua.getConfigBool("window_fullscreen", false);
    const int fsaa = lua.getConfigIntInRange("window_fsaa", 0, 0, kMaxFsaa);
    const std::string userDirectory = lua.getConfigString("userDirectory", ".");
    if (mExternalWindowHandle != 0)
        fullScreen = false;

    Ogre::NameValuePairList parameters;
    parameters["FSAA"] = decimal(fsaa);
    parameters["useNVPerfHUD"] = "true";
    parameters["title"] = "Merrik2";
    parameters["border"] = "fixed";
    parameters["vsync"] = "true";
    if (mExternalWindowHandle != 0)
        parameters["externalWindowHandle"] = decimal(static_cast<unsigned int>(mExternalWindowHandle));

    const std::string name = "Quivrance/Game";
    Ogre::RenderSystem* renderSystem = mRoot->getRenderSystem();
    Ogre::RenderTarget* existing = renderSystem ? renderSystem->getRenderTarget(name) : nullptr;
    if (existing)
        mWindow = dynamic_cast<Ogre::RenderWindow*>(existing);
    if (!mWindow)
        mWindow = mRoot->createRenderWindow(name, width, height, fullScreen, &parameters);
    mWindow->setAutoUpdated(true);
    mWindow->setDeactivateOnFocusChange(true);
    mViewportDrawn.watch(mWindow);
    if (mExternalWindowHandle == 0)
        windowGeometryPath() = userDirectory + "/" + "qvLauncherGeometry.txt";

    const int mode = lua.getConfigOption("AnamorphoseMode", "LRE", anamorphoseModes);
    // A frustum's aspect ratio above 0, as Frustum:setAspectRatio takes it.
    const double ratio = lua.getConfigDoubleInRange(
        "ConsoleAspectRatio", static_cast<double>(width) / static_cast<double>(height), 1e-6, 1e6);
    gameServices().setCameraAnamorphoseMode(mode);
    gameServices().setCameraAspectRatio(ratio);

    // One listener for the process, also when the window is set up again.
    if (!listenerHolder()) {
        listenerHolder() = new _OgreRenderSystemListener();
        if (renderSystem)
            renderSystem->addListener(listenerHolder());
    }
}

void GameManager::setupArchive() {
    core::LuaManager& lua = luaManager();
    const int type = lua.getConfigOption("archive_type", "FileSystemWithXMLFat", archiveTypes);
    const bool packed = lua.getConfigBool("packedQuivrenceResources", false);
    std::string path = lua.getConfigString("archive_path", "index.xml");
    if (lua.getConfigBool("archive_relative", true)) {
        lua_State* L = lua.getMainState();
        lua_getfield(L, LUA_GLOBALSINDEX, "__CONFIG_DIR_PATH");
        path = core::luaToString(L, -1) + path;
        lua_pop(L, 1);
    }
    // A wrong path (or a launcher started outside the game's folder) is the
    // configuration's fault: name the key, not OGRE's or the build's sources.
    try {
        gameServices().installArchive(archiveTypes[type], path, packed);
    } catch (const Ogre::Exception& error) {
        throw std::runtime_error(archivePathError(path, error.getDescription()));
    } catch (const std::exception& error) {
        throw std::runtime_error(archivePathError(path, error.what()));
    }
}

void GameManager::setupDefaultCamera() { gameServices().setupDefaultCamera(); }

bool GameManager::mouseEnabled() const {
    // The mouse exists only when `disableMouse` is present and false.
    return !luaManager().getConfigBool("disableMouse", true);
}

void GameManager::setupInput() {
    const bool keyboardEnabled = !luaManager().getConfigBool("disableKeyboard", false);
    // OIS needs the native window: no window, no devices.
    if (!mWindow)
        return;
    unsigned long handle = 0;
    mWindow->getCustomAttribute("WINDOW", &handle);
    mInput.setup(handle, keyboardEnabled, mouseEnabled());
}

void GameManager::setMouseArea() {
    if (mWindow)
        mInput.setMouseArea(static_cast<int>(mWindow->getWidth()), static_cast<int>(mWindow->getHeight()));
}

}  // namespace qv::game
