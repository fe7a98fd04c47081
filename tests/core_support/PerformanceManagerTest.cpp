/*
 * Tests the performance listings and PerformanceManager: the line builders for loaded resources,
 * mesh triangles, textures and timing markers; the Lua bindings of the manager and of Statistics
 * entries, including entries kept across an update and a finaliser called by hand; and, with a
 * live OGRE root, the listing of loaded meshes. Expected lines are built with padded, so the
 * column widths are written once.
 */
#include <gtest/gtest.h>

#include <OGRE/OgreDefaultHardwareBufferManager.h>
#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreMesh.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSubMesh.h>

#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/PerformanceListings.h"
#include "Quivrance/Core/PerformanceManager.h"
#include "Quivrance/Core/Statistics.h"

using namespace qv::core;

namespace {

// Expected listing line: the name filled to 50 columns, then the number right-aligned in the next
// 8 with the same fill, then the suffix. The name must be at most 50 characters and the number at
// most 8.
std::string padded(const std::string& name, char fill, const std::string& number, const std::string& suffix) {
    return name + std::string(50 - name.size(), fill) + std::string(8 - number.size(), fill) + number + suffix;
}

}  // namespace

TEST(PerformanceListings, LoadedResourcesAlternateFillAndCountWholeKilobytes) {
    // Bytes are listed in whole kilobytes, rounded down: 1023 gives 0, 2048 gives 2 and 10 MiB
    // gives 10240. The fills alternate, starting with dots.
    const auto lines = loadedResourcesLines({{"a.mesh", 1023}, {"b.png", 2048}, {"c.material", 10 << 20}});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], padded("a.mesh", '.', "0", " Kb"));
    EXPECT_EQ(lines[1], padded("b.png", ' ', "2", " Kb"));
    EXPECT_EQ(lines[2], padded("c.material", '.', "10240", " Kb"));
}

// Meshes come in ascending triangle order, followed by a total line (3 + 12 = 15). Textures follow
// in ascending size, shown as width x height; the names a_large and z_small show the order is by
// size, not by name.
TEST(PerformanceListings, MeshesByTrianglesThenTotalThenTexturesBySize) {
    const auto lines = loadedResourcesInfoLines(
        {{"big.mesh", 12}, {"small.mesh", 3}},
        {{"a_large.png", 512, 512, 1048576}, {"z_small.png", 128, 128, 65536}});
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], padded("small.mesh", '.', "3", " tris"));
    EXPECT_EQ(lines[1], padded("big.mesh", '.', "12", " tris"));
    EXPECT_EQ(lines[2], "-------------- total: 15 tris -----------------");
    // Three lines before the textures: an odd count, so they are filled with blanks.
    EXPECT_EQ(lines[3], padded("z_small.png", ' ', "128", "x128"));
    EXPECT_EQ(lines[4], padded("a_large.png", ' ', "512", "x512"));

    // With no meshes the total line still appears, reading 0.
    const auto none = loadedResourcesInfoLines({}, {{"t.png", 4, 2, 32}});
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[0], "-------------- total: 0 tris -----------------");
    EXPECT_EQ(none[1], padded("t.png", ' ', "4", "x2"));
}

TEST(PerformanceListings, MarkerReportInMilliseconds) {
    // Marker times are truncated to whole milliseconds (16999 gives 16, 250 gives 0) and keep the
    // order given; no markers give empty text.
    EXPECT_EQ(markerReport({}, 0), "");
    EXPECT_EQ(markerReport({{"render", 16999}, {"physics", 250}}, 8), "render     16ms\nphysics     0ms\n");
}

// Registers PerformanceManager's Lua class on the shared main state before each test. The helpers
// run "return expression" and pop its one result.
class PerformanceManagerLua : public ::testing::Test {
protected:
    void SetUp() override {
        L = LuaManager::getInstance()->getMainState();
        PerformanceManager::registerLuaClass();
    }

    void run(const std::string& code) { ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1); }

    lua_Integer integer(const std::string& expression) {
        run("return " + expression);
        lua_Integer value = lua_tointeger(L, -1);
        lua_pop(L, 1);
        return value;
    }

    std::string text(const std::string& expression) {
        run("return " + expression);
        // A result that is not a string yields a marker text instead of a null from lua_tostring,
        // so a comparison fails readably.
        std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<not a string>";
        lua_pop(L, 1);
        return value;
    }

    lua_State* L = nullptr;
};

// Extra arguments change nothing, and statistics() returns a userdata whose metatable names its
// C++ type in __typename.
TEST_F(PerformanceManagerLua, ManagerFunctionsIgnoreArguments) {
    EXPECT_EQ(text("PerformanceManager.markerReport()"), "");
    EXPECT_EQ(text("PerformanceManager.markerReport(1, 2)"), "");
    EXPECT_GT(integer("PerformanceManager.osMemory()"), 1 << 20);
    EXPECT_EQ(text("getmetatable(PerformanceManager.statistics()).__typename"), "class qv::core::Statistics");
}

TEST_F(PerformanceManagerLua, StatisticsEntriesFromScripts) {
    run("stats = PerformanceManager.statistics()\n"
        "test = stats:entry('ScriptFigures')\n"
        "test:entry('b')\n"
        "test:entry('a')");
    // Values set from C++ show through the Lua entries: the parent's value is the sum of its
    // children, 2048 + 1024 = 3072.
    Statistics::getInstance()->child("ScriptFigures").child("a").setValue(2048);
    Statistics::getInstance()->child("ScriptFigures").child("a").setUnit(Statistics::UNIT_BYTES);
    Statistics::getInstance()->child("ScriptFigures").child("b").setValue(1024);
    EXPECT_EQ(integer("test:value()"), 3072);
    // There are three report lines: the parent and its two children. The second line belongs to
    // child 'a', although 'b' was added first.
    EXPECT_EQ(integer("#test:report('ScriptFigures')"), 3);
    EXPECT_EQ(text("test:report('ScriptFigures')[2]"),
              Statistics::getInstance()->child("ScriptFigures").child("a").report("ScriptFigures a").front());
    EXPECT_EQ(text("getmetatable(test).__typename"), "class qv::core::Statistics::Entry");

    // An entry kept across an update names the rebuilt entry, never a freed one.
    run("memory = stats:entry('Memory')\n"
        "stats:update()");
    // After the update each kept Lua entry reads the rebuilt entry. 'Memory' gives the new value
    // and its 'os' child is filled, while 'ScriptFigures', which the update dropped, reads 0.
    EXPECT_EQ(integer("#stats:report()"), static_cast<lua_Integer>(Statistics::getInstance()->report().size()));
    EXPECT_EQ(integer("memory:value()"), Statistics::getInstance()->child("Memory").value());
    EXPECT_GT(integer("memory:entry('os'):value()"), 0);
    EXPECT_EQ(integer("test:value()"), 0);  // the update dropped it; it comes back empty

    // A registry passed where an entry is expected is refused, not misread.
    ASSERT_NE(luaL_dostring(L, "return getmetatable(test).value(stats)"), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("(Entry expected, got userdata)"), std::string::npos)
        << lua_tostring(L, -1);
    lua_pop(L, 1);
}

// A script can reach an entry's finaliser through getmetatable and call it
// as often as it likes: the entry's path was freed each time.
TEST_F(PerformanceManagerLua, AFinaliserCalledTwiceFreesOnceAndLeavesAnUnusableValue) {
    // Calls the metatable's __gc twice by hand; afterwards the value fails the Entry check, and
    // the collection at the end runs the finaliser once more.
    run("twice = PerformanceManager.statistics():entry('Twice')\n"
        "local gc = getmetatable(twice).__gc; gc(twice); gc(twice)");
    ASSERT_NE(luaL_dostring(L, "return twice:value()"), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("(Entry expected, got userdata)"), std::string::npos)
        << lua_tostring(L, -1);
    lua_pop(L, 1);
    run("twice = nil collectgarbage('collect')");
}

TEST(PerformanceManagerOgre, LoadedMeshesAreListedWithTheirTriangles) {
    // A silent default log first, so the root writes nothing to the console.
    std::unique_ptr<Ogre::LogManager> logs;
    // A default log with file output suppressed and no debugger output, created only when no log
    // manager exists yet, as the root below is.
    if (!Ogre::LogManager::getSingletonPtr()) {
        logs = std::make_unique<Ogre::LogManager>();
        logs->createLog("silent", true, false, true);
    }
    std::unique_ptr<Ogre::Root> root;
    if (!Ogre::Root::getSingletonPtr())
        root = std::make_unique<Ogre::Root>("", "", "");
    // OGRE's software buffer manager, which needs no render system; declared last, it is destroyed
    // before the root.
    auto buffers = std::make_unique<Ogre::DefaultHardwareBufferManager>();

    // A triangle list of n indexes counts n / 3 triangles (36 gives 12, 9 gives 3); strip
    // submeshes are made but not counted, and a zero count adds no submesh. load() marks the mesh
    // loaded, so it is listed.
    auto makeMesh = [](const std::string& name, std::size_t listIndexes, std::size_t stripIndexes) {
        Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(name, "General");
        for (auto [count, type] : {std::pair{listIndexes, Ogre::RenderOperation::OT_TRIANGLE_LIST},
                                   std::pair{stripIndexes, Ogre::RenderOperation::OT_TRIANGLE_STRIP}}) {
            if (count == 0)
                continue;
            Ogre::SubMesh* sub = mesh->createSubMesh();
            sub->operationType = type;
            sub->indexData->indexCount = count;
        }
        mesh->load();
        return mesh;
    };
    makeMesh("twelve.mesh", 36, 0);
    makeMesh("three.mesh", 9, 30);  // strips do not count
    // Created but never loaded, so it must appear in neither listing.
    Ogre::MeshManager::getSingleton().createManual("unloaded.mesh", "General");

    const auto info = PerformanceManager::getInstance()->ogreLoadedResourcesInfo();
    ASSERT_GE(info.size(), 3u);
    EXPECT_EQ(info[0], padded("three.mesh", '.', "3", " tris"));
    EXPECT_EQ(info[1], padded("twelve.mesh", '.', "12", " tris"));
    EXPECT_EQ(info[2], "-------------- total: 15 tris -----------------");

    const auto all = PerformanceManager::getInstance()->ogreLoadedResources();
    auto listed = [&](const std::string& name) {
        return std::any_of(all.begin(), all.end(), [&](const std::string& line) { return line.rfind(name, 0) == 0; });
    };
    EXPECT_TRUE(listed("twelve.mesh"));
    EXPECT_TRUE(listed("three.mesh"));
    EXPECT_FALSE(listed("unloaded.mesh"));

    // Removes the meshes from the MeshManager singleton, which may outlive this test.
    Ogre::MeshManager::getSingleton().removeAll();
}
