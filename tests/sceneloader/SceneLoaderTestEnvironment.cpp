/*
 * Starts, once per process, a headless OGRE with hardware buffers, the default material, a folder
 * for test-written files and a scene manager named "default". Each SceneTest then gets its own
 * numbered scene manager and an emptied log. The file and mesh helpers call ensureOgre first, so
 * gFolder is set before they use it.
 */
#include "SceneLoaderTestEnvironment.h"

#include <filesystem>

#include <Ogre.h>

#include <algorithm>

#include "tests/support/HeadlessOgre.h"
#include "tests/support/IndexedTestFolder.h"
#include "tests/support/OgreTestLog.h"

namespace sceneloadertest {

namespace {

// Points at the function-local static folder in ensureOgre; it is null until the first call.
qvtest::IndexedTestFolder* gFolder = nullptr;

}  // namespace

void ensureOgre() {
    // Only the first call does the start-up; every later call returns at once.
    static bool ready = false;
    if (ready) return;
    ready = true;
    // Cameras and entities need buffers in memory and OGRE's default material.
    qvtest::HeadlessOgreParts parts;
    parts.hardwareBuffers = true;
    parts.defaultMaterial = true;
    qvtest::startHeadlessOgre("sceneLoaderTests", parts);
    // As a function-local static, the folder lives until the program exits, so gFolder stays valid
    // for every test.
    static qvtest::IndexedTestFolder folder("qv-sceneloader-");
    gFolder = &folder;
    Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
    Ogre::Root::getSingleton().createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "default");
}

void writeResource(const std::string& name, const std::string& text) {
    ensureOgre();
    gFolder->write(name, text);
}

void writeSparseResource(const std::string& name, std::uint64_t size) {
    // The file is created empty, then resize_file extends it to the size without writing any data.
    writeResource(name, "");
    std::filesystem::resize_file(gFolder->path() + "/" + name, size);
}

void makeMesh(const std::string& name) {
    ensureOgre();
    // An existing mesh is reused, so calling this again with the same name does nothing.
    if (Ogre::MeshManager::getSingleton().resourceExists(name, "General")) return;
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(name, "General");
    // The manual mesh has no geometry; the hand-set bounds give it a cube extent from -1 to 1.
    mesh->_setBounds(Ogre::AxisAlignedBox(-1, -1, -1, 1, 1, 1));
    mesh->load();
}

std::vector<std::string> takeLog() { return qvtest::takeOgreLogLines(); }

// Matches whole lines exactly, not substrings.
bool logged(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

void SceneTest::SetUp() {
    ensureOgre();
    // The counter gives each manager a distinct name (test1, test2, …), since OGRE scene manager
    // names must be unique.
    static int count = 0;
    scene = Ogre::Root::getSingleton().createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME,
                                                          "test" + std::to_string(++count));
    // Throws away lines logged so far, so each test sees only its own.
    takeLog();
}

void SceneTest::TearDown() { Ogre::Root::getSingleton().destroySceneManager(scene); }

}  // namespace sceneloadertest
