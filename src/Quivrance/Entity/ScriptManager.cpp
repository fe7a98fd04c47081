#include "Quivrance/Entity/ScriptManager.h"
#include "Quivrance/Core/LuaTextChunks.h"

#include <stdexcept>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Entity/EntityArchive.h"
#include "Quivrance/Entity/StructSaver.h"

namespace qv {
namespace entity {

namespace {

// Loads and runs the chunk; on success the last result, which must be a
// function, is left alone on top of the stack above base. On failure, why
// says what went wrong.
bool loadFunction(lua_State* L, const std::string& identifier, const std::string& text, std::string& why)
{
    int base = lua_gettop(L);
    if (qv::core::luaLoadTextBuffer(L, text.data(), text.size(), identifier.c_str()) != 0 ||
        lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        why = core::luaToString(L, -1);
        lua_settop(L, base);
        return false;
    }
    if (lua_gettop(L) == base || !lua_isfunction(L, -1)) {
        // A chunk that returns no function is as unusable as one that fails.
        why = std::string("its chunk returned ") +
              (lua_gettop(L) == base ? "nothing" : std::string("a ") + luaL_typename(L, -1)) +
              ", not a function";
        lua_settop(L, base);
        return false;
    }
    lua_pushvalue(L, -1);
    lua_replace(L, base + 1);
    lua_settop(L, base + 1);
    return true;
}

// LogManager.log as the stand-by function sees it. Upvalues: where the error
// stream names the function, and the globals the stand-by was made in.
// Logging writes nothing out, so the line goes to the error stream, where the
// load failure it points back to ("check previous logs") was said; then the
// call goes on to the scripts' own LogManager.log.
int standByLog(lua_State* L)
{
    core::reportScriptError(core::luaToString(L, lua_upvalueindex(1)), core::luaToString(L, 2));
    lua_getfield(L, lua_upvalueindex(2), "LogManager");
    lua_getfield(L, -1, "log");
    lua_remove(L, -2);
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 0);
    return 0;
}

// Gives the stand-by function on top of the stack globals of its own, in
// which LogManager.log is standByLog and every other name is the globals'.
void routeStandByLog(lua_State* L, const std::string& identifier)
{
    lua_checkstack(L, 6);
    lua_newtable(L);                 // the stand-by's globals
    lua_newtable(L);                 // their metatable
    lua_getfenv(L, -3);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_newtable(L);                 // its LogManager
    core::luaPushString(L, "script function \"" + identifier + "\"");
    lua_getfenv(L, -4);
    lua_pushcclosure(L, &core::luaGuarded<&standByLog>, 2);
    lua_setfield(L, -2, "log");
    lua_setfield(L, -2, "LogManager");
    lua_setfenv(L, -2);
}

} // namespace

std::string ScriptManager::standByChunk(const std::string& identifier)
{
    return "return function (self)\n LogManager.log(\"ScriptChannel\"," +
           luaQuoted(identifier + " not loaded (check previous logs)") + ")\nend";
}

core::Handle<ScriptFunction> ScriptManager::link(const std::string& identifier)
{
    return linkLoading(identifier, true);
}

core::Handle<ScriptFunction> ScriptManager::linkGameStart(const std::string& identifier)
{
    return linkLoading(identifier, false);
}

core::Handle<ScriptFunction> ScriptManager::linkLoading(const std::string& identifier, bool standByOnFailure)
{
    auto found = m_functions.find(identifier);
    if (found != m_functions.end())
        return found->second;

    std::string text = readDescription(identifier);
    lua_State* L = mainLuaState();
    lua_checkstack(L, 4);
    std::string why;
    if (!loadFunction(L, identifier, text, why)) {
        if (!standByOnFailure)
            throw std::runtime_error("Script error in script function \"" + identifier + "\": " + why +
                                     " (not loaded; the game cannot start without it)");
        // The stand-by keeps the game going; the reason goes where a player
        // or the game's author will see it.
        core::reportScriptError("script function \"" + identifier + "\"", why + " (not loaded)");
        if (!loadFunction(L, identifier, standByChunk(identifier), why))
            luaL_error(L, "script function %s: stand-by chunk failed", identifier.c_str());
        routeStandByLog(L, identifier);
    }
    core::Handle<ScriptFunction> function(new ScriptFunction(L));
    m_functions[identifier] = function;
    return function;
}

void ScriptManager::unlink(const std::string& identifier)
{
    auto found = m_functions.find(identifier);
    if (found != m_functions.end() && found->second->referenceCount() <= 1)
        m_functions.erase(found);
}

void ScriptManager::unlinkAll()
{
    // Handles that scripts dropped count until they are collected.
    lua_gc(mainLuaState(), LUA_GCCOLLECT, 0);
    for (const std::string& identifier : linkedIdentifiers())
        unlink(identifier);
}

void ScriptManager::clearForReset() { m_functions.clear(); }

std::vector<std::string> ScriptManager::linkedIdentifiers() const
{
    std::vector<std::string> identifiers;
    identifiers.reserve(m_functions.size());
    for (const auto& entry : m_functions)
        identifiers.push_back(entry.first);
    return identifiers;
}

bool ScriptManager::isLinked(const std::string& identifier) const
{
    return m_functions.count(identifier) != 0;
}

void ScriptManager::notify(core::Statistics& statistics)
{
    statistics.child("Quivrance").child("Script functions").setValue(
        static_cast<std::uint32_t>(m_functions.size()));
}

bool ScriptManager::release()
{
    unlinkAll();
    return true;
}

namespace {

int luaGet(lua_State* L)
{
    std::string identifier = luaL_checkstring(L, 1);
    core::luaPushHandle(ScriptManager::getInstance()->link(identifier), L);
    return 1;
}

int luaCall(lua_State* L)
{
    std::string identifier = luaL_checkstring(L, 1);
    lua_remove(L, 1);
    int arguments = lua_gettop(L);
    {
        core::Handle<ScriptFunction> function = ScriptManager::getInstance()->link(identifier);
        function->pushFunction(L);
    }
    lua_insert(L, 1);
    int status = lua_pcall(L, arguments, LUA_MULTRET, 0);
    // Drop the manager's hold unless something else keeps the function.
    ScriptManager::getInstance()->unlink(identifier);
    if (status != 0) {
        std::string message = core::luaToString(L, -1);
        // No position prefix: the message is the script's own.
        lua_pushfstring(L, "error in ScriptFunction %s", message.c_str());
        return lua_error(L);
    }
    return lua_gettop(L);
}

} // namespace

void ScriptManager::registerLuaClass(lua_State* L)
{
    core::LuaClassRegistrar registrar(L, "class qv::entity::ScriptManager", "ScriptManager");
    registrar.method<&luaGet>("get");
    registrar.method<&luaCall>("call");
    registrar.publish();
}

} // namespace entity
} // namespace qv
