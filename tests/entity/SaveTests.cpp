// Save slots: struct text in and out, slot files, and what a save file may do.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "EntityTestEnvironment.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Entity/SaveFileFormat.h"
#include "Quivrance/Entity/SaveFiles.h"
#include "Quivrance/Entity/SaveManager.h"
#include "Quivrance/Entity/StructManager.h"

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
        archive().add("pet", 1, declaration(R"(<xs:element name="name" type="xs:ID"/>)"));
        archive().add("hero", 1, declaration(R"(
            <xs:element name="lives" type="xs:integer"/>
            <xs:element name="speed" type="xs:float"/>
            <xs:element name="name" type="xs:ID"/>
            <xs:element name="pos" type="vector"/>
            <xs:element name="alive" type="xs:boolean"/>
            <xs:element name="partner" type="pet"/>
            <xs:element name="scores" type="table" tableFieldsType="xs:integer" size="3"/>
            <xs:element name="grid" type="table" tableFieldsType="table" size="2"/>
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
                             "SaveManager.saveData('x', {})", "SaveManager.saveData(nil, {})",
                             "SaveManager.saveData(0/0, {})"})
        EXPECT_NE(errorOf(call).find("bad argument #1"), std::string::npos) << call;
    // Held before the range test, where Lua's own conversion is undefined.
    for (const char* call : {"SaveManager.saveData(1e300, {})", "SaveManager.loadData(-1e300, {})"})
        EXPECT_NE(errorOf(call).find("out of range (2 slots)"), std::string::npos) << call;
    EXPECT_NE(errorOf("SaveManager.saveData(0, 5)").find("bad argument #2"), std::string::npos);
}

// A plain table was taken for a struct: its save held nothing, and loading
// into it set nothing, without a word.
TEST_F(Saves, OnlyStructsMadeFromADeclarationAreSavedOrLoaded)
{
    run("t = StructManager.get('one') SaveManager.saveData(0, t) gone = StructManager.get('two')");
    entity::StructManager::getInstance()->unlinkStruct("two"); // the script's handle is emptied
    const std::string saved = SaveManager::getInstance()->slotText(0);
    ASSERT_NE(saved.find("self.lives=3\n"), std::string::npos);
    struct Case {
        const char* value;
        const char* got;
    } cases[] = {
        {"{lives = 1}", "a table made from no declaration"},
        {"Struct.new{lives = 1}", "a table made from no declaration"},
        {"{__declaration__ = {lives = {__type__ = 1}}}", "a table made from no declaration"},
        {"gone", "an unlinked struct"},
        {"t.scores", "an array"},
        {"Vector3.new(1, 2, 3)", "userdata"},
        {"'one'", "string"},
        {"nil", "nil"},
    };
    for (const char* method : {"saveData", "loadData"}) {
        for (const Case& c : cases) {
            std::string call = std::string("SaveManager.") + method + "(0, " + c.value + ")";
            std::string expected = std::string("bad argument #2 to '") + method + "' (struct expected, got " + c.got + ")";
            EXPECT_NE(errorOf(call).find(expected), std::string::npos) << call << " -> " << errorOf(call);
            EXPECT_EQ(SaveManager::getInstance()->slotText(0), saved) << call;
        }
    }
    // A struct's nested struct is a struct of its own declaration.
    run("t.partner.name = 'rex' SaveManager.saveData(1, t.partner) p = StructManager.get('two').partner"
        " SaveManager.loadData(1, p)");
    EXPECT_EQ(SaveManager::getInstance()->slotText(1), "self.name=\"rex\"\n");
    EXPECT_EQ(eval("p.name"), "rex");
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

TEST_F(Saves, SaveTextsOnlySetFieldsOfTheirDeclaredType)
{
    struct Case {
        const char* text;
        const char* error;         // nullptr: loads
        const char* ofAnotherKind; // what the load passes over as another kind of field
    } cases[] = {
        {"self.partner = self", "self.partner: a save sets the fields of a struct or array, never the whole", nullptr},
        {"self.scores = self.scores", "self.scores: a save sets the fields", nullptr},
        {"self.partner.name = self", "self.partner.name: string expected, got table", nullptr},
        {"self.scores[0] = self.scores", "self.scores[0]: number expected, got table", nullptr},
        {"self.lives = function() end", "self.lives: number expected, got function", nullptr},
        {"local s = 'x' for i = 1, 21 do s = s .. s end self.name = s",
         "self.name: a text of 2097152 bytes, more than the 1048576 a save holds", nullptr},
        // What a save of an older declaration held where the field is now
        // of another kind: passed over, as a dropped field is.
        {"self.lives = 'many'", nullptr, "self.lives"},
        {"self.pos = 5", nullptr, "self.pos"},
        {"self.alive = 1", nullptr, "self.alive"},
        {"self.onLink = 5", nullptr, "self.onLink"},
        {"self.partner = 5 self.scores = nil", nullptr, "self.partner, self.scores"},
        {"self.lives.x = 1 self.lives.y = 2", nullptr, "self.lives;"},
        {"self.scores[1].x = 1", nullptr, "self.scores[1];"},
        // What the struct ignores, a save may write: old saves keep loading.
        {"self.gone = 1 self.scores[7] = 1 self.scores.__count__ = 2e8 self.scores[0.5] = 1", nullptr, nullptr},
    };
    run("t = StructManager.get('two') lives0, name0 = t.lives, t.partner.name");
    for (const Case& c : cases) {
        // A refused line leaves the struct as it was, assignments before it included.
        SaveManager::getInstance()->setSlotText(1, std::string("self.lives = 42 self.partner.name = 'bo' ") + c.text);
        core::forgetReportedLines();
        testing::internal::CaptureStderr();
        std::string error = errorOf("SaveManager.loadData(1, t)");
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
            EXPECT_EQ(eval("t.lives .. t.partner.name"), "00") << c.text;
        } else {
            EXPECT_EQ(error, "") << c.text;
            EXPECT_EQ(eval("t.lives .. t.partner.name .. tostring(t.gone) .. tostring(t.scores[7])"), "42bonilnil");
            EXPECT_EQ(eval("t.pos.x .. tostring(t.alive) .. type(t.partner) .. type(t.scores) .. tostring(t.onLink)"),
                      "0falsetabletablenil")
                << c.text;
        }
        const bool saysAnotherKind = said.find("another kind") != std::string::npos;
        EXPECT_EQ(saysAnotherKind, c.ofAnotherKind != nullptr) << c.text << " -> " << said;
        if (c.ofAnotherKind) {
            EXPECT_NE(said.find(std::string("another kind of field at ") + c.ofAnotherKind), std::string::npos)
                << c.text << " -> " << said;
        }
        EXPECT_EQ(errorOf("SaveManager.saveData(0, t)"), "") << c.text;
        run("t.lives, t.partner.name = lives0, name0");
    }
    EXPECT_EQ(eval("t.scores.__count__"), "3");
}

TEST_F(Saves, SaveTextsRunUnderBudgets)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"while true do end", "SaveManager: the save text took more instructions than allowed"},
        {"local s = 'xxxxxxxx' for i = 1, 40 do s = s .. s end self.name = s",
         "SaveManager: the save text took more memory than allowed"},
        {"local t = {} for i = 1, 1e9 do t[i] = i end", "SaveManager: the save text took more"},
        {"self.name = ('x'):rep(2^30)", "attempt to index a string value"},
        {"local function f() return f() + 1 end f()", "stack overflow"},
    };
    run("t = StructManager.get('two')");
    for (const Case& c : cases) {
        SaveManager::getInstance()->setSlotText(1, c.text);
        std::string error = errorOf("SaveManager.loadData(1, t)");
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
    // Every budget and the string methods are back once the load is over.
    EXPECT_EQ(eval("('ab'):rep(3)"), "ababab");
    run("local n = 0 for i = 1, 2e6 do n = n + 1 end s = 'x' for i = 1, 25 do s = s .. s end");
    EXPECT_EQ(eval("#s"), "33554432");
    run("s = nil collectgarbage()");
}

TEST_F(Saves, LargeSavesFitTheBudgets)
{
    // About 2.5 MB of text: 100000 array elements and their line each.
    archive().add("big", 1, declaration(R"(
        <xs:element name="cells" type="table" tableFieldsType="xs:float" size="100000"/>
        <xs:element name="tags" type="table" tableFieldsType="xs:ID" size="100"/>)"));
    archive().add("b1", 2, "<big/>");
    archive().add("b2", 2, "<big/>");
    run("a = StructManager.get('b1') for i = 0, 99999 do a.cells[i] = i + 0.25 end"
        " for i = 0, 99 do a.tags[i] = string.rep('t', 10000) end SaveManager.saveData(0, a)");
    EXPECT_GT(SaveManager::getInstance()->slotText(0).size(), 2500000u);
    run("b = StructManager.get('b2') SaveManager.loadData(0, b)");
    EXPECT_EQ(eval("b.cells[99999] .. #b.tags[99]"), "99999.2510000");
}

TEST_F(Saves, NonFiniteNumbersRoundTrip)
{
    run("a = StructManager.get('one') a.speed = 1/0 a.lives = 0/0 a.scores[2] = -1/0"
        " a.pos = Vector3.new(0/0, 1/0, -1/0) SaveManager.saveData(0, a)");
    const std::string& text = SaveManager::getInstance()->slotText(0);
    for (const char* line : {"self.speed=1/0\n", "self.lives=0/0\n", "self.scores[2]=-1/0\n",
                             "self.pos=Vector3.new(0/0,1/0,-1/0)\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
    run("b = StructManager.get('two') SaveManager.loadData(0, b)");
    EXPECT_EQ(eval("b.speed == 1/0 and b.lives ~= b.lives and b.scores[2] == -1/0 and b.name"), "ann");
    EXPECT_EQ(eval("b.pos.x ~= b.pos.x and b.pos.y == 1/0 and b.pos.z == -1/0"), "true");
}

// A negative zero was written as 0: 1/speed changed sign after a load.
TEST_F(Saves, NegativeZeroRoundTrips)
{
    // Worked out at run time: a constant -0 would be folded into the chunk's 0.
    run("local z = 0 a = StructManager.get('one') a.speed = -z a.lives = z a.scores[2] = -z"
        " a.pos = Vector3.new(-z, z, 1) SaveManager.saveData(0, a)");
    EXPECT_NE(SaveManager::getInstance()->slotText(0).find("self.speed=1/(-1/0)\n"), std::string::npos);
    run("b = StructManager.get('two') SaveManager.loadData(0, b)");
    EXPECT_EQ(eval("1/b.speed == -1/0 and 1/b.lives == 1/0 and 1/b.scores[2] == -1/0"), "true");
    EXPECT_EQ(eval("1/b.pos.x == -1/0 and 1/b.pos.y == 1/0"), "true");
}

// 14 significant digits changed long numbers (1/3 loaded back as
// 0.33333333333332998) while writeData answered true; a number those digits
// give back keeps them, so saves written before re-save byte for byte.
TEST_F(Saves, NumbersLoadBackAsTheyWereSaved)
{
    struct Case {
        const char* field;
        const char* value; // a Lua expression
        const char* text;  // as the save writes it
    } cases[] = {
        {"speed", "1/3", "0.3333333333333333"},
        {"speed", "-2/3", "-0.6666666666666666"},
        {"speed", "0.1 + 0.2", "0.30000000000000004"},
        {"speed", "2^53", "9007199254740992"},
        {"lives", "2^53 + 2", "9007199254740994"},
        {"lives", "123456789012345678", "1.2345678901234568e+17"},
        {"lives", "123456789012345", "123456789012345"},
        {"speed", "1.7976931348623157e308", "1.7976931348623157e+308"},
        // Below this power of two the gap to the next number is half the gap
        // above: the nearest 16-digit number reads back as another.
        {"speed", "2^-1017", "7.120236347223045e-307"},
        // What 14 digits give back keeps its bytes.
        {"speed", "0.1", "0.1"},
        {"speed", "0.5", "0.5"},
        {"speed", "1e300", "1e+300"},
        {"speed", "1e20", "1e+20"},
        {"speed", "1e-5", "1e-05"},
        {"lives", "12345678901234", "12345678901234"},
        {"speed", "123456.789", "123456.789"},
        {"speed", "5e-324", "4.9406564584125e-324"},
        {"speed", "-1/0", "-1/0"},
        {"speed", "0/0", "0/0"},
    };
    run("a = StructManager.get('one') b = StructManager.get('two')");
    for (const Case& c : cases) {
        const std::string field = c.field;
        run("a." + field + " = " + c.value + " SaveManager.saveData(0, a) SaveManager.loadData(0, b)");
        const std::string& text = SaveManager::getInstance()->slotText(0);
        EXPECT_NE(text.find("self." + field + "=" + c.text + "\n"), std::string::npos) << c.value << "\n" << text;
        EXPECT_EQ(eval("b." + field + " == a." + field + " or (a." + field + " ~= a." + field + " and b." + field +
                       " ~= b." + field + ")"),
                  "true")
            << c.value << " loads back as " << eval("string.format('%.17g', b." + field + ")");
        run("SaveManager.saveData(1, b)");
        EXPECT_EQ(SaveManager::getInstance()->slotText(1), text) << c.value;
    }
}

// Six significant digits changed long vector components (1234567 loaded
// back as 1234570) while writeData answered true. A save's vector loads in
// single precision; the six digits saves always held are kept where they
// give the component back, so saves written before re-save byte for byte.
TEST_F(Saves, VectorComponentsLoadBackAsTheyWereSaved)
{
    struct Case {
        const char* value; // a Lua expression
        const char* text;  // as the save writes it
    } cases[] = {
        {"1234567", "1234567"},
        {"7654321", "7654321"},
        {"2^24 + 2", "16777218"},
        {"123456.789", "123456.79"},
        {"1/3", "0.33333334"},
        {"3.4028234663852886e38", "3.4028235e+38"},
        // What six digits give back keeps its bytes.
        {"0.1", "0.1"},
        {"1.5", "1.5"},
        {"123456", "123456"},
        {"1e-5", "1e-05"},
        {"1e20", "1e+20"},
        {"2.5e-40", "2.5e-40"},
    };
    auto number = [&](const std::string& expression) {
        return std::strtod(eval("string.format('%.17g', " + expression + ")").c_str(), nullptr);
    };
    run("a = StructManager.get('one') b = StructManager.get('two')");
    for (const Case& c : cases) {
        run(std::string("a.pos = Vector3.new(") + c.value + ", 1, -(" + c.value +
            ")) SaveManager.saveData(0, a) SaveManager.loadData(0, b)");
        const std::string& text = SaveManager::getInstance()->slotText(0);
        EXPECT_NE(text.find(std::string("self.pos=Vector3.new(") + c.text + ",1,-" + c.text + ")\n"),
                  std::string::npos)
            << c.value << "\n" << text;
        const float component = static_cast<float>(number("a.pos.x"));
        EXPECT_EQ(number("b.pos.x"), component) << c.value;
        EXPECT_EQ(number("b.pos.z"), -component) << c.value;
        run("SaveManager.saveData(1, b)");
        EXPECT_EQ(SaveManager::getInstance()->slotText(1), text) << c.value;
    }
    // Saves written before hold six digits: they load and re-save as they are.
    for (const char* component : {"1.23457e+06", "0.333333", "3.40282e+38", "1.67772e+07", "9.99995e-41"}) {
        const std::string line = std::string("self.pos=Vector3.new(") + component + ",0,0)\n";
        SaveManager::getInstance()->setSlotText(0, line);
        run("SaveManager.loadData(0, b) SaveManager.saveData(1, b)");
        EXPECT_NE(SaveManager::getInstance()->slotText(1).find(line), std::string::npos)
            << line << SaveManager::getInstance()->slotText(1);
    }
}

// Version 1 of a game declared a nested struct bonus and a team of 5;
// version 2 dropped bonus and keeps 2 members. Its old save failed on the
// first line of bonus ("attempt to index field 'bonus' (a nil value)") and
// loaded nothing; a dropped plain field, or the elements of a shortened
// array of vectors, were passed over without a word.
class SavesAcrossAnUpdate : public Saves {
protected:
    void SetUp() override
    {
        Saves::SetUp();
        archive().add("member", 1, declaration(R"(
            <xs:element name="hp" type="xs:integer"/>
            <xs:element name="at" type="vector"/>)"));
        archive().add("bonus", 1, declaration(R"(
            <xs:element name="points" type="xs:integer"/>
            <xs:element name="tag" type="xs:ID"/>)"));
        archive().add("progress", 2, "<game/>");
    }

    // The game's declaration as a version of the game has it.
    void declareGame(const std::string& fields)
    {
        archive().add("game", 1, declaration(R"(<xs:element name="lives" type="xs:integer"/>)" + fields));
    }

    // Version 1 plays and saves to disk; then the game is updated: its
    // declarations are read again and the save read back from its file.
    void saveUnderVersion1ThenUpdateTo(const std::string& fields)
    {
        declareGame(R"(
            <xs:element name="best" type="xs:float"/>
            <xs:element name="bonus" type="bonus"/>
            <xs:element name="team" type="table" tableFieldsType="member" size="5"/>
            <xs:element name="marks" type="table" tableFieldsType="vector" size="5"/>)");
        run("local v1 = StructManager.get('progress') v1.lives = 7 v1.best = 2.5 v1.bonus.points = 40"
            " v1.bonus.tag = 'gold' for i = 0, 4 do v1.team[i].hp = 10 + i v1.team[i].at = Vector3.new(i, 1, 0)"
            " v1.marks[i] = Vector3.new(0, i, 0) end SaveManager.saveData(0, v1)");
        std::string error;
        ASSERT_TRUE(SaveManager::getInstance()->writeData(error)) << error;

        entity::StructManager::getInstance()->clearForReset();
        SaveManager::getInstance()->release();
        declareGame(fields);
        SaveManager::getInstance()->createSlots();
        ASSERT_TRUE(SaveManager::getInstance()->readData(error)) << error;
    }

    // Loads slot 0 into the struct of the new version; what the error
    // stream was told.
    std::string loadUnderTheNewVersion()
    {
        core::forgetReportedLines();
        testing::internal::CaptureStderr();
        const std::string error = errorOf("v = StructManager.get('progress') SaveManager.loadData(0, v)");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, "");
        return said;
    }
};

TEST_F(SavesAcrossAnUpdate, WhatTheNewDeclarationDroppedIsPassedOverAndSaidOnce)
{
    saveUnderVersion1ThenUpdateTo(R"(
        <xs:element name="team" type="table" tableFieldsType="member" size="2"/>
        <xs:element name="marks" type="table" tableFieldsType="vector" size="2"/>)");
    const std::string said = loadUnderTheNewVersion();
    EXPECT_EQ(eval("v.lives .. v.team[0].hp .. v.team[1].hp .. v.team[1].at.x .. v.marks[1].y"), "7101111");
    EXPECT_EQ(eval("tostring(v.bonus) .. tostring(v.best) .. tostring(v.team[2]) .. tostring(v.marks[2])"),
              "nilnilnilnil");

    // One line, whatever order the save's lines came in.
    const std::string head = "Data error in save slot 0: loaded into a struct of the declaration game, which has no ";
    EXPECT_EQ(said.compare(0, head.size(), head), 0) << said;
    for (const char* passed : {"self.best", "self.bonus", "self.team[2] to self.team[4]", "self.marks[2] to self.marks[4]"})
        EXPECT_NE(said.find(passed), std::string::npos) << passed << " in " << said;
    EXPECT_EQ(said.find("self.bonus."), std::string::npos) << said; // the field, not each of its lines
    const std::string tail = "; these are passed over and the rest is loaded\n";
    EXPECT_TRUE(said.size() > tail.size() && said.compare(said.size() - tail.size(), tail.size(), tail) == 0) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

    // Loaded again, nothing more is said.
    testing::internal::CaptureStderr();
    run("SaveManager.loadData(0, v)");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Ten are listed, the others counted.
    std::string many;
    for (int i = 0; i < 15; ++i)
        many += "self.gone" + std::to_string(i) + "=1\n";
    SaveManager::getInstance()->setSlotText(1, many);
    testing::internal::CaptureStderr();
    run("SaveManager.loadData(1, v)");
    const std::string counted = testing::internal::GetCapturedStderr();
    EXPECT_NE(counted.find("which has no self.gone0, self.gone1, "), std::string::npos) << counted;
    EXPECT_NE(counted.find(", self.gone9 and 5 more; these"), std::string::npos) << counted;
}

// Version 2 keeps the names but changes their kind: best becomes a struct,
// bonus a number, team an array of numbers. The fields it holds as they were
// load; the others are passed over as dropped ones are, and said as another
// kind of field.
TEST_F(SavesAcrossAnUpdate, FieldsOfAnotherKindArePassedOverAndSaidOnce)
{
    saveUnderVersion1ThenUpdateTo(R"(
        <xs:element name="best" type="bonus"/>
        <xs:element name="bonus" type="xs:integer"/>
        <xs:element name="team" type="table" tableFieldsType="xs:integer" size="3"/>
        <xs:element name="marks" type="table" tableFieldsType="vector" size="5"/>)");
    const std::string said = loadUnderTheNewVersion();
    EXPECT_EQ(eval("v.lives .. v.marks[4].y .. v.best.points .. v.bonus .. v.team[0] .. v.team[2]"), "740000");

    const std::string head = "Data error in save slot 0: loaded into a struct of the declaration game, which has no "
                             "self.team[3] to self.team[4] and another kind of field at ";
    EXPECT_EQ(said.compare(0, head.size(), head), 0) << said;
    for (const char* other : {"self.best", "self.bonus", "self.team[0] to self.team[2]"})
        EXPECT_NE(said.find(other), std::string::npos) << other << " in " << said;
    EXPECT_EQ(said.find("self.bonus."), std::string::npos) << said;
    EXPECT_EQ(said.find("].hp"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

    // Only fields of another kind: the line says nothing is missing.
    SaveManager::getInstance()->setSlotText(1, "self.lives=3\nself.bonus=Vector3.new(1,2,3)\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(errorOf("SaveManager.loadData(1, v)"), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in save slot 1: loaded into a struct of the declaration game, which has another kind of "
              "field at self.bonus; these are passed over and the rest is loaded\n");
    EXPECT_EQ(eval("v.lives .. v.bonus"), "30");
}

// The other way, a later version that holds more than the save: what the
// save lacks keeps what the struct held, and nothing is said.
TEST_F(SavesAcrossAnUpdate, WhatTheSaveLacksKeepsWhatTheStructHeld)
{
    archive().add("medal", 1, declaration(R"(<xs:element name="kind" type="xs:ID" default="bronze"/>)"));
    saveUnderVersion1ThenUpdateTo(R"(
        <xs:element name="best" type="xs:float"/>
        <xs:element name="bonus" type="bonus"/>
        <xs:element name="medal" type="medal"/>
        <xs:element name="team" type="table" tableFieldsType="member" size="7"/>
        <xs:element name="marks" type="table" tableFieldsType="vector" size="7"/>)");
    EXPECT_EQ(loadUnderTheNewVersion(), "");
    EXPECT_EQ(eval("v.lives .. v.best .. v.bonus.points .. v.bonus.tag .. v.team[4].hp .. v.marks[4].y"),
              "72.540gold144");
    EXPECT_EQ(eval("v.team[6].hp .. v.marks[6].y .. v.medal.kind"), "00bronze");
}

TEST_F(Saves, StructsThatCannotBeLoadedBackAreNotSaved)
{
    struct Case {
        const char* change;
        const char* error;
    } cases[] = {
        {"t.partner = t", "cannot save self.partner: the value contains itself"},
        {"t.scores.__type__ = 8 t.scores[0] = t.scores", "cannot save self.scores[0]: the value contains itself"},
        {"t.scores.__count__ = 2e8", "cannot save self.scores: the array claims 200000000 elements"},
        {"t.name = string.rep('x', 1048577)", "cannot save self.name: a text of 1048577 bytes"},
        {"local function q() return { __declaration__ = t.__declaration__, lives = 0, speed = 0,"
         " pos = Vector3.new(0, 0, 0), scores = {__count__ = 0}, grid = {__count__ = 0} } end"
         " local p = q() t.partner = p for i = 1, 200 do"
         " p.partner = q() p = p.partner end",
         "structs nested deeper than 100 levels"},
        // Values a load would refuse were left out of the save without a word.
        {"t.lives = 'three'", "cannot save self.lives: number expected, got string"},
        {"t.speed = nil", "cannot save self.speed: number expected, got nil"},
        {"t.pos = {1, 2, 3}", "cannot save self.pos: Vector3 expected, got table"},
        {"t.name = true", "cannot save self.name: string expected, got boolean"},
        {"t.scores[1] = 'two'", "cannot save self.scores[1]: number expected, got string"},
        {"t.partner = {name = 'rex'}", "cannot save self.partner: struct expected, got a table made from no"},
        {"t.scores = {1, 2, 3}", "cannot save self.scores: array expected, got a table made from no declaration"},
        // A struct or array field holding no table at all was passed over.
        {"t.partner = nil", "cannot save self.partner: struct expected, got nil"},
        {"t.scores = 7", "cannot save self.scores: array expected, got number"},
    };
    for (const Case& c : cases) {
        run("StructManager.allowOnlinkAndOnUnlink(false) StructManager.get('two')");
        run("t = StructManager.get('two') SaveManager.saveData(0, t)");
        std::string before = SaveManager::getInstance()->slotText(0);
        run(c.change);
        std::string error = errorOf("SaveManager.saveData(0, t)");
        EXPECT_NE(error.find(c.error), std::string::npos) << c.change << " -> " << error;
        EXPECT_EQ(SaveManager::getInstance()->slotText(0), before) << c.change;
        run("t = nil");
        entity::StructManager::getInstance()->unlinkStruct("two");
    }
}

// Structs were made by copying their nested defaults, declarations
// included, so a struct nested d levels deep walked its declaration copied d
// times over: saves list its lines in that order, which Lua's layout of
// each copy gives. Structs made now list them so too, up to 8 levels deep
// (deeper ones as at 8), also when a script changed the declaration, or the
// table a nested struct walks, after structs were made.
TEST_F(Saves, NestedStructsListTheirLinesAsCopiesOfTheirDeclarationLayThemOut)
{
    // Two chains of 12 levels: the copies of one kind's levels are laid
    // out anew at every depth, the other's come round every few copies.
    for (const char* kind : {"W", "V"}) {
        std::string fields;
        for (const char* name : kind[0] == 'W' ? std::vector<const char*>{"mana", "hits", "speed", "team", "skill",
                                                                          "armor", "x", "rank", "lives"}
                                               : std::vector<const char*>{"name", "lives", "alive"})
            fields += std::string("<xs:element name='") + name + "' type='xs:integer'/>";
        for (int level = 0; level <= 12; ++level) {
            const std::string name = kind + std::to_string(level);
            const std::string below = kind + std::to_string(level - 1);
            archive().add(name, 1, declaration(fields + (level ? "<xs:element name='next' type='" + below + "'/>" : "")));
            archive().add("s" + name, 2, "<" + name + "/>");
        }
    }
    archive().add("Wtop", 1, declaration(R"(<xs:element name="crew" type="table" tableFieldsType="W2" size="2"/>
                                             <xs:element name="deep" type="W12"/>
                                             <xs:element name="other" type="V12"/>)"));
    archive().add("top", 2, "<Wtop/>");
    for (const char* late : {"Wearly", "Wlate", "Wlater"})
        archive().add(late, 1, declaration("<xs:element name='five' type='W5'/>"));
    for (const char* late : {"early", "late", "later"})
        archive().add(late, 2, std::string("<W") + late + "/>");
    run(R"(
        bases = {}
        for level = 0, 12 do
            for _, kind in ipairs({ "W", "V" }) do
                bases[kind .. level] = StructManager.get("s" .. kind .. level).__declaration__
            end
        end
        bases.Wtop = StructManager.get("top").__declaration__
        local function copied(t, times)
            for _ = 1, times do
                local copy = {}
                for k, v in pairs(t) do copy[k] = v end
                t = copy
            end
            return t
        end
        local function walk(s, depth, path, out)
            for k, d in pairs(copied(bases[s.__declaration__.__name__] or s.__declaration__, math.min(depth, 8))) do
                if k:sub(1, 1) ~= "_" then
                    if d.__type__ == 4 then
                        walk(s[k], depth + 1, path .. "." .. k, out)
                    elseif d.__type__ == 8 then
                        for i = 0, s[k].__count__ - 1 do walk(s[k][i], depth + 1, path .. "." .. k .. "[" .. i .. "]", out) end
                    else
                        out[#out + 1] = "self" .. path .. "." .. k .. "\n"
                    end
                end
            end
            return out
        end
        function expectedLines(s) return table.concat(walk(s, 0, "", {})) end)");
    auto savedLines = [&](const std::string& identifier) {
        run("SaveManager.saveData(0, StructManager.get('" + identifier + "'))");
        std::istringstream lines(SaveManager::getInstance()->slotText(0));
        std::string line, paths;
        while (std::getline(lines, line))
            paths += line.substr(0, line.find('=')) + "\n";
        return paths;
    };
    struct Case {
        const char* change;
        const char* identifier;
    } cases[] = {
        {"", "top"},
        {"", "early"},
        // A field the walk order of W5 one level deep has, and W5 not.
        {"StructManager.get('early').five.__declaration__.junk = { __type__ = 1 }", "late"},
        // A field W5 has, and its walk orders made before not.
        {"bases.W5.extra = { __type__ = 1, __default__ = '1' }", "later"},
    };
    for (const Case& c : cases) {
        run(c.change);
        const std::string saved = savedLines(c.identifier);
        EXPECT_EQ(saved, eval(std::string("expectedLines(StructManager.get('") + c.identifier + "'))"))
            << c.identifier;
        EXPECT_EQ(saved.find("junk"), std::string::npos) << c.identifier;
    }
    EXPECT_NE(savedLines("later").find("self.five.extra\n"), std::string::npos);
}

// Lua takes a text that reads as a number for a number, and a number for a
// text (a score read back from a movie's text field is a text): such values
// were refused, and a number in an identifier field was saved as nil. The
// nested arrays of grid, which a declaration leaves nil, are nothing to save.
TEST_F(Saves, ValuesLuaConvertsAreSavedAsTheirFieldsKind)
{
    run("a = StructManager.get('one') a.lives = ' 12 ' a.speed = '0x10' a.scores[1] = '-2.5' a.name = 7"
        " SaveManager.saveData(0, a)");
    const std::string& text = SaveManager::getInstance()->slotText(0);
    for (const char* line : {"self.lives=12\n", "self.speed=16\n", "self.scores[1]=-2.5\n", "self.name=\"7\"\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
    EXPECT_EQ(eval("type(a.lives) .. type(a.speed) .. type(a.name)"), "stringstringnumber"); // a is left as it was
    run("b = StructManager.get('two') SaveManager.loadData(0, b)");
    EXPECT_EQ(eval("type(b.lives) .. type(b.speed) .. type(b.scores[1]) .. type(b.name)"),
              "numbernumbernumberstring");
    EXPECT_EQ(eval("b.lives + b.speed + b.scores[1] .. b.name"), "25.57");
}

TEST_F(Saves, OversizedFilesAreRefusedUnread)
{
    SaveManager::getInstance()->setSlotText(0, "kept");
    SaveManager::getInstance()->setSlotText(1, "old");
    std::ofstream(directory + "/game_0.sav").close();
    ASSERT_EQ(::truncate((directory + "/game_0.sav").c_str(), (8 << 20) + 129), 0);
    std::ofstream(directory + "/game_1.sav") << entity::scrambleSaveText(entity::saveFileText("self.lives=1\n"));
    run("ok, why = SaveManager.readData()");
    EXPECT_EQ(eval("ok"), "false");
    EXPECT_NE(eval("why").find("game_0.sav is larger than the 8388736 bytes a save file holds; not read"),
              std::string::npos)
        << eval("why");
    EXPECT_EQ(SaveManager::getInstance()->slotText(0), "kept");
    EXPECT_EQ(SaveManager::getInstance()->slotText(1), "self.lives=1\n"); // the other slot is read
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
    std::string framed = entity::saveFileText(text);
    ASSERT_EQ(onDisk.size(), framed.size());
    for (size_t i = 0; i < framed.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char>(onDisk[i]), static_cast<unsigned char>(framed[i]) ^ 0x9D) << i;
    EXPECT_EQ(entity::scrambleSaveText(onDisk), framed);
    // The closing line carries the text's length and CRC-32 (cbf43926 is the
    // CRC-32 of "123456789").
    EXPECT_EQ(entity::saveFileText("123456789"),
              "-- QvLauncher save, format 2\n123456789\n-- end of save: 9 bytes, CRC-32 cbf43926\n");
    EXPECT_FALSE(exists(directory + "/game_0.sav.tmp"));

    SaveManager::getInstance()->setSlotText(0, "changed");
    run("SaveManager.readData()");
    EXPECT_EQ(SaveManager::getInstance()->slotText(0), text);
    EXPECT_EQ(SaveManager::getInstance()->slotText(1), "self.lives=1\n");

    // A missing file leaves its slot alone; an emptied one is refused, and
    // its slot keeps its text but does not load.
    std::remove((directory + "/game_1.sav").c_str());
    std::ofstream(directory + "/game_0.sav").close();
    run("ok, why = SaveManager.readData()");
    EXPECT_EQ(eval("ok"), "false");
    EXPECT_EQ(eval("why"), directory + "/game_0.sav is empty; not read");
    EXPECT_EQ(SaveManager::getInstance()->slotText(0), text);
    EXPECT_EQ(SaveManager::getInstance()->slotText(1), "self.lives=1\n");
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
    EXPECT_EQ(entity::scrambleSaveText(fileBytes(directory + "/game_0.sav")), entity::saveFileText("self.lives=2\n"));

    // A write that cannot even start leaves the old save as it was.
    run("config.saveFile_path = '" + directory + "/missing/game.sav'");
    EXPECT_EQ(eval("select(1, SaveManager.writeData())"), "false");
}

// A file cut anywhere, emptied or with any byte changed was read as a
// save: the fields after the cut kept what the game held.
class DamagedSaves : public Saves {
protected:
    void SetUp() override
    {
        Saves::SetUp();
        run("t = StructManager.get('one') t.lives = 1 t.speed = 2.5 t.alive = true t.partner.name = 'rex'"
            " t.scores[0] = 10 t.scores[2] = 30 SaveManager.saveData(0, t) assert(SaveManager.writeData())");
        whole = fileBytes(path());
        // The game goes on; what it holds now must survive a refused file.
        run("t.lives = 99 t.speed = 99 t.name = 'now' t.partner.name = 'now' t.scores[0] = 99 t.scores[2] = 99");
        SaveManager::getInstance()->setSlotText(0, "");
    }

    std::string path() const { return directory + "/game_0.sav"; }

    // Writes the bytes as slot 0's file, reads the files and loads slot 0
    // into t: "" when it loaded, else the reason readData gave.
    std::string readAndLoad(const std::string& bytes)
    {
        std::ofstream(path(), std::ios::binary | std::ios::trunc) << bytes;
        run("ok, why = SaveManager.readData()");
        if (eval("ok") == "true") {
            EXPECT_EQ(errorOf("SaveManager.loadData(0, t)"), "");
            return "";
        }
        std::string why = eval("why");
        // The slot refuses to load for the same reason, naming the file.
        EXPECT_NE(errorOf("SaveManager.loadData(0, t)").find("slot 0 cannot be loaded: " + path()),
                  std::string::npos);
        return why;
    }

    std::string heldNow() const
    {
        return eval("t.lives .. t.speed .. t.name .. t.partner.name .. t.scores[0] .. t.scores[2]");
    }

    std::string whole;
};

TEST_F(DamagedSaves, FilesCutShortOrEmptiedAreRefused)
{
    // Every length short of the whole file, line ends among them.
    for (size_t length = 0; length < whole.size(); ++length) {
        std::string why = readAndLoad(whole.substr(0, length));
        EXPECT_EQ(why.find(path() + " is "), 0u) << length << ": " << why;
        EXPECT_NE(why.find("; not read"), std::string::npos) << why;
        ASSERT_EQ(heldNow(), "9999nownow9999") << length;
    }
    EXPECT_EQ(readAndLoad(""), path() + " is empty; not read");
    std::string text = entity::scrambleSaveText(whole);
    size_t lastLineEnd = text.rfind('\n', text.size() - 2) + 1;
    EXPECT_EQ(readAndLoad(whole.substr(0, lastLineEnd)), path() + " is incomplete: its closing line is missing; not read");

    EXPECT_EQ(readAndLoad(whole), "");
    EXPECT_EQ(heldNow(), "12.5annrex1030");
}

TEST_F(DamagedSaves, ChangedBytesAreRefused)
{
    // A fixed table of changes: a position and a value to XOR into its byte.
    std::mt19937 random(51);
    for (int change = 0; change < 400; ++change) {
        size_t at = random() % whole.size();
        unsigned char mask = static_cast<unsigned char>(1 + random() % 255);
        std::string damaged = whole;
        damaged[at] = static_cast<char>(damaged[at] ^ mask);
        std::string why = readAndLoad(damaged);
        EXPECT_EQ(why.find(path() + " is "), 0u) << at << " ^ " << int(mask) << ": " << why;
        ASSERT_EQ(heldNow(), "9999nownow9999") << at << " ^ " << int(mask);
    }
    // A byte left out or added in the middle of the text.
    size_t middle = whole.size() / 2;
    EXPECT_NE(readAndLoad(whole.substr(0, middle) + whole.substr(middle + 1)), "");
    EXPECT_NE(readAndLoad(whole.substr(0, middle) + "\x9d" + whole.substr(middle)), "");
    EXPECT_EQ(heldNow(), "9999nownow9999");

    // Saving fills the slot again: it loads.
    run("SaveManager.saveData(0, StructManager.get('one'))");
    EXPECT_EQ(errorOf("SaveManager.loadData(0, t)"), "");
}

TEST_F(DamagedSaves, SavesWrittenBeforeTheClosingLineStillLoad)
{
    struct Case {
        std::string text;
        std::string refusal; // "": loads
    } cases[] = {
        {"self.lives=7\nself.name=\"old\"\n", ""},
        {"self.lives=7\nself.na", "is incomplete: its last line has no line end"},
        {"lives=7\n", "is not a save file"},
        {"-- QvLauncher save, format 2\nself.lives=7\n", "is incomplete: its closing line is missing"},
    };
    for (const Case& c : cases) {
        std::string why = readAndLoad(entity::scrambleSaveText(c.text));
        if (c.refusal.empty())
            EXPECT_EQ(why, "") << c.text;
        else
            EXPECT_EQ(why.find(path() + " " + c.refusal), 0u) << c.text << " -> " << why;
    }
    EXPECT_EQ(eval("t.lives .. t.name"), "7old");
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
