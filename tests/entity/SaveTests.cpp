// Save slots: struct text in and out, slot files, and what a save file may do.
#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "EntityTestEnvironment.h"
#include "Quivrance/Entity/SaveFiles.h"
#include "Quivrance/Entity/SaveManager.h"

using namespace qv;
using entity::SaveManager;

namespace {

std::string fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

class Saves : public EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        char pattern[] = "/tmp/qv-entity-saves-XXXXXX";
        directory = ::mkdtemp(pattern);
        archive().add("hero", 1, declaration(R"(
            <xs:element name="lives" type="xs:integer"/>
            <xs:element name="name" type="xs:ID"/>
            <xs:element name="pos" type="vector"/>
            <xs:element name="alive" type="xs:boolean"/>
            <xs:element name="onLink" type="scriptFunction:ID"/>)"));
        archive().add("one", 2, "<hero><lives>3</lives><name>ann</name><pos>1;2;3.5</pos></hero>");
        archive().add("two", 2, "<hero/>");
        run("config = { saveSlotNumber = 2, saveFile_path = '" + directory + "/game.sav', saveFile_relative = false }");
        SaveManager::getInstance()->createSlots();
    }

    void TearDown() override
    {
        std::string command = "rm -rf '" + directory + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        EntityTest::TearDown();
    }

    std::string directory;
};

TEST_F(Saves, SlotTextRoundTripsIntoAnotherStruct)
{
    run("SaveManager.saveData(0, StructManager.get('one'))");
    const std::string& text = SaveManager::getInstance()->slotText(0);
    EXPECT_NE(text.find("self.lives=3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("self.pos=Vector3.new(1,2,3.5)\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("onLink"), std::string::npos) << text; // no value-less lines

    run("two = StructManager.get('two') SaveManager.loadData(0, two)");
    EXPECT_EQ(eval("two.lives .. two.name .. tostring(two.alive)"), "3annfalse");
    EXPECT_EQ(eval("self"), "nil"); // the global self is never touched
}

TEST_F(Saves, SlotNumbersAreChecked)
{
    for (const char* call : {"SaveManager.saveData(2, {})", "SaveManager.loadData(-1, {})",
                             "SaveManager.saveData('x', {})"})
        EXPECT_NE(errorOf(call).find("bad argument #1"), std::string::npos) << call;
    EXPECT_NE(errorOf("SaveManager.saveData(0, 5)").find("bad argument #2"), std::string::npos);
}

TEST_F(Saves, SaveFilesRunWithoutTheEngineGlobals)
{
    std::string marker = directory + "/escaped";
    struct Case {
        std::string text;
        bool loads;
    } cases[] = {
        {"self.lives=4\nio.open('" + marker + "', 'w')\n", false},
        {"os.execute('touch " + marker + "')\n", false},
        {"require('os')\n", false},
        {"if io or os or package or loadstring or dofile or getfenv then self.lives = 99 end self.lives=5\n", true},
        {"\x1bLua\x51", false},
        {"self.lives=\n", false},
    };
    for (const Case& c : cases) {
        SaveManager::getInstance()->setSlotText(1, c.text);
        std::string error = errorOf("t = StructManager.get('two') SaveManager.loadData(1, t)");
        EXPECT_EQ(error.empty(), c.loads) << c.text << " -> " << error;
        EXPECT_FALSE(exists(marker)) << c.text;
    }
    EXPECT_EQ(eval("t.lives"), "5"); // none of the engine's globals was there
}

TEST_F(Saves, FilesAreScrambledAndReadBackByteForByte)
{
    std::string text = "self.name=\"caf\\195\\169\"\nself.lives=3\n";
    text += std::string("\0\xff\x9d", 3);
    SaveManager::getInstance()->setSlotText(0, text);
    SaveManager::getInstance()->setSlotText(1, "self.lives=1\n");
    EXPECT_FALSE(SaveManager::getInstance()->existDatas());
    EXPECT_EQ(eval("select(1, SaveManager.writeData())"), "true");
    EXPECT_TRUE(SaveManager::getInstance()->existDatas());

    std::string onDisk = fileBytes(directory + "/game_0.sav");
    ASSERT_EQ(onDisk.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char>(onDisk[i]), static_cast<unsigned char>(text[i]) ^ 0x9D) << i;
    EXPECT_EQ(entity::scrambleSaveText(onDisk), text);
    EXPECT_FALSE(exists(directory + "/game_0.sav.tmp"));

    SaveManager::getInstance()->setSlotText(0, "changed");
    run("SaveManager.readData()");
    EXPECT_EQ(SaveManager::getInstance()->slotText(0), text);
    EXPECT_EQ(SaveManager::getInstance()->slotText(1), "self.lives=1\n");

    // An empty or missing file leaves its slot alone.
    std::remove((directory + "/game_1.sav").c_str());
    std::ofstream(directory + "/game_0.sav").close();
    run("SaveManager.readData()");
    EXPECT_EQ(SaveManager::getInstance()->slotText(0), text);
    EXPECT_FALSE(SaveManager::getInstance()->existDatas());
}

TEST_F(Saves, FailedWritesAreReportedAndKeepThePreviousFile)
{
    SaveManager::getInstance()->setSlotText(0, "self.lives=1\n");
    run("assert(SaveManager.writeData())");
    // Slot 1's file cannot be replaced: a directory stands in its way.
    std::remove((directory + "/game_1.sav").c_str());
    ASSERT_EQ(::mkdir((directory + "/game_1.sav").c_str(), 0755), 0);
    SaveManager::getInstance()->setSlotText(0, "self.lives=2\n");
    run("ok, why = SaveManager.writeData()");
    EXPECT_EQ(eval("ok"), "false");
    EXPECT_NE(eval("why").find("game_1.sav"), std::string::npos) << eval("why");
    EXPECT_EQ(entity::scrambleSaveText(fileBytes(directory + "/game_0.sav")), "self.lives=2\n");

    // A write that cannot even start leaves the old save as it was.
    run("config.saveFile_path = '" + directory + "/missing/game.sav'");
    EXPECT_EQ(eval("select(1, SaveManager.writeData())"), "false");
}

TEST(SaveFileNames, SlotNumberGoesBeforeTheFileNamesDot)
{
    struct Case {
        const char* pattern;
        int slot;
        const char* expected;
    } cases[] = {
        {"saves/game.sav", 0, "saves/game_0.sav"},   {"saves/game.sav", 1, "saves/game_1.sav"},
        {"data/save.dat", 0, "data/save_0.dat"},     {"my.dir/save", 3, "my.dir/save_3"},
        {"save", 0, "save_0"},                       {"", 2, "_2"},
        {"a.b\\c", 1, "a.b\\c_1"},                    {"x.tar.gz", 12, "x.tar_12.gz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entity::slotFileName(c.pattern, c.slot), c.expected) << c.pattern;
}

TEST_F(Saves, RelativePathsStartAtTheConfigDirectory)
{
    run("__CONFIG_DIR_PATH = 'data/' config.saveFile_path = 'save.dat' config.saveFile_relative = nil");
    EXPECT_EQ(SaveManager::getInstance()->slotFilePath(0), "data/save_0.dat");
    run("config.saveFile_relative = false");
    EXPECT_EQ(SaveManager::getInstance()->slotFilePath(1), "save_1.dat");
}

} // namespace
