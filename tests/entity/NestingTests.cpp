// Structs of declarations nested level under level: a chain, a struct of two
// structs of two structs..., and the same through arrays. Making one costs in
// step with the tables it holds, and one that would hold more than the bound
// is refused before anything of it is made.
#include <gtest/gtest.h>

#include "EntityTestEnvironment.h"
#include "NestedDeclarations.h"
#include "Quivrance/Entity/StructInstances.h"
#include "Quivrance/Entity/StructManager.h"

using namespace qv;
using entity::StructManager;

namespace {

std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

class Nesting : public EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // Tables a struct holds, each place counted, and the distinct ones.
        run(R"(
            function tablesOf(s)
                local places, distinct, seen = 0, 0, {}
                local function walk(v)
                    places = places + 1
                    if not seen[v] then seen[v] = true distinct = distinct + 1 end
                    for k, x in pairs(v) do
                        if type(x) == "table" and (type(k) == "number" or k:sub(1, 1) ~= "_") then walk(x) end
                    end
                end
                for k in pairs(s.__declaration__) do
                    if k:sub(1, 1) ~= "_" and type(s[k]) == "table" then walk(s[k]) end
                end
                -- and the struct itself, a handle
                return (places + 1) .. " " .. (distinct + 1)
            end)");
    }

    // Declarations <prefix>0 ... <prefix><depth> (NestedDeclarations.h),
    // the innermost holding the integer v (default 7); the struct "top" is
    // the outermost at its defaults.
    void addLevels(const std::string& prefix, int depth, int width, bool asArray)
    {
        for (const auto& level : entitytest::nestedLevels(prefix, depth, width, asArray,
                                                          "<xs:element name='v' type='xs:integer' default='7'/>"))
            archive().add(level.first, 1, level.second);
        archive().add("top", 2, "<" + prefix + std::to_string(depth) + "/>");
    }

    std::size_t collectedHeapBytes() const
    {
        lua_gc(L(), LUA_GCCOLLECT, 0);
        return core::LuaManager::getInstance()->heapBytes();
    }
};

TEST_F(Nesting, MakingAStructCostsInStepWithTheTablesItHolds)
{
    struct Case {
        const char* name;
        int depth, width;
        bool asArray;
        // What the struct holds: every place a table of its own.
        long tables;
        // A path to the deepest integer.
        const char* deepest;
        // A table deep inside, and its name as tostring and "__name__" give it.
        std::string inner, innerName;
    } cases[] = {
        // 2^11 - 1 structs.
        {"two fields a level", 10, 2, false, 2047, "s.f1.f0.f1.f0.f1.f0.f1.f0.f1.f0.v", "s.f1.f0.f1",
         "StructManager.get(ID.top).f1.f0.f1"},
        // The same structs, and an array in each but the innermost.
        {"arrays of two", 10, 2, true, 2047 + 1023, "s.a[1].a[0].a[1].a[0].a[1].a[0].a[1].a[0].a[1].a[0].v",
         "s.a[1].a[0].a", "StructManager.get(ID.top).a[1].a[0].a"},
        // The deepest nesting declarations may have: 100 levels.
        {"chain", 99, 1, false, 100, nullptr, "s" + repeated(".f0", 98),
         "StructManager.get(ID.top)" + repeated(".f0", 98)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addLevels(std::string(c.name).substr(0, 1) + "P", c.depth, c.width, c.asArray);
        const std::size_t before = collectedHeapBytes();
        run("ok, s = pcall(StructManager.get, 'top')");
        ASSERT_EQ(eval("ok and '' or s"), "");
        EXPECT_EQ(eval("tablesOf(s)"), std::to_string(c.tables) + " " + std::to_string(c.tables));
        if (c.deepest) {
            EXPECT_EQ(eval(c.deepest), "7");
        }
        EXPECT_EQ(eval(c.inner + ".__name__"), c.innerName);
        if (c.asArray) {
            EXPECT_EQ(eval("tostring(" + c.inner + ") .. tostring(" + c.inner + "[1])"), "Array(2)" + c.innerName + "[1]");
        } else {
            EXPECT_EQ(eval("tostring(" + c.inner + ")"), c.innerName);
        }
        // Nested structs hold their declaration's own descriptors, not
        // copies, in one table for all those of a declaration and depth.
        const std::string first = c.asArray ? "s.a[0]" : "s.f0";
        const std::string field = c.asArray ? "a" : "f0";
        EXPECT_EQ(eval(first + ".__declaration__." + field + " == s.__declaration__." +
                       (c.asArray ? "a.__default__[0]" : "f0.__default__") + ".__declaration__." + field +
                       " and " + first + ".__declaration__.__name__"),
                  c.name[0] + std::string("P") + std::to_string(c.depth - 1));
        if (c.width == 2) {
            EXPECT_EQ(eval(c.asArray ? "s.a[0].__declaration__ == s.a[1].__declaration__"
                                     : "s.f0.__declaration__ == s.f1.__declaration__"),
                      "true");
        }
        // The struct and its declarations, and nothing in proportion to
        // every path through them: a few hundred bytes a table (its fields,
        // its name, its path as text), a few KiB a declaration.
        const std::size_t grown = collectedHeapBytes() - before;
        EXPECT_LT(grown, std::size_t(c.tables) * 1024 + std::size_t(c.depth + 1) * 4096) << grown;
        run("s = nil");
        StructManager::getInstance()->release();
    }
}

TEST_F(Nesting, ADefaultAScriptChangesIsTheDeclarationsOwn)
{
    // leaf is nested by two fields and an array of mid, by mid in top, and
    // by other: what a script writes into one declaration's defaults reaches
    // the structs of that declaration made after, and no other's.
    archive().add("leaf", 1, declaration("<xs:element name='v' type='xs:integer' default='7'/>"));
    archive().add("mid", 1, declaration(R"(
        <xs:element name="a" type="leaf"/><xs:element name="b" type="leaf"/>
        <xs:element name="row" type="table" tableFieldsType="leaf" size="2"/>
        <xs:element name="marks" type="table" tableFieldsType="xs:integer" size="2"/>)"));
    archive().add("top", 1, declaration("<xs:element name='m' type='mid'/>"));
    archive().add("other", 1, declaration(R"(
        <xs:element name="l" type="leaf"/><xs:element name="m" type="mid"/>
        <xs:element name="row" type="table" tableFieldsType="leaf" size="2"/>)"));
    for (const char* identifier : {"first", "second"})
        archive().add(identifier, 2, "<top/>");
    archive().add("third", 2, "<other/>");
    archive().add("fourth", 2, "<other/>");
    archive().add("single", 2, "<leaf/>");
    archive().add("middle", 2, "<mid/>");

    run(R"(
        local d = StructManager.get("first").__declaration__
        d.m.__default__.a.v = "55"
        d.m.__default__.row[1].v = "56"
        d.m.__default__.marks[1] = "3"
        -- mid's own default of b, replaced without being read first
        d.m.__default__.__declaration__.b.__default__ = nil
        second, third = StructManager.get("second"), StructManager.get("third")
        single, middle = StructManager.get("single"), StructManager.get("middle")
        -- a default held apart, never read, reached through the metatable
        reached = pcall(function()
            getmetatable(third.__declaration__.row)[1][0].v = "99"
            getmetatable(third.__declaration__.l)[1].v = "99"
        end)
        fourth = StructManager.get("fourth"))");
    struct Expectation {
        const char* expression;
        const char* value;
    } expectations[] = {
        {"second.m.a.v .. second.m.row[1].v .. second.m.marks[1]", "55563"},
        {"second.m.b.v .. second.m.row[0].v", "77"},
        {"third.l.v .. third.m.a.v .. third.m.row[0].v .. third.m.row[1].v .. third.row[1].v", "77777"},
        {"third.m.marks[1] .. middle.marks[1]", "00"},
        {"tostring(reached) .. fourth.l.v .. fourth.row[0].v .. fourth.m.a.v", "false777"},
        {"single.v .. middle.a.v .. middle.row[0].v .. middle.row[1].v .. tostring(middle.b)", "7777nil"},
        // Each nested default is a struct of its own, as a struct's are.
        {"middle.__declaration__.a.__default__ ~= middle.__declaration__.row.__default__[0]", "true"},
        {"third.__declaration__.row.__default__[0] ~= third.__declaration__.row.__default__[1]", "true"},
    };
    for (const Expectation& e : expectations)
        EXPECT_EQ(eval(e.expression), e.value) << e.expression;
}

// A declaration is a plain table, and so is what a nested struct holds as
// its "__declaration__" (the declaration, or a walk order of it):
// getmetatable gives nil, where the metatable that held the walk orders
// gave false. Their walk orders stay out of the scripts' reach all the same.
TEST_F(Nesting, DeclarationsAndTheirWalkOrdersHaveNoMetatable)
{
    archive().add("leaf", 1, declaration("<xs:element name='v' type='xs:integer' default='7'/>"));
    archive().add("mid", 1, declaration(R"(
        <xs:element name="a" type="leaf"/><xs:element name="b" type="leaf"/>
        <xs:element name="row" type="table" tableFieldsType="leaf" size="2"/>)"));
    archive().add("top", 1, declaration("<xs:element name='m' type='mid'/><xs:element name='l' type='leaf'/>"));
    archive().add("s", 2, "<top/>");
    run("s = StructManager.get('s')");
    const char* const tables[] = {"s.__declaration__", "s.l.__declaration__", "s.m.__declaration__",
                                  "s.m.a.__declaration__", "s.m.row[1].__declaration__"};
    for (const char* table : tables)
        EXPECT_EQ(eval(std::string("tostring(getmetatable(") + table + "))"), "nil") << table;
    // A descriptor's default made as structs read it stays closed (the guide to saves and structs says so).
    EXPECT_EQ(eval("tostring(getmetatable(s.__declaration__.m))"), "false");
    // A script may give one a metatable of its own, as to any plain table.
    for (const char* table : tables)
        EXPECT_EQ(eval(std::string("tostring(pcall(setmetatable, ") + table + ", {}))"), "true") << table;
    EXPECT_EQ(eval("s.m.a.v .. s.m.row[1].v .. s.l.v"), "777");
}

TEST_F(Nesting, ADeclarationLinkedAfterAScriptChangedTheDefaultsItNestsHoldsThemAsTheyStand)
{
    // inner's defaults change (a field's default assigned, one read and
    // changed inside, one set raw, a field added) after before and
    // midBefore were linked, before after, mid, top and topBefore were.
    archive().add("point", 1, declaration("<xs:element name='x' type='xs:integer'/>"));
    archive().add("inner", 1, declaration(R"(
        <xs:element name="v" type="xs:integer" default="7"/>
        <xs:element name="p" type="point"/>
        <xs:element name="marks" type="table" tableFieldsType="xs:integer" size="2"/>)"));
    archive().add("after", 1, declaration(R"(
        <xs:element name="plain" type="inner"/>
        <xs:element name="own" type="inner" default="&lt;x/&gt;"/>
        <xs:element name="row" type="table" tableFieldsType="inner" size="2"/>)"));
    archive().add("before", 1, declaration("<xs:element name='plain' type='inner'/>"));
    archive().add("mid", 1, declaration("<xs:element name='i' type='inner'/>"));
    archive().add("midBefore", 1, declaration("<xs:element name='i' type='inner'/>"));
    archive().add("top", 1, declaration("<xs:element name='m' type='mid'/>"));
    archive().add("topBefore", 1, declaration("<xs:element name='m' type='midBefore'/>"));
    for (const char* name : {"inner", "after", "before", "top", "topBefore"}) {
        archive().add(std::string(name) + "1", 2, std::string("<") + name + "/>");
        archive().add(std::string(name) + "2", 2, std::string("<") + name + "/>");
    }
    run(R"(
        StructManager.linkDeclaration("before")
        StructManager.linkDeclaration("midBefore")
        local inner = StructManager.get("inner1").__declaration__
        inner.v.__default__ = "9"
        inner.extra = { __type__ = 1, __default__ = "4" }
        local p = inner.p.__default__
        p.x = "5"
        rawset(inner.marks, "__default__", { __count__ = 2, __type__ = 1, [0] = "3", [1] = "4" })
        after, before = StructManager.get("after1"), StructManager.get("before1")
        top, topBefore = StructManager.get("top1"), StructManager.get("topBefore1")
        -- inner's own default, changed again: the declarations linked
        -- before this keep what they copied, inner's structs take it.
        p.x = "6"
        after2, inner2 = StructManager.get("after2"), StructManager.get("inner2"))");
    struct Expectation {
        const char* expression;
        const char* value;
    } expectations[] = {
        // A field without a default of its own, one with, struct elements.
        {"after.plain.v .. after.own.v .. after.row[0].v .. after.row[1].v", "9999"},
        {"after.plain.p.x .. after.own.p.x .. after.row[1].p.x", "555"},
        {"after.plain.marks[0] .. after.plain.marks[1] .. after.row[0].marks[1]", "344"},
        {"tostring(after.plain.extra) .. tostring(after.row[1].extra)", "44"},
        // Linked before the change: as declared, in its structs made after.
        {"before.plain.v .. before.plain.p.x .. before.plain.marks[0]", "700"},
        // Two levels: the middle linked after the change, or before it.
        {"top.m.i.v .. top.m.i.p.x .. top.m.i.marks[0]", "953"},
        {"topBefore.m.i.v .. topBefore.m.i.p.x .. topBefore.m.i.marks[1]", "700"},
        // What a declaration copied at its link stays as copied.
        {"after2.plain.p.x .. after2.row[0].p.x .. inner2.p.x", "556"},
        {"inner2.v .. inner2.marks[0] .. inner2.extra", "934"},
    };
    for (const Expectation& e : expectations)
        EXPECT_EQ(eval(e.expression), e.value) << e.expression;
}

TEST_F(Nesting, DefaultsChangedUnderAChainReachItsLevelsInStep)
{
    // Two fields a level, 30 levels over a leaf whose default a script
    // changed: each level holds the one below it once, not copied.
    addLevels("P", 30, 2, false);
    archive().add("leaf", 2, "<P0/>");
    archive().add("fine", 2, "<P12/>");
    run("StructManager.get('leaf').__declaration__.v.__default__ = '9'");
    const std::size_t before = collectedHeapBytes();
    run("StructManager.linkDeclaration('P30')");
    EXPECT_LT(collectedHeapBytes() - before, std::size_t(1) << 20);
    run("ok, s = pcall(StructManager.get, 'fine')");
    EXPECT_EQ(eval("ok and s.f1.f0.f1.f0.f1.f0.f1.f0.f1.f0.f1.f0.v or s"), "9");
}

TEST_F(Nesting, ADeclarationsWalkOrdersCostAtMostEightCopiesOfIt)
{
    // A chain of wide declarations whose copies are laid out anew many
    // times over (DeclarationWalkOrders.h): the walk orders the first
    // struct makes cost at most eight tables a declaration, against the one
    // table a declaration the second struct holds.
    unsigned seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    const int depth = 40;
    for (int level = 0; level <= depth; ++level) {
        std::string fields;
        for (int f = 0; f < 200; ++f) {
            std::string name(1 + next() % 8, ' ');
            for (char& letter : name)
                letter = static_cast<char>('a' + next() % 26);
            fields += "<xs:element name='" + name + std::to_string(f) + "' type='xs:integer'/>";
        }
        if (level)
            fields += "<xs:element name='next' type='W" + std::to_string(level - 1) + "'/>";
        archive().add("W" + std::to_string(level), 1, declaration(fields));
    }
    archive().add("first", 2, "<W" + std::to_string(depth) + "/>");
    archive().add("second", 2, "<W" + std::to_string(depth) + "/>");
    run("StructManager.linkDeclaration('W" + std::to_string(depth) + "')");
    std::size_t before = collectedHeapBytes();
    run("first = StructManager.get('first')");
    const std::size_t withOrders = collectedHeapBytes() - before;
    before = collectedHeapBytes();
    run("second = StructManager.get('second')");
    const std::size_t structAlone = collectedHeapBytes() - before;
    EXPECT_LT(withOrders - structAlone, 9 * structAlone) << withOrders << " " << structAlone;
}

TEST_F(Nesting, AStructPastTheBoundIsRefusedBeforeAnythingOfItIsMade)
{
    const std::string bound = std::to_string(entity::kMaxStructValues);
    addLevels("P", 30, 2, false);
    archive().add("cell", 1, declaration(R"(
        <xs:element name="a" type="xs:integer"/><xs:element name="b" type="xs:integer"/>
        <xs:element name="c" type="xs:integer"/><xs:element name="d" type="xs:integer"/>)"));
    archive().add("grid", 1, declaration("<xs:element name='cells' type='table' tableFieldsType='cell' size='1048576'/>"));
    archive().add("board", 2, "<grid/>");
    // A default that sets a field makes the nested struct when the
    // declaration is read.
    archive().add("holder", 1, declaration("<xs:element name='p' type='P30' default='&lt;x/&gt;'/>"));
    archive().add("held", 2, "<holder/>");
    struct Case {
        const char* identifier;
        std::string message;
    } cases[] = {
        {"top", "struct top: declaration P30: a struct of it would hold more than " + bound + " values"},
        {"board", "struct board: declaration grid: a struct of it would hold more than " + bound + " values"},
        {"held", "declaration P30: a struct of it would hold more than " + bound + " values"},
    };
    const std::size_t before = collectedHeapBytes();
    for (const Case& c : cases) {
        run(std::string("ok, why = pcall(StructManager.get, '") + c.identifier + "')");
        EXPECT_NE(eval("ok and '' or why").find(c.message), std::string::npos) << eval("ok and '' or why");
        EXPECT_FALSE(StructManager::getInstance()->isStructLinked(c.identifier));
        EXPECT_EQ(lua_gettop(L()), 0);
    }
    EXPECT_FALSE(StructManager::getInstance()->isDeclarationLinked("holder"));
    // The declarations (P0 to P30, and grid's million elements sharing one
    // table) are all that is left.
    EXPECT_LT(collectedHeapBytes() - before, std::size_t(64) << 20);

    // A struct of a level within the bound is made as ever.
    archive().add("fine", 2, "<P12/>");
    run("ok, s = pcall(StructManager.get, 'fine')");
    EXPECT_EQ(eval("ok and s.f1.f0.f1.f0.f1.f0.f1.f0.f1.f0.f1.f0.v or s"), "7");
}

} // namespace
