// Links and unlinks levels whose packages share packages: P0 lists A1 and
// B1, each of A_i and B_i lists A_i+1 and B_i+1, the last two a visual. A
// depth of 2D against a depth of D: twice the packages and listings, so a
// walk in step with them costs twice as much, a walk of every path 2^D times.
#include "bench/common/PairedRuns.h"

#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/PackageManager.h"
#include "Quivrance/Resource/Resource.h"
#include "Quivrance/Resource/ResourceModule.h"
#include "tests/resource/MemoryArchive.h"

#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreRoot.h>

#include <lua.hpp>

#include <string>

namespace {

std::string listing(const std::string& first, const std::string& second) {
    std::string text = "<package><identifier>" + first + "</identifier>";
    if (!second.empty()) text += "<identifier>" + second + "</identifier>";
    return text + "</package>";
}

// The packages of one depth, their identifiers prefixed so depths do not meet.
std::string addLevels(qvtest::MemoryArchive& archive, int depth) {
    const std::string prefix = "d" + std::to_string(depth) + "/";
    const auto name = [&](char side, int level) { return prefix + side + std::to_string(level); };
    archive.add(prefix + "P0", 5, listing(name('A', 1), name('B', 1)));
    for (int level = 1; level <= depth; ++level) {
        const std::string listed =
            level == depth ? listing("V", "") : listing(name('A', level + 1), name('B', level + 1));
        archive.add(name('A', level), 5, listed);
        archive.add(name('B', level), 5, listed);
    }
    return prefix + "P0";
}

void linkAndUnlink(const std::string& top) {
    qv::resource::PackageManager& packages = *qv::resource::PackageManager::getInstance();
    packages.loadPackage(top)->link();
    packages.loadPackage(top)->unlink();
    packages.unlinkUnreferenced();
}

}  // namespace

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "link and unlink of shared packages: depth 2D against depth D");
    auto* logs = new Ogre::LogManager();
    logs->createLog("sharedPackagesBench", true, false, true);
    new Ogre::Root("", "", "");
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    luaL_dostring(L, "config = {}");
    qv::resource::initialize();
    // The visual every level ends in: a type that links nothing.
    qv::resource::ResourceType visual;
    visual.id = 3;
    visual.link = visual.onLink = visual.onUnlink = visual.unlink = [](std::string) {};
    qv::resource::Resource::registerType(visual, "Visual");
    auto* archive = new qvtest::MemoryArchive();
    archive->add("V", 3, "");
    qv::resource::ArchiveManager::install(archive);

    for (int depth : {8, 15}) {
        const std::string shallow = addLevels(*archive, depth);
        const std::string deep = addLevels(*archive, 2 * depth);
        runs.compare("D=" + std::to_string(depth), [&] { linkAndUnlink(deep); }, [&] { linkAndUnlink(shallow); });
    }
    runs.note("ours: depth 2D; reference: depth D; a ratio near 2 is in step with the packages");
    qv::resource::shutDown();
    return runs.finish();
}
