/*
 * Sets up the shared fixture for the entity tests: the first call to archive() starts the Lua
 * host, registers the log and Ogre value classes, starts the entity module and installs one memory
 * archive for the whole process. SetUp empties that archive and pushes a fresh set of Lua globals.
 * TearDown releases the struct, script and save managers, pops the globals and requires an empty
 * Lua stack, so each test starts clean while the process-wide start-up stays in place.
 */
#include "EntityTestEnvironment.h"

#include "LuaTestState.h"
#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Core/LogManager.h"
#include "Quivrance/Entity/EntityModule.h"
#include "Quivrance/Entity/SaveManager.h"
#include "Quivrance/Entity/ScriptManager.h"
#include "Quivrance/Entity/StructManager.h"
#include "Quivrance/Resource/ArchiveManager.h"

using namespace qv;

MemoryArchive& EntityTest::archive()
{
    // A function-local static runs its lambda only on the first call, so initialize, which throws
    // if called twice, is reached once. The archive is never freed and stays installed.
    static MemoryArchive* memory = [] {
        core::LuaManager::getInstance();
        core::LogManager::registerLuaClass();
        bindings::registerOgreValueClasses(core::LuaManager::getInstance()->getMainState());
        entity::initialize();
        auto* created = new MemoryArchive();
        resource::ArchiveManager::install(created);
        return created;
    }();
    return *memory;
}

lua_State* EntityTest::L() const { return core::LuaManager::getInstance()->getMainState(); }

void EntityTest::SetUp()
{
    archive().clear();
    // A test may change structFormat, which formatOf reports for type 2, so it goes back to 1
    // before each test.
    archive().structFormat = 1;
    core::LuaManager::getInstance()->pushGlobals(); // the test's own globals
}

void EntityTest::TearDown()
{
    // The structs are released while onLink and onUnlink calls are not allowed, then allowed again
    // for the next test.
    entity::StructManager::getInstance()->setOnLinkAndOnUnlinkAllowed(false);
    entity::StructManager::getInstance()->release();
    entity::StructManager::getInstance()->setOnLinkAndOnUnlinkAllowed(true);
    core::LuaManager::getInstance()->popGlobals();
    entity::ScriptManager::getInstance()->release();
    entity::SaveManager::getInstance()->release();
    // A test that leaves values on the Lua stack fails here, and settop clears them so the next
    // test is not affected.
    EXPECT_EQ(lua_gettop(L()), 0);
    lua_settop(L(), 0);
}

void EntityTest::run(const std::string& code) const { LuaTestState::runIn(L(), code); }

std::string EntityTest::eval(const std::string& expression) const { return LuaTestState::evalIn(L(), expression); }

// Returns the message of any std::exception that run throws, or "" when the code runs without
// error.
std::string EntityTest::errorOf(const std::string& code) const
{
    try {
        run(code);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// Builds the same schema shell as the index tests: the fields go inside xs:all within
// xs:complexType within xs:schema.
std::string EntityTest::declaration(const std::string& fields)
{
    return "<xs:schema><xs:complexType><xs:all>" + fields + "</xs:all></xs:complexType></xs:schema>";
}
