// The demo's own entity data, read through its real index.
#include <cstdlib>
#include <map>

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "OgreTestEngine.h"
#include "Quivrance/Entity/BinarizedArchive.h"
#include "Quivrance/Entity/BinarizedStruct.h"
#include "Quivrance/Entity/SaveFiles.h"
#include "Quivrance/Entity/SaveManager.h"
#include "Quivrance/Entity/StructManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"

namespace {

// Runs "return tostring(expr)" on the main Lua state and pops the result so the stack stays
// balanced. A Lua error comes back as "error: " plus its message instead of an exception, so the
// comparison that follows fails and shows it.
std::string evalLua(const std::string& expression)
{
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    std::string code = "return tostring(" + expression + ")";
    if (luaL_dostring(L, code.c_str()) != 0) {
        std::string error = lua_tostring(L, -1);
        lua_pop(L, 1);
        return "error: " + error;
    }
    std::string result = lua_tostring(L, -1);
    lua_pop(L, 1);
    return result;
}

// The demo's save as the demo writes it, its lines in the order saves of
// its struct always listed them.
const char* const demoSaveInOrderKept = "self.player.lives=3\n"
                                        "self.player.alive=true\n"
                                        "self.player.name=\"ann\"\n"
                                        "self.title=\"Entity demo\"\n"
                                        "self.checkpoints[0]=Vector3.new(1,0,0)\n"
                                        "self.checkpoints[1]=Vector3.new(2,0,0.5)\n"
                                        "self.playerPosition=Vector3.new(0,0,6)\n"
                                        "self.level=1\n"
                                        "self.spawn=Vector3.new(0,0,5)\n";

// The parameter chooses the index: false is demo/index.xml, where the game starts from the main
// script, and true is index-main-structure.xml, where it starts from the main struct.
class DemoEntityData : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ensureOgreTestEngine();
        char pattern[] = "/tmp/qv-demo-saves-XXXXXX";
        folder = ::mkdtemp(pattern);
        // QV_SOURCE_DIR gives the source tree; without it the path is taken relative to the
        // working folder as "../..".
        const char* source = std::getenv("QV_SOURCE_DIR");
        // As the demo's start script chooses the index.
        std::string index = std::string(source ? source : "../..") +
                            (GetParam() ? "/demo/index-main-structure.xml" : "/demo/index.xml");
        // One archive per index path, created on first use and kept for the whole process, so each
        // index file is read once across all tests with that parameter.
        static std::map<std::string, qv::resource::Archive*> archives;
        if (!archives[index])
            archives[index] = new qv::resource::FileSystemWithXMLFATArchive(index);
        qv::resource::ArchiveManager::install(archives[index]);
        // Points the save file into the temporary folder and clears saveRoundTrip, so the test can
        // only read a value that this run's start sets.
        evalLua("(function() config = { saveFile_path = '" + folder +
                "/demo.sav', saveFile_relative = false } saveRoundTrip = nil end)()");
        // Slots are created only after config points at the temporary folder.
        qv::entity::SaveManager::getInstance()->createSlots();
    }
    void TearDown() override
    {
        qv::entity::StructManager::getInstance()->release();
        EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
    }
    std::string folder;
};

TEST_P(DemoEntityData, GameStartsFromMainAndRoundTripsASaveSlot)
{
    bool useMainStructure = GetParam();
    // startGame returns a held struct only when it starts from the main structure, so the handle
    // is empty for the script start.
    qv::core::Handle<qv::entity::Struct> held = qv::entity::startGame(useMainStructure);
    EXPECT_EQ(bool(held), useMainStructure);
    EXPECT_EQ(evalLua("saveRoundTrip"), "true");
    // The slot 0 file is demo_0.sav, beside the configured demo.sav.
    EXPECT_EQ(::access((folder + "/demo_0.sav").c_str(), R_OK), 0);
    std::string game = std::string("StructManager.get(ID.") + (useMainStructure ? "main" : "demoGame") + ")";
    // "ann13" is the name ann, then level 1, then lives 3.
    EXPECT_EQ(evalLua(game + ".player.name .. " + game + ".level .. " + game + ".player.lives"), "ann13");
    // "0.55" is the second checkpoint's z, 0.5, followed by the spawn's z, 5.
    EXPECT_EQ(evalLua(game + ".checkpoints[1].z .. " + game + ".spawn.z"), "0.55");
    // The player's lines in the order saves always had them (lives first).
    EXPECT_EQ(qv::entity::SaveManager::getInstance()->slotText(0), demoSaveInOrderKept);
}

// A save whose nested struct's lines come in another order (the player's
// lives last, as saves were written for a while) loads as one in the order
// kept: each gives the same struct, which saves as the order kept.
TEST_P(DemoEntityData, SavesInEitherOrderLoadTheSame)
{
    // The Lua expression that fetches the game struct under this index's identifier.
    const std::string game = std::string("StructManager.get(ID.") + (GetParam() ? "main" : "demoGame") + ")";
    const std::string lives = "self.player.lives=5\n", alive = "self.player.alive=false\n",
                      name = "self.player.name=\"bob\"\n";
    const std::string rest = "self.title=\"Saved\"\n"
                             "self.checkpoints[0]=Vector3.new(3,0,0)\n"
                             "self.checkpoints[1]=Vector3.new(4,0,0.5)\n"
                             "self.playerPosition=Vector3.new(7,0,6)\n"
                             "self.level=4\n"
                             "self.spawn=Vector3.new(1,2,3)\n";
    qv::entity::SaveManager& saves = *qv::entity::SaveManager::getInstance();
    // onLink and onUnlink calls are turned off for the loop and back on after it.
    qv::entity::StructManager::getInstance()->setOnLinkAndOnUnlinkAllowed(false);
    // The same lines twice: once with lives first, as saves keep them, and once with lives last.
    for (const std::string& text : {lives + alive + name + rest, alive + name + lives + rest}) {
        // Sets lives, name and level to other values first, so the values checked after the load
        // can only come from the slot text.
        evalLua("(function() local g = " + game + " g.player.lives = 0 g.player.name = 'ann' g.level = 1 end)()");
        saves.setSlotText(0, text);
        // pcall returns true only when loadData raised no Lua error.
        EXPECT_EQ(evalLua("pcall(SaveManager.loadData, 0, " + game + ")"), "true");
        // "5bobfalse42" is lives 5, name bob, alive false, level 4, then spawn y 2.
        EXPECT_EQ(evalLua(game + ".player.lives .. " + game + ".player.name .. tostring(" + game + ".player.alive) .. " +
                          game + ".level .. " + game + ".spawn.y"),
                  "5bobfalse42");
        EXPECT_EQ(evalLua("pcall(SaveManager.saveData, 0, " + game + ")"), "true");
        // Whatever order was loaded, saving writes lives, alive and name first and then the rest.
        EXPECT_EQ(saves.slotText(0), lives + alive + name + rest);
    }
    qv::entity::StructManager::getInstance()->setOnLinkAndOnUnlinkAllowed(true);
}

// Runs each test twice, first with the script index and then with the main-structure index.
INSTANTIATE_TEST_SUITE_P(ScriptAndStruct, DemoEntityData, ::testing::Values(false, true));

// The demo's struct in its binarized form, through the binarized archive:
// the game starts as it does from the XML.
TEST(DemoEntityBinarized, GameStartsFromTheBinarizedStruct)
{
    ensureOgreTestEngine();
    char pattern[] = "/tmp/qv-demo-binarized-XXXXXX";
    std::string folder = ::mkdtemp(pattern);
    const char* source = std::getenv("QV_SOURCE_DIR");
    std::string demo = std::string(source ? source : "../..") + "/demo";
    // The demo's entity folder is copied so its XML can be overwritten without touching the source
    // tree.
    ASSERT_EQ(std::system(("cp -r '" + demo + "/entity' '" + folder + "/entity'").c_str()), 0);
    {
        // The scope closes the index file before the archive reads it.
        std::ofstream index(folder + "/index.xml");
        index << "<resources><include>entity/index.xml</include></resources>";
    }
    std::string xml;
    ASSERT_TRUE(qv::entity::readWholeFile(folder + "/entity/demoGame.xml", xml));
    TiXmlDocument document;
    document.Parse(xml.c_str());
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    // The declarations come from the index read as the plain archive.
    qv::resource::ArchiveManager::install(new qv::resource::FileSystemWithXMLFATArchive(folder + "/index.xml"));
    std::string binarized = qv::entity::binarizeStruct(L, "demoGame", document.RootElement());
    // Only the binarized file may be read: the XML is made unreadable as XML.
    std::ofstream(folder + "/entity/demoGame.xml") << "not xml";
    std::ofstream(folder + "/entity/demoGame.xml.lua") << binarized;

    // Releases what was linked through the plain archive before the binarized archive is
    // installed.
    qv::entity::StructManager::getInstance()->release();
    qv::resource::ArchiveManager::install(new qv::entity::BinarizedArchive(folder + "/index.xml", false));
    evalLua("(function() config = { saveFile_path = '" + folder +
            "/demo.sav', saveFile_relative = false } saveRoundTrip = nil end)()");
    qv::entity::SaveManager::getInstance()->createSlots();
    qv::entity::startGame(false);
    EXPECT_EQ(evalLua("saveRoundTrip"), "true");
    // "ann5" is the player's name, then the spawn's z of 5.
    EXPECT_EQ(evalLua("StructManager.get(ID.demoGame).player.name .. StructManager.get(ID.demoGame).spawn.z"),
              "ann5");
    // Cleans up here because the test has no fixture TearDown.
    qv::entity::StructManager::getInstance()->release();
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

} // namespace
