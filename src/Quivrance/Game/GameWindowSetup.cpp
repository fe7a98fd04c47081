// The start-up steps that read `config` to choose how the game is shown and
// where its data comes from: render window, input, archive, default camera.
#include <OGRE/OgreException.h>
#include <OGRE/OgreRenderSystem.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreRoot.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "Quivrance/Core/ConfigValues.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/MessageBuilder.h"
#include "Quivrance/Core/StartupStep.h"
#include "Quivrance/Game/GameManager.h"
#include "Quivrance/Game/GameServices.h"
#include "Quivrance/Game/OgreRenderSystemListener.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "Quivrance/Resource/ZipArchive.h"

namespace qv::game {

namespace {

// The reason comes before the path, which is said once and last: a path of
// thousands of bytes would otherwise leave no room for the reason in the
// bounded line the refusal is written as. The archive's readers start
// their reason with the path ("PATH - error whilst opening archive").
std::string archivePathError(const std::string& path, std::string reason) {
    const std::string quoted = path + " - ";
    if (reason.compare(0, quoted.size(), quoted) == 0) reason.erase(0, quoted.size());
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
    return "config.archive_path: the game's index cannot be opened (" + reason +
           "); it is read from the start script's folder unless config.archive_relative is false; its path: " + path;
}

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
    // Sizes OGRE cannot make a window of are refused by their keys' ranges,
    // with the key's name, rather than failing (or asserting) deep inside
    // the render system.
    const int width = core::configWholeNumber("window_width");
    const int height = core::configWholeNumber("window_height");
    bool fullScreen = core::configSwitch("window_fullscreen");
    const int fsaa = core::configWholeNumber("window_fsaa");
    const std::string userDirectory = core::configText("userDirectory");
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
    if (!mWindow) {
        // OGRE starts its worker threads with the first window.
        core::StartupStep step("while the game window was made");
        mWindow = mRoot->createRenderWindow(name, width, height, fullScreen, &parameters);
    }
    mWindow->setAutoUpdated(true);
    mWindow->setDeactivateOnFocusChange(true);
    mViewportDrawn.watch(mWindow);
    if (mExternalWindowHandle == 0)
        windowGeometryPath() = userDirectory + "/" + "qvLauncherGeometry.txt";

    const int mode = core::configOption("AnamorphoseMode");
    // A frustum's aspect ratio above 0, as Frustum:setAspectRatio takes it.
    const double ratio =
        core::configNumber("ConsoleAspectRatio", static_cast<double>(width) / static_cast<double>(height));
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
    const std::string type = core::configOptionText("archive_type");
    const bool packed = core::configSwitch("packedQuivrenceResources");
    std::string path = core::configText("archive_path");
    if (core::configSwitch("archive_relative")) {
        path = core::configDirectory() + path;
    }
    // No file system opens a longer path; refused before the archive's
    // readers copy and walk megabytes of it.
    constexpr std::size_t longestPath = PATH_MAX - 1;
    if (path.size() > longestPath)
        throw std::runtime_error("config.archive_path: the game's index is a path of " + std::to_string(path.size()) +
                                 " bytes, longer than any path the system opens (" + std::to_string(longestPath) +
                                 " bytes); it is read from the start script's folder unless config.archive_relative "
                                 "is false");
    // A wrong path (or a launcher started outside the game's folder) is the
    // configuration's fault: name the key, not OGRE's or the build's sources.
    try {
        gameServices().installArchive(type, path, packed);
    } catch (const resource::IndexContentError&) {
        throw;  // the index opened: its error names what it lacks
    } catch (const resource::ZipEntryDamaged& error) {
        // A file the index names, read as the game's data is set up: the
        // index's path is right, the file is bad.
        throw std::runtime_error("the game cannot start: " + error.getDescription());
    } catch (const Ogre::Exception& error) {
        throw std::runtime_error(archivePathError(path, error.getDescription()));
    } catch (const std::exception& error) {
        throw std::runtime_error(archivePathError(path, error.what()));
    }
}

void GameManager::setupDefaultCamera() { gameServices().setupDefaultCamera(); }

bool GameManager::mouseEnabled() const {
    // The mouse exists only when `disableMouse` is present and false.
    return !core::configSwitch("disableMouse");
}

void GameManager::setupInput() {
    const bool keyboardEnabled = !core::configSwitch("disableKeyboard");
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
