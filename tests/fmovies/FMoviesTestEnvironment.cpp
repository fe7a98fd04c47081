/*
 * Builds one shared engine for the movie tests on first use and gives the tests helpers over it.
 * ensureEngine does its setup once per process, guarded by a static flag. It starts the OGRE test
 * root over a scratch asset folder and keeps the window. It adds a camera and a viewport painted
 * kBackground, then starts the Lua host, sets an empty config table, starts localisation and the
 * resource module, and installs the in-memory archive. addMovieFile and renderFrame call
 * ensureEngine first. addOverlayTemplate and the Lua helpers do not, so the engine must already
 * exist when they run.
 */
#include "fmovies/FMoviesTestEnvironment.h"

#include "tests/support/LuaChunkResult.h"
#include "tests/support/OgreTestRoot.h"
#include "tests/support/ScratchDirectory.h"

#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/ResourceModule.h"
#include "Quivrance/Resource/ResourceTypeIds.h"

#include <Ogre.h>

#include <cstdlib>

namespace fmoviestest {

namespace {

const std::string& assetFolder() {
    // A function-local static: the folder is made on the first call and lives to program exit, so
    // every call returns the same path.
    static const qvtest::ScratchDirectory folder("qv-fmovies-");
    return folder.path();
}

// Returns a reference to the stored pointer so ensureEngine can set it and renderFrame can read
// it; it is null until ensureEngine has run.
Ogre::RenderWindow*& gameWindow() {
    static Ogre::RenderWindow* window = nullptr;
    return window;
}

}  // namespace

qvtest::MemoryArchive& archive() {
    // Made with new and never destroyed here, so the pointer given to ArchiveManager::install
    // stays valid through static destruction.
    static qvtest::MemoryArchive* instance = new qvtest::MemoryArchive();
    return *instance;
}

void ensureEngine() {
    static bool ready = false;
    if (ready) return;
    // The flag is set before the setup runs, so a setup that fails part way still counts as done
    // and later calls do not retry it.
    ready = true;
    Ogre::RenderWindow* window = qvtest::startOgreTestRoot("fmoviesTests", assetFolder(), false);
    gameWindow() = window;
    Ogre::SceneManager* scene = Ogre::Root::getSingleton().getSceneManager("default");
    Ogre::Camera* camera = scene->createCamera("fmoviesCamera");
    scene->getRootSceneNode()->createChildSceneNode()->attachObject(camera);
    Ogre::Viewport* viewport = window->addViewport(camera);
    // kBackground uses 0-255 channels and OGRE's colour takes 0-1; for example, red is 25 / 255 ≈
    // 0.098.
    viewport->setBackgroundColour(Ogre::ColourValue(kBackground.r / 255.0f, kBackground.g / 255.0f, kBackground.b / 255.0f));

    qv::core::LuaManager::getInstance();
    runLua("config = {}");
    qv::core::LocalizationManager::getInstance();
    qv::resource::initialize();
    qv::resource::ArchiveManager::install(&archive());
}

void addMovieFile(const std::string& fileName, const qv::swf::Bytes& bytes) {
    ensureEngine();
    // The bytes are copied into a string of the same length, so zero bytes inside the movie are
    // kept.
    qvtest::writeIndexedAsset(assetFolder(), fileName, std::string(bytes.begin(), bytes.end()));
}

void addOverlayTemplate(const std::string& identifier, const std::string& movieFile) {
    archive().add(identifier, qv::resource::TypeIds::FMovieOverlay,
                  "<fMovieOverlay><flashMovieName>" + movieFile + "</flashMovieName></fMovieOverlay>");
}

lua_State* lua() { return qv::core::LuaManager::getInstance()->getMainState(); }

std::string runLua(const std::string& code) { return qvtest::luaChunkError(lua(), code); }

std::string luaValue(const std::string& code) { return qvtest::luaChunkValue(lua(), code); }

Rgb Frame::at(int x, int y) const {
    // Pixel (x, y) starts at (y * width + x) * 4 in the top-row-first RGBA buffer; for example,
    // width 160 and (2, 1) give 648. The caller must keep 0 ≤ x < width and 0 ≤ y < height.
    const std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2]};
}

Frame renderFrame() {
    ensureEngine();
    Ogre::RenderWindow* window = gameWindow();
    // update(false) renders without swapping buffers, so the new frame is still in the back buffer
    // that FB_BACK reads below.
    window->update(false);
    Frame frame;
    frame.width = int(window->getWidth());
    frame.height = int(window->getHeight());
    frame.rgba.resize(std::size_t(frame.width) * frame.height * 4);
    Ogre::PixelBox box(frame.width, frame.height, 1, Ogre::PF_BYTE_RGBA, frame.rgba.data());
    window->copyContentsToMemory(Ogre::Box(0, 0, frame.width, frame.height), box, Ogre::RenderTarget::FB_BACK);
    return frame;
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
    // Each channel is compared on its own, so one channel off by more than the tolerance makes the
    // colours differ.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

}  // namespace fmoviestest
