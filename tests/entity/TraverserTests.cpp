// The struct walk and its visitors, on hand-made declaration tables.
#include <algorithm>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "LuaTestState.h"
#include "Quivrance/Entity/EngineObjectFactories.h"
#include "Quivrance/Entity/StructNames.h"
#include "Quivrance/Entity/StructPolisher.h"
#include "Quivrance/Entity/StructSaver.h"
#include "Quivrance/Entity/StructSetter.h"
#include "Quivrance/Entity/VectorValue.h"

using namespace qv::entity;

namespace {

// outer { lives:int, speed:float, pos:vector, flag:bool, tag:id,
//         player:inner{name:id}, scores:table(int,2), _hidden:int }
const char* kTree = R"(
inner = { __name__ = "inner", name = { __type__ = 5, __default__ = "0" } }
outer = { __name__ = "outer",
  lives = { __type__ = 1 }, speed = { __type__ = 2 }, pos = { __type__ = 3 },
  flag = { __type__ = 10 }, tag = { __type__ = 5 }, player = { __type__ = 4 },
  scores = { __type__ = 8 }, _hidden = { __type__ = 1 } }
s = { lives = "0", speed = "0", pos = "0;0;0", flag = "false", tag = "0",
      player = { name = "0", __declaration__ = inner },
      scores = { __count__ = 2, __type__ = 1, [0] = "0", [1] = "0" },
      _hidden = "keep", __declaration__ = outer }
)";

// The fixture runs kTree, making a hand-made struct s with declaration outer; setFrom, polish and
// savedLines each push s, run one walk over it and pop it, keeping the stack balanced.
class Traversers : public ::testing::Test {
protected:
    void SetUp() override { lua.run(kTree); }

    // The setter walks s against declaration outer and copies each element's text into the
    // matching field, without converting it.
    void setFrom(const char* xml)
    {
        TiXmlDocument document;
        document.Parse(xml);
        ASSERT_TRUE(document.RootElement() != nullptr);
        lua_getglobal(lua.L, "s");
        StructSetter setter(lua.L);
        setter.traverseStruct("outer", document.RootElement());
        lua_pop(lua.L, 1);
    }

    // The polisher walks s again, using path as the struct's name and passing no XML element,
    // turning each text into a value of its field's type.
    void polish(const std::string& path)
    {
        lua_getglobal(lua.L, "s");
        StructPolisher polisher(lua.L);
        polisher.traverseStruct(path, nullptr);
        lua_pop(lua.L, 1);
        EXPECT_EQ(lua_gettop(lua.L), 0);
    }

    // The lines are sorted so the comparison does not depend on the order in which the saver
    // visits fields.
    std::vector<std::string> savedLines()
    {
        lua_getglobal(lua.L, "s");
        std::string text = StructSaver(lua.L).save();
        lua_pop(lua.L, 1);
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    LuaTestState lua;
};

TEST_F(Traversers, SetterAndPolisherTypeEveryField)
{
    // The input has a number with trailing letters, a two-part vector, an empty flag, scores
    // listed out of order with element0 given twice, and a value for _hidden.
    setFrom("<outer><lives>12abc</lives><speed>0.5</speed><pos>1;2</pos><flag/>"
            "<tag>door</tag><player><name>ann</name></player>"
            "<scores><element1>20</element1><element0>10</element0><element0>99</element0></scores>"
            "<_hidden>9</_hidden></outer>");
    EXPECT_EQ(lua.eval("s.lives"), "12abc"); // the setter leaves text
    polish("StructManager.get(ID.main)");

    // The polisher reads the leading number of "12abc" and makes it the number 12.
    EXPECT_EQ(lua.eval("type(s.lives) .. s.lives"), "number12");
    EXPECT_EQ(lua.eval("s.speed"), "0.5");
    // An empty <flag/> reads as true.
    EXPECT_EQ(lua.eval("s.flag"), "true");
    EXPECT_EQ(lua.eval("s.tag"), "door");
    EXPECT_EQ(lua.eval("s.player.name"), "ann");
    // element1 and element0 land at indices 1 and 0, and the second element0 (99) does not replace
    // the first (10).
    EXPECT_EQ(lua.eval("s.scores[0] .. ',' .. s.scores[1]"), "10,20");
    // _hidden keeps its starting value: neither the setter's 9 nor an integer conversion reached
    // it.
    EXPECT_EQ(lua.eval("s._hidden"), "keep");
    // Each table's name, as "__name__" and tostring give it (StructNames.h).
    auto nameOf = [&](const std::string& expression) {
        lua.run("named = " + expression);
        lua_getglobal(lua.L, "named");
        pushStructName(lua.L, -1);
        std::string name = lua_isstring(lua.L, -1) ? lua_tostring(lua.L, -1) : "<none>";
        lua_pop(lua.L, 2);
        return name;
    };
    // The names are the path given to polish followed by field names.
    EXPECT_EQ(nameOf("s"), "StructManager.get(ID.main)");
    EXPECT_EQ(nameOf("s.player"), "StructManager.get(ID.main).player");
    EXPECT_EQ(nameOf("s.scores"), "StructManager.get(ID.main).scores");
    // Polishing also gives each struct the Struct class's metatable from the registry and each
    // table field the Array metatable.
    EXPECT_EQ(lua.eval("getmetatable(s) == debug.getregistry()['class qv::entity::Struct']"), "true");
    EXPECT_EQ(lua.eval("getmetatable(s.scores) == debug.getregistry()['Array']"), "true");

    lua_getglobal(lua.L, "s");
    lua_getfield(lua.L, -1, "pos");
    double x, y, z;
    // "1;2" had only two parts, so z is 0.
    ASSERT_TRUE(toVector(lua.L, -1, x, y, z));
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 2.0);
    EXPECT_EQ(z, 0.0);
    lua_pop(lua.L, 2);
}

TEST_F(Traversers, MissingElementsKeepDefaults)
{
    // Only an empty player is given, so every field keeps its value from kTree.
    setFrom("<outer><player/></outer>");
    polish("p");
    EXPECT_EQ(lua.eval("s.lives"), "0");
    EXPECT_EQ(lua.eval("s.flag"), "false");
    EXPECT_EQ(lua.eval("s.tag"), "0");
    EXPECT_EQ(lua.eval("s.player.name"), "0");
    EXPECT_EQ(lua.eval("s.scores[1]"), "0");
}

// One conversion case: the field's type, the text on the stack (nil when text is null) and the
// value eval must print afterwards.
struct Conversion {
    int type;
    const char* text; // nil when null
    const char* expected;
};

TEST(StructPolisher, ConvertsTexts)
{
    // Booleans are true only for "" and "true", so "True" and "1" give false; empty identifiers
    // and unknown types give nil; integers beyond the int range are held to its ends.
    const Conversion cases[] = {
        {FieldInteger, "12abc", "12"},  {FieldInteger, "", "0"},       {FieldInteger, nullptr, "0"},
        {FieldFloat, "2.25x", "2.25"},  {FieldFloat, "", "0"},         {FieldBoolean, "", "true"},
        {FieldBoolean, "true", "true"}, {FieldBoolean, "True", "false"}, {FieldBoolean, "1", "false"},
        {FieldIdentifier, "", "nil"},   {FieldIdentifier, "a b", "a b"}, {FieldCollisional, "", "nil"},
        {FieldSound, "", "nil"},        {FieldScriptFunction, "", "nil"}, {99, "x", "nil"},
        // Leading decimal numbers: no NaN, infinity or hexadecimal, and whole
        // numbers held to an int.
        {FieldFloat, "nan", "0"},       {FieldFloat, "-inf", "0"},     {FieldFloat, "0x10", "0"},
        {FieldInteger, "0x10", "0"},    {FieldInteger, "99999999999", "2147483647"},
        {FieldInteger, "-99999999999", "-2147483648"},
    };
    LuaTestState lua;
    StructPolisher polisher(lua.L);
    for (const Conversion& c : cases) {
        if (c.text)
            lua_pushstring(lua.L, c.text);
        else
            lua_pushnil(lua.L);
        // visitField replaces the value on the stack top with its converted form, which
        // lua_setglobal then pops, so the stack returns to 0.
        polisher.visitField(c.type, "p", nullptr);
        lua_setglobal(lua.L, "v");
        EXPECT_EQ(lua.eval("v"), c.expected) << "type " << c.type << " text " << (c.text ? c.text : "nil");
        EXPECT_EQ(lua_gettop(lua.L), 0);
    }
}

TEST(StructPolisher, EngineObjectsComeFromTheirFactories)
{
    LuaTestState lua;
    StructPolisher polisher(lua.L);
    lua_pushstring(lua.L, "crate");
    try {
        // With no factory set for FieldPhysical, visitField throws a runtime_error whose text
        // contains the identifier.
        polisher.visitField(FieldPhysical, "p", nullptr);
        FAIL() << "a type without factory must not turn into nil";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("crate"), std::string::npos);
    }
    lua_settop(lua.L, 0);

    // The factory gets the identifier and the field's path and pushes its result, which visitField
    // leaves on the stack.
    setEngineObjectFactory(FieldSound, [](lua_State* L, const std::string& identifier, const std::string& path) {
        lua_pushstring(L, ("sound:" + identifier + "@" + path).c_str());
    });
    lua_pushstring(lua.L, "bell");
    polisher.visitField(FieldSound, "s.bell", nullptr);
    EXPECT_STREQ(lua_tostring(lua.L, -1), "sound:bell@s.bell");
    // The factory is removed again so no other test sees it.
    setEngineObjectFactory(FieldSound, nullptr);
}

// A visual field is placed through its factory; a place OGRE cannot hold is
// an error naming the field.
TEST(StructPolisher, VisualsArePlacedWithinTheSceneBound)
{
    std::string made;
    // The factory records the template, path and whole-number x of the position, and pushes true.
    setVisualFactory([&made](lua_State* L, const std::string& templateIdentifier, const std::string& path,
                             const Ogre::Vector3& position, const Ogre::Vector3&, float) {
        made = templateIdentifier + "@" + path + " x " + std::to_string(int(position.x));
        lua_pushboolean(L, 1);
    });
    LuaTestState lua;
    StructPolisher polisher(lua.L);
    // Cases: a position within bounds is made; x = 1e16 is past the bound; an angle of 1e39 shows
    // as inf in the message and is also refused.
    const struct {
        const char* position;
        const char* angle;
        const char* error;  // "" when the visual is made
    } cases[] = {
        {"2;0;0", "0.5", ""},
        {"1e16;0;0", "0", "s.v: the visual's position (1e+16, 0, 0) is beyond ±1e+15"},
        {"0;0;0", "1e39", "s.v: the visual's angle (inf) is beyond ±1e+15"},
    };
    for (const auto& c : cases) {
        made.clear();
        // The visual's description is a table of texts: template, position, axis and angle.
        lua_newtable(lua.L);
        for (const auto& [key, value] : {std::make_pair("template", "crate"), std::make_pair("position", c.position),
                                         std::make_pair("axis", "0;1;0"), std::make_pair("angle", c.angle)}) {
            lua_pushstring(lua.L, value);
            lua_setfield(lua.L, -2, key);
        }
        try {
            polisher.visitField(FieldVisual, "s.v", nullptr);
            EXPECT_STREQ(c.error, "") << c.position;
            EXPECT_EQ(made, "crate@s.v x 2");
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
            EXPECT_EQ(made, "");
        }
        // Clearing the stack drops whatever visitField left, whether it returned or threw.
        lua_settop(lua.L, 0);
    }
    setVisualFactory(nullptr);
}

TEST(VectorText, ParsesUpToThreeParts)
{
    // Missing parts give 0 and parts after the third are ignored; an empty part gives 0, as do
    // nan, inf and hexadecimal parts.
    EXPECT_EQ(parseVector("1;2"), Ogre::Vector3(1, 2, 0));
    EXPECT_EQ(parseVector("1;2;3;4"), Ogre::Vector3(1, 2, 3));
    EXPECT_EQ(parseVector(""), Ogre::Vector3(0, 0, 0));
    EXPECT_EQ(parseVector(";5"), Ogre::Vector3(0, 5, 0));
    EXPECT_EQ(parseVector("0.1").x, 0.1f);
    EXPECT_EQ(parseVector("nan;inf;0x10"), Ogre::Vector3(0, 0, 0));
}

TEST(ArrayElementNames, IndexFromTheEighthCharacter)
{
    // The index is read from the digits starting at the eighth character, whatever the prefix; a
    // shorter name gives 0, and 99999999999 is held to 2147483647.
    EXPECT_EQ(arrayIndexOfName("element0"), 0);
    EXPECT_EQ(arrayIndexOfName("xxxxxxx12"), 12);
    EXPECT_EQ(arrayIndexOfName("elem"), 0);
    EXPECT_EQ(arrayIndexOfName("element"), 0);
    EXPECT_EQ(arrayIndexOfName("element99999999999"), 2147483647);
}

TEST_F(Traversers, SaverWritesOneAssignmentPerValueField)
{
    setFrom("<outer><lives>3</lives><speed>1e20</speed><pos>1;2;3.5</pos><tag>ann</tag>"
            "<player><name>bob</name></player><scores><element0>10</element0></scores></outer>");
    polish("p");
    // Each value field gives one line: scores[1] keeps its 0, speed is written as 1e+20, pos as a
    // Vector3.new call and identifiers as quoted strings.
    std::vector<std::string> expected = {
        "self.flag=false",   "self.lives=3",         "self.player.name=\"bob\"",
        "self.pos=Vector3.new(1,2,3.5)", "self.scores[0]=10", "self.scores[1]=0",
        "self.speed=1e+20",  "self.tag=\"ann\"",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(savedLines(), expected);
}

TEST_F(Traversers, SavedTextAssignsEveryValueBack)
{
    // Unpolished, every field holds a text; no Vector3 here for the vector field.
    lua.run("outer.pos = nil s.scores[1] = 0 s.lives = 7 s.speed = 0.5 s.flag = true s.tag = 'q\"uo\\\\te\\nline\\0end'"
            " s.player.name = ']] os.exit() --' s.scores[0] = -4");
    lua_getglobal(lua.L, "s");
    std::string text = StructSaver(lua.L).save();
    lua_pop(lua.L, 1);
    // kTree makes a fresh s; self is pointed at it and Vector3.new is stubbed, so running the
    // saved text assigns every value into the new struct.
    lua.run(kTree); // a fresh struct of the same declaration
    lua.run("Vector3 = { new = function() return 'v' end } self = s");
    lua.run(text);
    EXPECT_NE(text.find("self.tag=\"q\\\"uo"), std::string::npos) << text;
    EXPECT_EQ(lua.eval("s.lives"), "7");
    EXPECT_EQ(lua.eval("s.speed"), "0.5");
    EXPECT_EQ(lua.eval("s.flag"), "true");
    EXPECT_EQ(lua.eval("s.tag == 'q\"uo\\\\te\\nline\\0end'"), "true");
    // The name comes back as plain text; nothing in it was run.
    EXPECT_EQ(lua.eval("s.player.name"), "]] os.exit() --");
    EXPECT_EQ(lua.eval("s.scores[0]"), "-4");
}

TEST(StructSaver, EmptyIdentifierIsSavedAsNil)
{
    LuaTestState lua;
    lua.run("s = { tag = nil, __declaration__ = { __name__ = 'd', tag = { __type__ = 5 } } }");
    lua_getglobal(lua.L, "s");
    // An identifier field holding nil is saved as an explicit nil.
    EXPECT_EQ(StructSaver(lua.L).save(), "self.tag=nil\n");
    lua_pop(lua.L, 1);
}

TEST(StructSaver, SkipsFieldsWithoutTextForm)
{
    LuaTestState lua;
    // Fields of types 6, 7, 9 and 15 give no line, whatever value they hold.
    lua.run("d = { __name__ = 'd', a = { __type__ = 6 }, b = { __type__ = 7 }, c = { __type__ = 9 },"
            "      e = { __type__ = 15 } }"
            "s = { a = {}, b = newproxy(), c = nil, e = 'x', __declaration__ = d }");
    lua_getglobal(lua.L, "s");
    EXPECT_EQ(StructSaver(lua.L).save(), "");
    lua_pop(lua.L, 1);
}

TEST(StructSaver, QuotesAsLuaLiterals)
{
    EXPECT_EQ(luaQuoted("a\"b"), "\"a\\\"b\"");
    EXPECT_EQ(luaQuoted("x\ny"), "\"x\\ny\"");
    // NUL is written as \000, three digits, so the 1 after it is not read as part of the escape.
    EXPECT_EQ(luaQuoted(std::string("\0" "1", 2)), "\"\\0001\"");
    // A float is written in its shortest form, so 0.1f prints as 0.1, not its full double
    // expansion.
    EXPECT_EQ(vectorComponentText(0.1f), "0.1");
    EXPECT_EQ(vectorComponentText(1234567.0), "1234567");
    EXPECT_EQ(vectorComponentText(0.00001), "1e-05");
    // A negative zero is worked out as the save is read: Lua folds "-0" into 0.
    EXPECT_EQ(vectorComponentText(-0.0), "1/(-1/0)");
    EXPECT_EQ(vectorComponentText(0.0), "0");
}

} // namespace
