// Script functions: linking, calling, the stand-by function, unlinking.
#include <gtest/gtest.h>

#include "EntityTestEnvironment.h"
#include "Quivrance/Entity/ScriptManager.h"
#include "Quivrance/Entity/StructManager.h"

using namespace qv;
using entity::ScriptManager;

namespace {

// The fixture's archive holds one script that loads and works, three that fail to load in
// different ways, and one whose function fails only when called; LogManager is replaced by a stub
// that keeps its last message in the global logged.
class Scripts : public EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // Each run of this chunk adds one to the global loads, so a test can tell whether the
        // manager ran the chunk again or reused the linked function.
        archive().add("add", 4, "loads = (loads or 0) + 1 return function(a, b) return a + b, 'sum' end");
        archive().add("broken", 4, "return function( this is not lua");
        archive().add("throws", 4, "error('chunk failed')");
        archive().add("nothing", 4, "local x = 1");
        archive().add("raises", 4, "return function() error('inside') end");
        // The stand-by function logs through LogManager.log too: record what it says.
        run("LogManager = { log = function(channel, text) logged = channel .. ':' .. text end }");
    }
};

TEST_F(Scripts, HandlesCallDirectlyAndThroughCall)
{
    run("f = ScriptManager.get(ID.add)");
    // select('#') counts 2, so both return values come through the handle; in the concatenation
    // only the first value, 3, is used.
    EXPECT_EQ(eval("select('#', f(1, 2)) .. ':' .. f(1, 2)"), "2:3");
    // Inside a concatenation each call gives one value: select(2, ...) gives 'sum', f:call(2, 3)
    // gives 5 and ScriptFunction.call(f, 4, 4) gives 8, hence "sum58".
    EXPECT_EQ(eval("select(2, f:call(2, 3)) .. f:call(2, 3) .. ScriptFunction.call(f, 4, 4)"), "sum58");
    EXPECT_EQ(eval("f:referenceCount()"), "2"); // the manager's and this handle's
    // Three handles' worth of calls ran the chunk once: calling a linked function does not load it
    // again.
    EXPECT_EQ(eval("loads"), "1");
}

TEST_F(Scripts, ScriptsThatDoNotLoadAreReportedAndReplacedByTheStandBy)
{
    // Each failing script, paired with the report its load failure must print.
    const struct {
        const char* identifier;
        const char* report;
    } failures[] = {
        {"broken", "script function \"broken\": [string \"broken\"]:1: ')' expected near 'is' (not loaded)"},
        {"throws", "script function \"throws\": [string \"throws\"]:1: chunk failed (not loaded)"},
        {"nothing", "script function \"nothing\": its chunk returned nothing, not a function (not loaded)"},
    };
    for (const auto& failure : failures) {
        testing::internal::CaptureStderr();
        // get returns the stand-by in place of the failed function, and the trailing () calls it
        // so that its own message is also produced.
        run(std::string("logged = nil ScriptManager.get('") + failure.identifier + "')()");
        // The load failure, then the stand-by's own line when it is called:
        // both on the error stream, where a game's messages go.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("Script error in ") + failure.report + "\nScript error in script function \"" +
                      failure.identifier + "\": " + failure.identifier + " not loaded (check previous logs)\n");
        EXPECT_EQ(eval("logged"),
                  std::string("ScriptChannel:") + failure.identifier + " not loaded (check previous logs)");
    }
    // The identifier is placed inside a Lua string literal with its quote escaped, so a"b becomes
    // a\"b and cannot end the literal early.
    EXPECT_EQ(ScriptManager::standByChunk("a\"b"),
              "return function (self)\n LogManager.log(\"ScriptChannel\",\"a\\\"b not loaded (check previous "
              "logs)\")\nend");
}

TEST_F(Scripts, ErrorsInsideBecomeScriptFunctionErrors)
{
    std::string error = errorOf("ScriptManager.get('raises')()");
    // Errors raised inside a called function must begin the message with this prefix, whether the
    // call comes through a handle or through ScriptManager.call.
    EXPECT_EQ(error.find("error in ScriptFunction "), 0u) << error;
    EXPECT_NE(error.find("inside"), std::string::npos);
    EXPECT_NE(errorOf("ScriptManager.call('raises')").find("error in ScriptFunction"), std::string::npos);
    EXPECT_NE(errorOf("ScriptManager.get('missing')").find("cannot fopen missing"), std::string::npos);
}

TEST_F(Scripts, CallUnlinksWhatNothingElseHolds)
{
    // Nothing else held add, so call unlinks it once it returns.
    EXPECT_EQ(eval("ScriptManager.call(ID.add, 5, 6)"), "11");
    EXPECT_FALSE(ScriptManager::getInstance()->isLinked("add"));
    run("ScriptManager.call('add', 1, 1)");
    // The second call had to run the chunk again, taking loads from 1 to 2.
    EXPECT_EQ(eval("loads"), "2"); // loaded again

    // get loads add again (loads becomes 3), and the global held keeps it linked, so the next call
    // reuses it without a fourth load.
    run("held = ScriptManager.get('add')");
    run("ScriptManager.call('add', 1, 1)");
    EXPECT_TRUE(ScriptManager::getInstance()->isLinked("add"));
    EXPECT_EQ(eval("loads"), "3");
}

TEST_F(Scripts, UnlinkKeepsFunctionsStructsHold)
{
    // A struct field of type scriptFunction:ID holds the function that the element's text names,
    // here add.
    archive().add("holder", 1, declaration("<xs:element name='f' type='scriptFunction:ID'/>"));
    archive().add("h", 2, "<holder><f>add</f></holder>");
    run("h = StructManager.get('h')");
    ScriptManager::getInstance()->unlink("add");
    // The struct h still holds add, so unlink leaves it linked and the field stays callable: 20 +
    // 22 = 42.
    EXPECT_TRUE(ScriptManager::getInstance()->isLinked("add"));
    EXPECT_EQ(eval("h.f(20, 22)"), "42");

    run("h = nil");
    entity::StructManager::getInstance()->unlinkStruct("h");
    // With the script handle dropped and the struct unlinked, nothing holds add any more, so
    // unlinkAll can unlink it.
    ScriptManager::getInstance()->unlinkAll();
    EXPECT_FALSE(ScriptManager::getInstance()->isLinked("add"));
}

} // namespace
