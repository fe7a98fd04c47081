// The module start-up, its resource types and the game's entry point.
#include <algorithm>

#include <gtest/gtest.h>

#include "EntityTestEnvironment.h"
#include "Quivrance/Core/Statistics.h"
#include "Quivrance/Entity/EntityModule.h"
#include "Quivrance/Entity/ScriptManager.h"
#include "Quivrance/Entity/StructManager.h"
#include "Quivrance/Resource/Resource.h"

using namespace qv;
using entity::ScriptManager;
using entity::StructManager;
using resource::Resource;

namespace {

// Adds a game declaration (type 1), a main struct of it (type 2) and a script function (type 4)
// named by main's onLink field.
class EntityModule : public EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        archive().add("game", 1, declaration(R"(<xs:element name="level" type="xs:integer"/>
            <xs:element name="onLink" type="scriptFunction:ID"/>)"));
        archive().add("main", 2, "<game><level>2</level><onLink>started</onLink></game>");
        // The function records the game's level in the global startedAt, so the tests can see
        // whether onLink ran.
        archive().add("started", 4, "return function(game) startedAt = game.level end");
    }
};

TEST_F(EntityModule, StartsOnceWithItsTypesAndGlobals)
{
    // The shared environment has already started the module, so a second start-up throws.
    EXPECT_TRUE(entity::isInitialized());
    try {
        entity::initialize();
        FAIL() << "a second start-up must be refused";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "qv::entity already initialized");
    }
    // The type ids that the archive rows in these tests use.
    EXPECT_EQ(Resource::typeIdOf("Declaration"), 1);
    EXPECT_EQ(Resource::typeIdOf("Struct"), 2);
    EXPECT_EQ(Resource::typeIdOf("ScriptFunction"), 4);
    // Each binding is a Lua table, and ID.x gives "x".
    EXPECT_EQ(eval("type(StructManager) .. type(Struct) .. type(Array) .. type(ScriptFunction) .. "
                   "type(ScriptManager) .. type(SaveManager) .. ID.x"),
              "tabletabletabletabletabletablex");
}

TEST_F(EntityModule, RegistryRowsReachTheManagers)
{
    // Linking main links its declaration and reads its onLink field, but does not call onLink;
    // Resource::onLink does that.
    Resource::link("main");
    EXPECT_TRUE(StructManager::getInstance()->isStructLinked("main"));
    EXPECT_EQ(eval("startedAt"), "nil"); // link alone does not call onLink
    Resource::onLink("main");
    EXPECT_EQ(eval("startedAt"), "2");
    EXPECT_TRUE(ScriptManager::getInstance()->isLinked("started"));

    // Resource::get hands back the same object that the struct manager holds for main.
    core::Handle<core::AbstractReferenceCounted> got = Resource::get("main");
    EXPECT_EQ(got.get(), StructManager::getInstance()->get("main").get());
    // The declaration and the script reached from main are listed as linked resources too.
    std::vector<std::string> linked = Resource::linkedResources();
    EXPECT_NE(std::find(linked.begin(), linked.end(), "game"), linked.end());
    EXPECT_NE(std::find(linked.begin(), linked.end(), "started"), linked.end());

    core::Statistics statistics;
    StructManager::getInstance()->notify(statistics);
    ScriptManager::getInstance()->notify(statistics);
    // One struct uses the game declaration, and one script function is linked.
    EXPECT_EQ(statistics.child("Quivrance").child("Structs").child("game").ownValue(), 1u);
    EXPECT_EQ(statistics.child("Quivrance").child("Script functions").ownValue(), 1u);
    // main is referenced at least twice here: by the manager's map and by got.
    EXPECT_GE(statistics.child("Identifier").child("main").ownValue(), 2u); // the map's and got

    // got is released before main is unlinked, and the next line checks that main is gone;
    // unlinkAll then clears the declaration and the script.
    got.release();
    Resource::unlink("main");
    EXPECT_FALSE(StructManager::getInstance()->isStructLinked("main"));
    Resource::unlinkAll();
    EXPECT_FALSE(StructManager::getInstance()->isDeclarationLinked("game"));
    EXPECT_FALSE(ScriptManager::getInstance()->isLinked("started"));
}

TEST_F(EntityModule, GameStartsFromTheMainStructOrTheMainScript)
{
    // Starting from the main struct calls its onLink, which sets startedAt to its level of 2.
    core::Handle<entity::Struct> held = entity::startGame(true);
    ASSERT_TRUE(held);
    EXPECT_EQ(eval("startedAt"), "2");
    held.release();

    // Replaces main with a type-4 script. Starting from the script runs it once, returns an empty
    // handle and leaves the script unlinked afterwards.
    archive().add("main", 4, "return function() mainRan = (mainRan or 0) + 1 end");
    EXPECT_FALSE(entity::startGame(false));
    EXPECT_EQ(eval("mainRan"), "1");
    EXPECT_FALSE(ScriptManager::getInstance()->isLinked("main"));

    // A Lua error in main stops the start with a runtime_error that begins with "error in
    // ScriptFunction" and carries the Lua message.
    archive().add("main", 4, "return function() error('no game today') end");
    try {
        entity::startGame(false);
        FAIL() << "an error in main must stop the start";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).find("error in ScriptFunction"), 0u) << error.what();
        EXPECT_NE(std::string(error.what()).find("no game today"), std::string::npos);
    }
}

} // namespace
