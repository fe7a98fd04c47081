/*
 * Starts and stops the entity layer and runs the game's entry point. initialize registers resource
 * types whose callbacks lead into StructManager and ScriptManager, pushes a globals layer and
 * records its depth, then registers the Lua classes, the ID table and the engine-object factories.
 * shutDown releases the managers with onLink/onUnlink turned off and pops the globals to just
 * below that recorded depth. gInitialized guards both calls, and an atexit hook reports a process
 * that ends without shutDown.
 */
#include "Quivrance/Entity/EntityModule.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Entity/EngineObjectFactories.h"
#include "Quivrance/Entity/EntityArchive.h"
#include "Quivrance/Entity/SaveManager.h"
#include "Quivrance/Entity/ScriptManager.h"
#include "Quivrance/Entity/StructManager.h"
#include "Quivrance/Resource/Resource.h"

namespace qv {
namespace entity {

namespace {

bool gInitialized = false;
// Recorded right after initialize pushes its layer; shutDown pops to one less than this, the depth
// before the push.
int gGlobalsDepth = 0;  // the entity layer's place among the globals layers

void checkShutDown()
{
    // Runs at process exit through the atexit registration made in initialize.
    if (gInitialized)
        std::cerr << "qv::entity not shut down at end" << std::endl;
}

void registerResourceTypes()
{
    // Declarations get no onLink, onUnlink or get, and their unlinkAll drops only unreferenced
    // declarations; structs get no unlinkAll.
    resource::ResourceType declaration;
    declaration.id = resource::TypeIds::Declaration;
    declaration.link = [](std::string identifier) { StructManager::getInstance()->linkDeclaration(identifier); };
    declaration.unlink = [](std::string identifier) { StructManager::getInstance()->unlinkDeclaration(identifier); };
    declaration.unlinkAll = [] { StructManager::getInstance()->unlinkUnreferenced(); };
    declaration.linkedIdentifiers = [] { return StructManager::getInstance()->declarationIdentifiers(); };
    resource::Resource::registerType(declaration, "Declaration");

    resource::ResourceType structure;
    structure.id = resource::TypeIds::Struct;
    // The second argument to linkStruct is always true on this path.
    structure.link = [](std::string identifier) { StructManager::getInstance()->linkStruct(identifier, true); };
    structure.onLink = [](std::string identifier) { StructManager::getInstance()->onLink(identifier); };
    structure.onUnlink = [](std::string identifier) { StructManager::getInstance()->onUnlink(identifier); };
    structure.unlink = [](std::string identifier) { StructManager::getInstance()->unlinkStruct(identifier); };
    structure.linkedIdentifiers = [] { return StructManager::getInstance()->structIdentifiers(); };
    structure.get = [](std::string identifier) {
        return core::Handle<core::AbstractReferenceCounted>(StructManager::getInstance()->get(identifier));
    };
    resource::Resource::registerType(structure, "Struct");

    resource::ResourceType script;
    script.id = resource::TypeIds::ScriptFunction;
    script.link = [](std::string identifier) { ScriptManager::getInstance()->link(identifier); };
    script.unlink = [](std::string identifier) { ScriptManager::getInstance()->unlink(identifier); };
    script.unlinkAll = [] { ScriptManager::getInstance()->unlinkAll(); };
    script.linkedIdentifiers = [] { return ScriptManager::getInstance()->linkedIdentifiers(); };
    resource::Resource::registerType(script, "ScriptFunction");
}

// ID.anything is the text "anything": scripts write identifiers this way.
int identifierIndex(lua_State* L)
{
    // Index 2 is the looked-up key. For a number, lua_tostring converts the pushed copy in place,
    // so ID[5] gives "5" and ID.Score gives "Score".
    if (lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER) {
        lua_pushvalue(L, 2);
        lua_tostring(L, -1);
        return 1;
    }
    // Any other key type (boolean, table) is turned into text by luaCallToString.
    core::luaCallToString(L, 2);
    return 1;
}

void createIdentifierTable(lua_State* L)
{
    lua_newtable(L);
    // The table is its own metatable. Because __index is the only key it holds, every other key
    // misses and reaches identifierIndex, but ID.__index returns the function itself.
    lua_pushvalue(L, -1);
    lua_setmetatable(L, -2);
    lua_pushcfunction(L, &identifierIndex);
    lua_setfield(L, -2, "__index");
    lua_setglobal(L, "ID");
}

} // namespace

void initialize()
{
    // A repeated call throws before anything is registered a second time.
    if (gInitialized)
        throw std::runtime_error("qv::entity already initialized");
    registerResourceTypes();
    core::LuaManager* lua = core::LuaManager::getInstance();
    lua->pushGlobals();
    gGlobalsDepth = lua->globalsDepth();
    lua_State* L = lua->getMainState();
    StructManager::registerLuaClass(L);
    Struct::registerLuaClass(L);
    ScriptFunction::registerLuaClass(L);
    ScriptManager::registerLuaClass(L);
    SaveManager::registerLuaClass(L);
    createIdentifierTable(L);
    installEngineObjectFactories();
    // The flag is set only after every step has succeeded, so shutDown does nothing after an
    // initialize that threw.
    gInitialized = true;
    std::atexit(&checkShutDown);
}

bool isInitialized() { return gInitialized; }

void shutDown()
{
    if (!gInitialized)
        return;
    // As in a reset, no script runs on the way out.
    if (StructManager* structs = StructManager::peekInstance()) {
        // Switched off before release so that no onUnlink script runs while structs are being
        // dropped.
        structs->setOnLinkAndOnUnlinkAllowed(false);
        structs->release();
    }
    // A null peek means the manager was never created, so there is nothing to release.
    if (ScriptManager* scripts = ScriptManager::peekInstance())
        scripts->release();
    if (SaveManager* saves = SaveManager::peekInstance())
        saves->release();
    if (core::LuaManager* lua = core::LuaManager::peekInstance())
        lua->popGlobalsTo(gGlobalsDepth - 1);
    gInitialized = false;
}

core::Handle<Struct> startGame(bool useMainStructure)
{
    if (useMainStructure)
        return StructManager::getInstance()->get("main");

    lua_State* L = mainLuaState();
    int top = lua_gettop(L);
    {
        core::Handle<ScriptFunction> main = ScriptManager::getInstance()->linkGameStart("main");
        main->pushFunction(L);
    }
    int status = lua_pcall(L, 0, 0, 0);
    // Unlinked before the status is checked, so a main that fails is unlinked too.
    ScriptManager::getInstance()->unlink("main");
    if (status != 0) {
        // The message is copied before settop removes it, and the stack is restored before the
        // throw.
        std::string message = core::luaToString(L, -1);
        lua_settop(L, top);
        throw std::runtime_error("error in ScriptFunction " + message);
    }
    lua_settop(L, top);
    return core::Handle<Struct>();
}

} // namespace entity
} // namespace qv
