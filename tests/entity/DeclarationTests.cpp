// Declarations read from the XML Schema subset, and their life in the manager.
#include <gtest/gtest.h>

#include "EntityTestEnvironment.h"
#include "Quivrance/Entity/StructManager.h"

using namespace qv;
using entity::StructManager;

namespace {

class Declarations : public EntityTest {
protected:
    // Links the declaration and keeps its table in the global d.
    void linkAs(const std::string& identifier)
    {
        // pushTable leaves the declaration's Lua table on the stack, and lua_setglobal pops it
        // into d, so the stack is back to empty, which TearDown checks.
        core::Handle<entity::Declaration> declaration = StructManager::getInstance()->linkDeclaration(identifier);
        declaration->pushTable(L());
        lua_setglobal(L(), "d");
    }
};

TEST_F(Declarations, EveryFieldConstruct)
{
    // Type 1 is the Declaration resource type, as the module test checks. point is the nested
    // declaration the player fields refer to.
    archive().add("point", 1, declaration("<xs:element name='x' type='xs:integer'/>"));
    // Uses each field type once or more, with and without defaults; also one element without the
    // xs: prefix and one without a name, which is stored under the key ''.
    archive().add("player", 1, declaration(R"(
        <xs:element name="lives" type="xs:integer"/>
        <xs:element name="five" type="xs:integer" default="5"/>
        <xs:element name="speed" type="xs:float"/>
        <xs:element name="pos" type="vector"/>
        <xs:element name="home" type="point"/>
        <xs:element name="named" type="point" default="&lt;p&gt;&lt;x&gt;7&lt;/x&gt;&lt;/p&gt;"/>
        <xs:element name="tag" type="xs:ID"/>
        <xs:element name="look" type="visual"/>
        <xs:element name="body" type="visual" default="&lt;v&gt;&lt;template&gt;hero&lt;/template&gt;&lt;template&gt;x&lt;/template&gt;&lt;/v&gt;"/>
        <xs:element name="onLink" type="scriptFunction:ID"/>
        <xs:element name="scores" type="table" tableFieldsType="xs:integer" size="3"/>
        <xs:element name="marks" type="table" tableFieldsType="xs:float" size="2" default="&lt;t&gt;&lt;element1&gt;2.5&lt;/element1&gt;&lt;/t&gt;"/>
        <xs:element name="points" type="table" tableFieldsType="point" size="2"/>
        <xs:element name="crowd" type="table" tableFieldsType="point" size="2" default="&lt;t&gt;&lt;element1&gt;&lt;x&gt;5&lt;/x&gt;&lt;/element1&gt;&lt;/t&gt;"/>
        <xs:element name="none" type="table" tableFieldsType="xs:integer" size="-1"/>
        <xs:element name="box" type="collisional"/>
        <xs:element name="alive" type="xs:boolean"/>
        <element name="crate" type="physical"/>
        <xs:element name="cut" type="rtc"/>
        <xs:element name="hud" type="fMovieOverlay"/>
        <xs:element name="smoke" type="particleEmitter"/>
        <xs:element name="bell" type="sound"/>
        <xs:element type="xs:integer"/>)"));
    linkAs("player");

    // Each Lua expression paired with the text tostring gives for it. __type__ numbers follow the
    // field type list: 1 integer, 2 float, 3 vector, 4 nested declaration, 5 ID, then 6 to 15 from
    // visual to sound.
    struct Expectation {
        const char* expression;
        const char* value;
    } expectations[] = {
        {"d.__name__", "player"},
        {"d.lives.__type__ .. '=' .. d.lives.__default__", "1=0"},
        {"type(d.five.__default__) .. d.five.__default__", "string5"},
        {"d.speed.__type__ .. '=' .. d.speed.__default__", "2=0"},
        {"d.pos.__type__ .. '=' .. d.pos.__default__", "3=0;0;0"},
        {"d.home.__type__ .. '=' .. d.home.__default__.x", "4=0"},
        {"d.home.__default__.__declaration__.__name__", "point"},
        {"d.named.__default__.x", "7"},
        {"d.tag.__type__ .. '=' .. d.tag.__default__", "5=0"},
        {"d.look.__type__ .. '=' .. type(d.look.__default__) .. tostring(next(d.look.__default__, nil))", "6=tablenil"},
        {"d.body.__default__.template", "hero"},
        {"d.onLink.__type__ .. '=' .. tostring(d.onLink.__default__)", "7=nil"},
        {"d.scores.__type__ .. '=' .. d.scores.__default__.__count__ .. ',' .. d.scores.__default__.__type__",
         "8=3,1"},
        {"d.scores.__default__[0] .. d.scores.__default__[1] .. d.scores.__default__[2] .. "
         "tostring(d.scores.__default__[3])", "000nil"},
        {"d.marks.__default__[0] .. ',' .. d.marks.__default__[1]", "0,2.5"},
        {"d.points.__default__[1].__declaration__.__name__ .. d.points.__default__[1].x", "point0"},
        // Each nested default a script reads is a struct of its own.
        {"d.points.__default__[0] ~= d.points.__default__[1]", "true"},
        {"d.points.__default__[0] ~= d.home.__default__", "true"},
        // A default sets an element of its own, not the shared one.
        {"d.crowd.__default__[0].x .. d.crowd.__default__[1].x .. d.home.__default__.x", "050"},
        {"d.crowd.__default__[1].__declaration__ == d.home.__default__.__declaration__", "true"},
        {"d.none.__default__.__count__ .. tostring(d.none.__default__[0])", "-1nil"},
        {"d.box.__type__ .. tostring(d.box.__default__)", "9nil"},
        {"d.alive.__type__ .. '=' .. d.alive.__default__", "10=false"},
        {"d.crate.__type__", "11"},
        {"d.cut.__type__", "12"},
        {"d.hud.__type__", "13"},
        {"d.smoke.__type__", "14"},
        {"d.bell.__type__", "15"},
        {"d[''].__type__", "1"},
    };
    // An expression that throws records its message as the value, so one failing line shows up in
    // its own EXPECT and the loop goes on.
    for (const Expectation& e : expectations) {
        std::string value;
        try {
            value = eval(e.expression);
        } catch (const std::exception& error) {
            value = error.what();
        }
        EXPECT_EQ(value, e.value) << e.expression;
    }

    // Both fields of type point name the same declaration: one dependency.
    core::Handle<entity::Declaration> player = StructManager::getInstance()->linkDeclaration("player");
    // home, named, points and crowd all refer to point, yet point is one dependency: each
    // declaration is listed once.
    ASSERT_EQ(player->dependencies().size(), 1u);
    EXPECT_EQ(player->dependencies()[0]->identifier(), "point");
}

// xs:string is not a field type, so the manager looks for a declaration of that name. The message
// calls it a field type that is none and names the missing Declaration.
TEST_F(Declarations, StringTypeNameIsANestedDeclaration)
{
    archive().add("text", 1, declaration("<xs:element name='s' type='xs:string'/>"));
    try {
        StructManager::getInstance()->linkDeclaration("text");
        FAIL() << "xs:string must be looked up as a declaration";
    } catch (const std::runtime_error& error) {
        // Said as a field type that is none, since it is likelier a mistake.
        EXPECT_STREQ(error.what(), "cannot fopen xs:string: the field 's' of the declaration text has the type "
                                   "'xs:string', which is neither a field type (xs:integer, xs:float, vector, xs:ID, "
                                   "visual, scriptFunction:ID, table, collisional, xs:boolean, physical, rtc, "
                                   "fMovieOverlay, particleEmitter, sound) nor a declaration: the archive has no "
                                   "Declaration 'xs:string'");
    }
    // Once a declaration named xs:string exists, text links. s is a nested declaration (type 4)
    // whose v is an xs:ID with default 0, giving "40".
    archive().add("xs:string", 1, declaration("<xs:element name='v' type='xs:ID'/>"));
    linkAs("text");
    EXPECT_EQ(eval("d.s.__type__ .. d.s.__default__.v"), "40");
}

TEST_F(Declarations, MalformedDeclarationsAreErrors)
{
    // 50000 opening <e> tags with no closing tags, far past the nesting limit of 256 that the
    // expected message names.
    std::string deepFields;
    for (int i = 0; i < 50000; ++i) deepFields += "<e>";
    // The identifier to link, its file text, and a part of the message it must throw.
    struct Case {
        const char* identifier;
        std::string text;
        const char* message;
    } cases[] = {
        {"noSchema", "<schema><xs:complexType><xs:all/></xs:complexType></schema>", "expected xs:schema"},
        {"noType", "<xs:schema><xs:all/></xs:schema>", "expected xs:schema"},
        {"noAll", "<xs:schema><xs:complexType/></xs:schema>", "expected xs:schema"},
        {"notXml", "this is not xml", "expected xs:schema"},
        {"self", declaration("<xs:element name='me' type='self'/>"), "self refers to itself: self -> self"},
        {"ringA", declaration("<xs:element name='b' type='ringB'/>"), "ringA -> ringB -> ringA"},
        {"arrayRing", declaration("<xs:element name='t' type='table' tableFieldsType='arrayRing' size='1'/>"),
         "arrayRing refers to itself"},
        {"missingNested", declaration("<xs:element name='n' type='nowhere'/>"), "cannot fopen nowhere"},
        {"hugeArray", declaration("<xs:element name='t' type='table' tableFieldsType='xs:integer' size='200000000'/>"),
         "hugeArray.t: an array of 200000000 elements, more than 1048576"},
        {"hugerArray", declaration("<xs:element name='t' type='table' tableFieldsType='xs:integer' size='99999999999'/>"),
         "hugerArray.t: an array of 99999999999 elements, more than 1048576"},
        {"chain0", declaration("<xs:element name='next' type='chain1'/>"), "declarations nested deeper than 100"},
        {"deepXml", declaration(deepFields), "declaration deepXml: XML elements nested deeper than 256"},
    };
    // ringB refers back to ringA, which the loop adds, so linking ringA goes round the ring ringA
    // -> ringB -> ringA.
    archive().add("ringB", 1, declaration("<xs:element name='a' type='ringA'/>"));
    // chain1 to chain4999 each refer to the next, so linking chain0 passes the limit of 100 nested
    // declarations long before it reaches chain5000, which is never added.
    for (int i = 1; i < 5000; ++i)
        archive().add("chain" + std::to_string(i), 1,
                      declaration("<xs:element name='next' type='chain" + std::to_string(i + 1) + "'/>"));
    for (const Case& c : cases) {
        // Each case is added just before it is linked, so earlier cases are already in the archive
        // when later ones run.
        archive().add(c.identifier, 1, c.text);
        try {
            StructManager::getInstance()->linkDeclaration(c.identifier);
            ADD_FAILURE() << c.identifier << " was accepted";
        } catch (const std::runtime_error& error) {
            // Only a part of the message is checked because the full text may add context, such as
            // the declaration path.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.identifier << ": " << error.what();
        }
        // A failed link must leave the declaration unlinked and the Lua stack empty.
        EXPECT_FALSE(StructManager::getInstance()->isDeclarationLinked(c.identifier));
        EXPECT_EQ(lua_gettop(L()), 0) << c.identifier;
    }
    // ringB was reached while linking ringA, and the failure must not leave it linked either.
    EXPECT_FALSE(StructManager::getInstance()->isDeclarationLinked("ringB"));
    // A failed link leaves nothing behind: the next one works normally.
    archive().add("fine", 1, declaration("<xs:element name='n' type='xs:integer'/>"));
    EXPECT_NO_THROW(StructManager::getInstance()->linkDeclaration("fine"));
}

TEST_F(Declarations, LuaLinkDeclarationAndIdentifierTable)
{
    archive().add("point", 1, declaration("<xs:element name='x' type='xs:integer'/>"));
    // ID.point gives the string "point", which is what linkDeclaration receives.
    run("StructManager.linkDeclaration(ID.point)");
    EXPECT_TRUE(StructManager::getInstance()->isDeclarationLinked("point"));
    // ID turns any key into its string, numbers too: ID[12] gives "12".
    EXPECT_EQ(eval("ID.anything .. ID[12] .. ID['with space']"), "anything12with space");
    // A failed link from Lua comes back as a Lua error that carries the archive's message.
    EXPECT_NE(errorOf("StructManager.linkDeclaration('nowhere')").find("cannot fopen nowhere"), std::string::npos);
}

TEST_F(Declarations, ResetUnlinksStructThenDeclarationsInRounds)
{
    archive().add("inner", 1, declaration("<xs:element name='x' type='xs:integer'/>"));
    archive().add("outer", 1, declaration("<xs:element name='i' type='inner'/>"));
    // Type 2 marks structs. thing needs outer, which needs inner; kept needs only inner.
    archive().add("thing", 2, "<outer><i><x>3</x></i></outer>");
    archive().add("kept", 2, "<inner><x>1</x></inner>");
    StructManager* manager = StructManager::getInstance();
    manager->get("thing");
    core::Handle<entity::Struct> kept = manager->get("kept");

    // The first round unlinks thing, then outer, which only thing used. kept stays because the
    // handle below still holds it, and inner stays because kept uses it.
    manager->unlinkUnreferenced();
    EXPECT_FALSE(manager->isStructLinked("thing"));
    EXPECT_FALSE(manager->isDeclarationLinked("outer"));
    // inner is still held by the struct a script (here: the test) keeps.
    EXPECT_TRUE(manager->isStructLinked("kept"));
    EXPECT_TRUE(manager->isDeclarationLinked("inner"));
    // With the handle gone, the second round unlinks kept and then inner, leaving both managers
    // empty.
    kept.release();
    manager->unlinkUnreferenced();
    EXPECT_TRUE(manager->declarationIdentifiers().empty());
    EXPECT_TRUE(manager->structIdentifiers().empty());
}

} // namespace
