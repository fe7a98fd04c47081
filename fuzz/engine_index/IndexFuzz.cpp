// Fuzz target: an XML FAT index file, plain or scrambled, read by the
// archive with its includes, locations, entries and localisation, then every
// entry opened. The index lives in a scratch folder beside fixture files it
// may name (another index, a zip package, descriptions, an index inside a
// zip). Path separators and ".." are taken out of the input, so that every
// path it names stays inside the scratch folder: the reader itself goes
// wherever an index points, which a fuzzer must not do on the build machine.
#include <OGRE/OgreArchiveManager.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreTextureManager.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <unistd.h>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "Quivrance/Resource/ResourceModule.h"
#include "Quivrance/Resource/ZipArchive.h"
#include "fuzz/common/ScratchStamps.h"
#include "tools/ArchiveBuilder/ZipWriter.h"

namespace {

namespace fs = std::filesystem;

std::string folder;
std::set<std::string> groupsAtStart;
size_t generalLocationsAtStart = 0;

const char* const kIncluded =
    "<resources><ogre><FileSystem type=\"flat\">media</FileSystem></ogre>"
    "<include>index.xml</include><quivrance>"
    "<visual identifier=\"hero\" path=\"hero.xml\"/><package identifier=\"level\" path=\"level.xml\"/>"
    "<decor identifier=\"room\" path=\"missing.xml\"/></quivrance></resources>";

void setUp() {
    // Two levels down in a folder of its own: "folder/.." holds nothing else.
    fs::path root = fs::temp_directory_path() / ("qv-index-fuzz-" + std::to_string(::getpid()));
    folder = (root / "data" / "index").string();
    fs::create_directories(folder + "/media");
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(fs::path(folder).parent_path().parent_path(), ignored);
    });
    qv::tools::writeFile(folder + "/inc.xml", kIncluded);
    qv::tools::writeFile(folder + "/scrambled.xml", qv::tools::scrambleBytes(kIncluded));
    qv::tools::writeFile(folder + "/hero.xml", "<visual><mesh>hero.mesh</mesh></visual>");
    qv::tools::writeFile(folder + "/level.xml", "<package/>");
    qv::tools::ZipWriter zip;
    zip.add("data.xml", "<resources><quivrance><spline identifier=\"path\" path=\"path.xml\"/></quivrance></resources>");
    zip.add("path.xml", "<spline/>");
    qv::tools::writeFile(folder + "/data.zip", qv::tools::scrambleBytes(zip.bytes()));
    qv::tools::writeFile(folder + "/General.zip", qv::tools::scrambleBytes(zip.bytes()));
    // Each run rewrites the index in place; the folders keep their stamps,
    // one time long past (fuzz/common/ScratchStamps.h).
    qv::tools::writeFile(folder + "/index.xml", "");
    qvfuzz::stampTree(root, 1000000000);

    auto* logs = new Ogre::LogManager();
    logs->createLog("indexFuzz", true, false, true);
    new Ogre::Root("", "", "");
    new Ogre::DefaultTextureManager();
    qv::resource::installArchiveFactories();
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::runChunk("config", "config = {}", L);
    lua_settop(L, 0);
    qv::resource::initialize();
    // The Lua state lives in the small-object allocator's blocks, which go
    // with the allocator at exit: it is closed before, so that the leak check
    // at exit sees what the runs left and not the engine's lifetime state.
    std::atexit([] { qv::core::LuaManager::getInstance()->release(); });

    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const std::string& group : groups.getResourceGroups()) groupsAtStart.insert(group);
    generalLocationsAtStart = groups.getResourceLocationList("General").size();
}

// The resource groups and locations that the index added go again, so that
// runs do not pile them up.
void tearDownRun() {
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const std::string& group : groups.getResourceGroups()) {
        if (!groupsAtStart.count(group)) groups.destroyResourceGroup(group);
    }
    while (groups.getResourceLocationList("General").size() > generalLocationsAtStart) {
        groups.removeResourceLocation(groups.getResourceLocationList("General").back().archive->getName(), "General");
    }
}

// Paths in the input stay inside the scratch folder.
std::string confined(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::replace(text.begin(), text.end(), '/', '_');
    std::replace(text.begin(), text.end(), '\\', '_');
    for (size_t dots = text.find(".."); dots != std::string::npos; dots = text.find("..", dots))
        text[dots + 1] = '_';
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (setUp(), true);
    (void)ready;
    qv::tools::writeFile(folder + "/index.xml", confined(data, size));
    try {
        qv::resource::FileSystemWithXMLFATArchive archive(folder + "/index.xml");
        for (qv::resource::TypeId type = 0; type < 24; ++type) {
            for (const std::string& identifier : archive.identifiersForType(type)) {
                try {
                    archive.typeNameOf(identifier);
                    archive.fopen(identifier)->readAll();
                } catch (const std::exception&) {
                    // A description the index names but the folder lacks.
                }
            }
        }
    } catch (const std::exception&) {
        // Refused indexes: includes that cannot end, nesting too deep,
        // locations OGRE cannot open.
    }
    tearDownRun();
    return 0;
}
