// Structs linked from XML, their Lua classes and their onLink/onUnlink calls.
#include <gtest/gtest.h>

#include "EntityTestEnvironment.h"
#include <tinyxml.h>

#include "Quivrance/Entity/BinarizedStruct.h"
#include "Quivrance/Entity/StructManager.h"

using namespace qv;
using entity::StructManager;

namespace {

// The fixture declares inner, with a name and two hook fields, and outer, which nests one inner as
// player and a two-element items table of inner; main fills player and only element1 of items, and
// every hook names note, so the global calls records the order the hooks run in.
class Structs : public EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        archive().add("inner", 1, declaration(R"(
            <xs:element name="name" type="xs:ID"/>
            <xs:element name="onLink" type="scriptFunction:ID"/>
            <xs:element name="onUnlink" type="scriptFunction:ID"/>)"));
        archive().add("outer", 1, declaration(R"(
            <xs:element name="lives" type="xs:integer" default="3"/>
            <xs:element name="player" type="inner"/>
            <xs:element name="items" type="table" tableFieldsType="inner" size="2"/>
            <xs:element name="onLink" type="scriptFunction:ID"/>
            <xs:element name="onUnlink" type="scriptFunction:ID"/>)"));
        archive().add("main", 2, R"(<outer><player><name>ann</name><onLink>note</onLink><onUnlink>note</onUnlink></player>
            <items><element1><name>cup</name></element1></items>
            <onLink>note</onLink><onUnlink>note</onUnlink></outer>)");
        // Each call appends the struct's name to the global calls.
        archive().add("note", 4, "return function(s) calls = (calls or '') .. tostring(s) .. ';' end");
        // fails loads fine but raises boom when called, for the test of a failing onLink.
        archive().add("fails", 4, "return function(s) error('boom') end");
    }
};

TEST_F(Structs, GetLinksPolishesAndCallsOnLinkInnerFirst)
{
    // Getting main by ID and by its text identifier must return the same object, and linking must
    // run onLink only once.
    run("m = StructManager.get(ID.main) again = StructManager.get('main')");
    EXPECT_EQ(eval("m == again"), "true");
    // onLink runs inner first: the player before the struct that holds it.
    EXPECT_EQ(eval("calls"), "StructManager.get(ID.main).player;StructManager.get(ID.main);");
    EXPECT_EQ(eval("m.lives + 1"), "4");
    // items[0] was not described, yet it reads as an inner whose name is "0", so the concatenation
    // gives "anncup0".
    EXPECT_EQ(eval("m.player.name .. m.items[1].name .. m.items[0].name"), "anncup0");
    // tostring gives the path by which a struct is reached from its manager, down to array
    // elements.
    EXPECT_EQ(eval("tostring(m)"), "StructManager.get(ID.main)");
    EXPECT_EQ(eval("tostring(m.player)"), "StructManager.get(ID.main).player");
    EXPECT_EQ(eval("tostring(m.items[1])"), "StructManager.get(ID.main).items[1]");
    // The length 2 comes from size="2" in the declaration.
    EXPECT_EQ(eval("m.items:length() .. tostring(m.items)"), "2Array(2)");

    run("calls = nil");
    StructManager::getInstance()->onUnlink("main");
    // onUnlink runs in the opposite order of onLink: the holder first, then the player.
    EXPECT_EQ(eval("calls"), "StructManager.get(ID.main);StructManager.get(ID.main).player;");
}

TEST_F(Structs, StructHoldingItselfHasItsFunctionsCalledOnce)
{
    // The player now refers back to m and items holds itself at index 0, so a walk following
    // fields would meet the same tables again.
    run("m = StructManager.get('main') m.player = m m.items.__type__ = 8 m.items[0] = m.items calls = nil");
    StructManager::getInstance()->onUnlink("main");
    // Each struct's onUnlink still runs only once; the cycles do not repeat it.
    EXPECT_EQ(eval("calls"), "StructManager.get(ID.main);");
    run("calls = nil");
    StructManager::getInstance()->onLink("main");
    EXPECT_EQ(eval("calls"), "StructManager.get(ID.main);");
}

TEST_F(Structs, SwitchOffSkipsOnLinkAndFailingCallsAreReportedWhileTheLinkGoesOn)
{
    // With the switch off, linking main calls no onLink, so calls stays nil.
    run("StructManager.allowOnlinkAndOnUnlink(false) m = StructManager.get('main')");
    EXPECT_EQ(eval("calls"), "nil");
    run("StructManager.allowOnlinkAndOnUnlink(true)");
    archive().add("bad", 2, "<inner><onLink>fails</onLink></inner>");
    testing::internal::CaptureStderr();
    // A failing onLink does not make get fail: the script sees no error, the failure is written to
    // stderr under the struct's identifier, and b is still linked.
    EXPECT_EQ(errorOf("b = StructManager.get('bad')"), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Script error in onLink of struct bad: [string \"fails\"]:1: boom\n");
    EXPECT_EQ(eval("tostring(b)"), "StructManager.get(ID.bad)");
}

TEST_F(Structs, UndeclaredKeysAreIgnored)
{
    // Assigning keys the declaration lacks has no effect, while the declared lives takes the new
    // value 9.
    run("m = StructManager.get('main') m.nothing = 5 m.lives = 9 m.player.extra = 1");
    EXPECT_EQ(eval("tostring(m.nothing) .. m.lives .. tostring(m.player.extra)"), "nil9nil");
    // Struct.new with an empty table still returns an object.
    EXPECT_EQ(eval("Struct.new({}) ~= nil"), "true");
}

// Arrays count from 0: the length is the table's border plus one, whether
// element 0 is set or not, and an array without elements is 0 long.
TEST_F(Structs, ArrayLengthIsTheBorderPlusOne)
{
    // Worked case: {'a','b','c'} has border 3 with element 0 unset, so its length is 4.
    struct Case {
        const char* table;
        const char* length;
    } cases[] = {
        {"{[0] = 1, 2, 3}", "3"},
        {"{[1] = 'x', [2] = 'y'}", "3"},
        {"{'a', 'b', 'c'}", "4"},
        {"{[0] = 'only'}", "1"},
        {"{}", "0"},
        {"{name = 'no elements'}", "0"},
    };
    for (const Case& c : cases) {
        std::string made = std::string("Array.new(") + c.table + ")";
        EXPECT_EQ(eval(made + ":length()"), c.length) << c.table;
        EXPECT_EQ(eval("tostring(" + made + ")"), std::string("Array(") + c.length + ")") << c.table;
    }

    // A struct's array whose description sets element1 onwards: element 0
    // stays nil, and a loop up to length() - 1 still reaches every element.
    archive().add("steps", 1, declaration(R"(
        <xs:element name="calls" type="table" tableFieldsType="scriptFunction:ID" size="3"/>)"));
    // The declaration gives size 3, but only element1 and element2 are described.
    archive().add("sequence", 2, "<steps><calls><element1>note</element1><element2>note</element2></calls></steps>");
    // The loop runs i from 0 to 2 and counts the two elements that are set, skipping the nil at
    // index 0.
    run("s = StructManager.get('sequence') found = 0"
        " for i = 0, s.calls:length() - 1 do if s.calls[i] then found = found + 1 end end");
    EXPECT_EQ(eval("tostring(s.calls[0]) .. '|' .. s.calls:length() .. '|' .. found .. '|' .. tostring(s.calls)"),
              "nil|3|2|Array(3)");
}

TEST_F(Structs, UnlinkedStructHeldByScriptIsEmptied)
{
    run("m = StructManager.get('main')");
    // Unlinking main while the script still holds m leaves m readable but empty: reads give nil
    // and writes are dropped.
    StructManager::getInstance()->unlinkStruct("main");
    EXPECT_FALSE(StructManager::getInstance()->isStructLinked("main"));
    EXPECT_EQ(eval("tostring(m.lives)"), "nil");
    run("m.lives = 2");
    EXPECT_EQ(eval("tostring(m.lives)"), "nil");
    // Linking again makes a new struct; the old handle stays empty.
    run("n = StructManager.get('main')");
    // The new struct has the default lives of 3 and is not the old handle.
    EXPECT_EQ(eval("n.lives .. tostring(m == n)"), "3false");
}

TEST_F(Structs, ErrorsReachScriptsAsLuaErrors)
{
    // Both a missing entry and a text that is not XML reach the script as Lua errors, and the
    // stack is left empty afterwards.
    EXPECT_NE(errorOf("StructManager.get('missing')").find("cannot fopen missing"), std::string::npos);
    archive().add("plain", 2, "not xml at all");
    EXPECT_NE(errorOf("StructManager.get('plain')").find("not an XML document"), std::string::npos);
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(Structs, BinarizedStructsLinkLikeTheirXml)
{
    std::string xml = R"(<outer><lives>7</lives><player><name>a"n
n</name><onLink>note</onLink></player>
        <items><element1><name>cup</name></element1></items><onLink>note</onLink></outer>)";
    TiXmlDocument document;
    document.Parse(xml.c_str());
    // binarizeStruct turns the XML under the identifier main into Lua text: first the
    // declaration's name, then one self assignment per value.
    std::string text = entity::binarizeStruct(L(), "main", document.RootElement());
    EXPECT_EQ(text.compare(0, 24, "declaration \"outer\"\nself"), 0) << text;
    EXPECT_NE(text.find("self.items[1].name=\"cup\"\n"), std::string::npos) << text;
    EXPECT_EQ(lua_gettop(L()), 0);

    // The binarized text is stored as main and linked through get, and must give the same values,
    // and run the same onLink hooks, as the XML does.
    archive().structFormat = 2;
    archive().add("main", 2, text);
    run("m = StructManager.get('main')");
    // The quote in the name survives the binarized text.
    EXPECT_EQ(eval("m.lives .. '|' .. m.player.name .. '|' .. m.items[1].name .. '|' .. tostring(m.items)"),
              "7|a\"n n|cup|Array(2)"); // TinyXML folds the line end
    EXPECT_EQ(eval("calls"), "StructManager.get(ID.main).player;StructManager.get(ID.main);");

    // Each malformed text must fail with its own message naming struct bin and leave the stack
    // empty: an assignment before any declaration, no declaration, an unknown one, two
    // declarations, use of os, text starting with an escape byte, and a syntax error.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"self.lives='1'", "attempt to index global 'self'"},
        {"", "names no declaration"},
        {"declaration 'nowhere'", "cannot fopen nowhere"},
        {"declaration 'outer' declaration 'outer'", "declaration given twice"},
        {"declaration 'outer' os.execute('true')", "attempt to index global 'os'"},
        {"\x1bLua", "Lua text"},
        {"declaration 'outer' self.lives=", "unexpected symbol"},
    };
    for (const Case& c : cases) {
        archive().add("bin", 2, c.text);
        std::string error = errorOf("StructManager.get('bin')");
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
        EXPECT_NE(error.find("struct bin"), std::string::npos) << error;
        EXPECT_EQ(lua_gettop(L()), 0) << c.text;
    }
}

TEST_F(Structs, ReleaseCallsOnUnlinkAndUnlinksEverything)
{
    // release calls onUnlink on each linked struct, holder first, before unlinking them all, so
    // both identifier lists end empty.
    run("m = StructManager.get('main') calls = nil");
    StructManager::getInstance()->release();
    EXPECT_EQ(eval("calls"), "StructManager.get(ID.main);StructManager.get(ID.main).player;");
    EXPECT_TRUE(StructManager::getInstance()->structIdentifiers().empty());
    EXPECT_TRUE(StructManager::getInstance()->declarationIdentifiers().empty());
}

} // namespace
