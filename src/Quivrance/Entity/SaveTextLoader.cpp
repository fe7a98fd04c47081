#include "Quivrance/Entity/SaveTextLoader.h"
#include "Quivrance/Core/LuaTextChunks.h"

#include <stdexcept>
#include <vector>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Entity/LuaRunBudget.h"
#include "Quivrance/Entity/SaveLimits.h"
#include "Quivrance/Entity/StructFieldType.h"
#include "Quivrance/Entity/VectorValue.h"

namespace qv {
namespace entity {

namespace {

// Slots of a stand-in's metatable.
enum ProxySlot { kTarget = 1, kPath, kIsArray, kChildren, kPending };

// The pending list: entries of four slots (container, key, value, raw set?)
// from 1 on, and their slot count under "n" (values may be nil).
constexpr int kPendingEntrySize = 4;
constexpr const char* kPendingCount = "n";
// Under these keys of the pending list, what the load passed over because
// the struct has nothing there, and because it has a field of another kind
// there: the paths from 1 on, in the order first met, their count under
// "n", and each path as a key, so that it is listed once.
constexpr const char* kPassedOver = "passedOver";
constexpr const char* kOtherKind = "otherKind";

int pendingSlots(lua_State* L, int pending)
{
    lua_getfield(L, pending, kPendingCount);
    int slots = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return slots;
}

// Vector3.new of save files: three numbers, else the zero vector.
int saveVectorNew(lua_State* L)
{
    Ogre::Vector3 value = Ogre::Vector3::ZERO;
    if (lua_gettop(L) == 3)
        value = Ogre::Vector3(static_cast<float>(lua_tonumber(L, 1)), static_cast<float>(lua_tonumber(L, 2)),
                              static_cast<float>(lua_tonumber(L, 3)));
    pushVector(L, value);
    return 1;
}

// Strings index the string library through their shared metatable; a save
// has no use for it, and some of its functions (rep, find) can spend
// unbounded time or memory inside one instruction.
class StringMethodsHidden {
public:
    explicit StringMethodsHidden(lua_State* L) : L(L)
    {
        lua_pushliteral(L, "");
        if (lua_getmetatable(L, -1)) {
            lua_getfield(L, -1, "__index");
            m_methods = luaL_ref(L, LUA_REGISTRYINDEX);
            lua_pushnil(L);
            lua_setfield(L, -2, "__index");
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    ~StringMethodsHidden()
    {
        if (m_methods == LUA_NOREF)
            return;
        lua_pushliteral(L, "");
        lua_getmetatable(L, -1);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_methods);
        lua_setfield(L, -2, "__index");
        lua_pop(L, 2);
        luaL_unref(L, LUA_REGISTRYINDEX, m_methods);
    }
    StringMethodsHidden(const StringMethodsHidden&) = delete;
    StringMethodsHidden& operator=(const StringMethodsHidden&) = delete;

private:
    lua_State* L;
    int m_methods = LUA_NOREF;
};

void pushMetaSlot(lua_State* L, int metatable, ProxySlot slot) { lua_rawgeti(L, metatable, slot); }

std::string metaPath(lua_State* L, int metatable)
{
    pushMetaSlot(L, metatable, kPath);
    std::string path = lua_tostring(L, -1);
    lua_pop(L, 1);
    return path;
}

// The key at index as a save text writes it after its container's path:
// ".name", "[3]", or its type ("[boolean]").
std::string keyPathText(lua_State* L, int key)
{
    if (lua_type(L, key) == LUA_TSTRING)
        return std::string(".") + lua_tostring(L, key);
    if (lua_type(L, key) == LUA_TNUMBER) {
        lua_pushvalue(L, key); // converted on a copy
        std::string text = std::string("[") + lua_tostring(L, -1) + "]";
        lua_pop(L, 1);
        return text;
    }
    return std::string("[") + luaL_typename(L, key) + "]";
}

// Notes path in the list under listKey of the pending list of the stand-in
// whose metatable is at metatable.
void notePath(lua_State* L, int metatable, const char* listKey, const std::string& path)
{
    pushMetaSlot(L, metatable, kPending);
    lua_getfield(L, -1, listKey);
    const int passed = lua_gettop(L);
    lua_pushlstring(L, path.data(), path.size());
    lua_rawget(L, passed);
    if (lua_isnil(L, -1)) {
        lua_getfield(L, passed, kPendingCount);
        const int count = static_cast<int>(lua_tointeger(L, -1)) + 1;
        lua_pushlstring(L, path.data(), path.size());
        lua_pushboolean(L, 1);
        lua_rawset(L, passed);
        lua_pushlstring(L, path.data(), path.size());
        lua_rawseti(L, passed, count);
        lua_pushinteger(L, count);
        lua_setfield(L, passed, kPendingCount);
        lua_pop(L, 1);
    }
    lua_pop(L, 3);
}

// Notes that the key at 2 of the stand-in whose metatable is at metatable
// names nothing the struct holds: a field its declaration does not have
// (any more), an index past its array.
void notePassedOver(lua_State* L, int metatable)
{
    notePath(L, metatable, kPassedOver, metaPath(L, metatable) + keyPathText(L, 2));
}

// Whether the value at index is one a save writes for a field of some kind:
// a number, a Vector3, a text a save may hold, nil or a boolean. Found where
// the declaration now has a field of another kind, it is what a save of an
// older declaration holds there; anything else (a table, a function) no
// save ever held.
bool savedForSomeKind(lua_State* L, int index)
{
    for (int kind : {FieldFloat, FieldVector, FieldIdentifier, FieldBoolean})
        if (savedValueRefusal(L, kind, index).empty())
            return true;
    return false;
}

// Whatever a save text reaches through a field that is passed over: reading
// anything of it gives it back, assignments to it are dropped.
int sinkIndex(lua_State* L)
{
    lua_settop(L, 1);
    return 1;
}

int sinkNewIndex(lua_State*) { return 0; }

// The metatable on top becomes that of the table below it, every read and
// write of which goes to these functions; a save text can neither reach nor
// change the metatable. Pops the metatable.
void setStandInMetatable(lua_State* L, lua_CFunction index, lua_CFunction newIndex)
{
    lua_pushcfunction(L, index);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, newIndex);
    lua_setfield(L, -2, "__newindex");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
}

void pushSink(lua_State* L)
{
    lua_newtable(L);
    lua_createtable(L, 0, 3);
    setStandInMetatable(L, &sinkIndex, &sinkNewIndex);
}

int proxyIndex(lua_State* L);
int proxyNewIndex(lua_State* L);

// Pushes a stand-in for the struct or array on top of the stack (replacing
// it); pending is the index of the shared list of assignments.
void replaceWithProxy(lua_State* L, const std::string& path, bool isArray, int pending)
{
    int target = lua_gettop(L);
    lua_newtable(L); // the stand-in: always empty, so every access reaches the metatable
    lua_createtable(L, 5, 3);
    lua_pushvalue(L, target);
    lua_rawseti(L, -2, kTarget);
    lua_pushlstring(L, path.data(), path.size());
    lua_rawseti(L, -2, kPath);
    lua_pushboolean(L, isArray);
    lua_rawseti(L, -2, kIsArray);
    lua_newtable(L);
    lua_rawseti(L, -2, kChildren);
    lua_pushvalue(L, pending);
    lua_rawseti(L, -2, kPending);
    setStandInMetatable(L, &proxyIndex, &proxyNewIndex);
    lua_replace(L, target);
}

// What the key at 2 of the stand-in whose metatable is at metatable
// designates: the field's declared type and its path. False when the key
// names nothing a save may reach.
bool resolveKey(lua_State* L, int metatable, int& type, std::string& path)
{
    pushMetaSlot(L, metatable, kTarget);
    int target = lua_gettop(L);
    pushMetaSlot(L, metatable, kIsArray);
    bool isArray = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    bool found = false;
    if (isArray) {
        if (lua_type(L, 2) == LUA_TNUMBER) {
            lua_Number index = lua_tonumber(L, 2);
            lua_getfield(L, target, "__count__");
            lua_Number count = lua_tonumber(L, -1);
            lua_getfield(L, target, "__type__");
            type = static_cast<int>(lua_tointeger(L, -1));
            lua_pop(L, 2);
            if (index >= 0 && index < count && index == static_cast<lua_Number>(static_cast<long long>(index))) {
                path = metaPath(L, metatable) + "[" + std::to_string(static_cast<long long>(index)) + "]";
                found = true;
            }
        }
    } else if (lua_type(L, 2) == LUA_TSTRING && lua_tostring(L, 2)[0] != '_') {
        lua_getfield(L, target, "__declaration__");
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (lua_istable(L, -1)) {
                lua_getfield(L, -1, "__type__");
                type = static_cast<int>(lua_tointeger(L, -1));
                lua_pop(L, 1);
                path = metaPath(L, metatable) + "." + lua_tostring(L, 2);
                found = true;
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_settop(L, target - 1);
    return found;
}

// __index (stand-in, key): a stand-in for a nested struct or array; what a
// save of an older declaration reaches through a field or an element the
// struct no longer has, or has as another kind than a struct or array, is
// passed over, as a plain field is (self.bonus.x, self.team[4].hp); nil for
// the rest, since a save only assigns.
int proxyIndex(lua_State* L)
{
    lua_settop(L, 2);
    lua_getmetatable(L, 1);
    int metatable = lua_gettop(L);
    pushMetaSlot(L, metatable, kChildren);
    int children = lua_gettop(L);
    lua_pushvalue(L, 2);
    lua_rawget(L, children);
    if (!lua_isnil(L, -1))
        return 1;
    lua_pop(L, 1);

    int type = 0;
    std::string path;
    if (!resolveKey(L, metatable, type, path)) {
        notePassedOver(L, metatable);
        pushSink(L);
        return 1;
    }
    if (type != FieldStruct && type != FieldTable) {
        notePath(L, metatable, kOtherKind, path);
        pushSink(L);
        return 1;
    }
    pushMetaSlot(L, metatable, kTarget);
    pushMetaSlot(L, metatable, kIsArray);
    bool raw = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    if (raw)
        lua_rawget(L, -2);
    else
        lua_gettable(L, -2);
    int valueType = lua_type(L, -1);
    bool walkable = type == FieldTable ? valueType == LUA_TTABLE
                                       : valueType == LUA_TTABLE || valueType == LUA_TUSERDATA;
    if (!walkable) {
        lua_pushnil(L);
        return 1;
    }
    pushMetaSlot(L, metatable, kPending);
    int pending = lua_gettop(L);
    lua_pushvalue(L, -2);
    replaceWithProxy(L, path, type == FieldTable, pending);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, children);
    return 1;
}

// __newindex (stand-in, key, value): checks the value and queues it. A
// value a save writes for a field of another kind than the declaration's
// now is passed over as a dropped field is; any other refused value fails
// the load.
int proxyNewIndex(lua_State* L)
{
    lua_settop(L, 3);
    lua_getmetatable(L, 1);
    int metatable = lua_gettop(L);
    int type = 0;
    std::string path;
    if (!resolveKey(L, metatable, type, path)) {
        notePassedOver(L, metatable); // the struct would ignore it too
        return 0;
    }
    std::string problem = savedValueRefusal(L, type, 3);
    if (!problem.empty()) {
        if (!savedForSomeKind(L, 3))
            return luaL_error(L, "%s: %s", path.c_str(), problem.c_str());
        notePath(L, metatable, kOtherKind, path);
        return 0;
    }

    pushMetaSlot(L, metatable, kPending);
    int pending = lua_gettop(L);
    int slots = pendingSlots(L, pending);
    pushMetaSlot(L, metatable, kTarget);
    lua_rawseti(L, pending, slots + 1);
    lua_pushvalue(L, 2);
    lua_rawseti(L, pending, slots + 2);
    lua_pushvalue(L, 3);
    lua_rawseti(L, pending, slots + 3);
    pushMetaSlot(L, metatable, kIsArray); // arrays take raw sets
    lua_rawseti(L, pending, slots + 4);
    lua_pushinteger(L, slots + kPendingEntrySize);
    lua_setfield(L, pending, kPendingCount);
    return 0;
}

// Makes the queued assignments, in the order the text made them.
void applyPending(lua_State* L, int pending)
{
    int slots = pendingSlots(L, pending);
    for (int i = 1; i <= slots; i += kPendingEntrySize) {
        lua_rawgeti(L, pending, i);     // container
        lua_rawgeti(L, pending, i + 1); // key
        lua_rawgeti(L, pending, i + 2); // value
        lua_rawgeti(L, pending, i + 3);
        bool raw = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        if (raw)
            lua_rawset(L, -3);
        else
            lua_settable(L, -3); // structs keep their own rules for assignment
        lua_pop(L, 1);
    }
}

// How many passed-over paths the report lists; the rest are counted.
constexpr std::size_t kPassedOverListed = 10;

// The index a path ends with ("self.team[4]" gives "self.team[" and 4).
bool splitLastIndex(const std::string& path, std::string& container, long long& index)
{
    if (path.empty() || path.back() != ']')
        return false;
    const std::size_t open = path.rfind('[');
    if (open == std::string::npos || open + 2 >= path.size())
        return false;
    const std::string digits = path.substr(open + 1, path.size() - open - 2);
    if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    container = path.substr(0, open + 1);
    index = std::stoll(digits);
    return true;
}

// The paths of the pending list's list under listKey, in the order first
// met, elements that follow one another in one array said as one run
// ("self.team[2] to self.team[4]"), the first kPassedOverListed runs listed
// and the others counted; "" when the list is empty.
std::string passedOverText(lua_State* L, int pending, const char* listKey)
{
    lua_getfield(L, pending, listKey);
    const int passed = lua_gettop(L);
    lua_getfield(L, passed, kPendingCount);
    const int count = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    std::vector<std::string> runs; // the listed ones
    std::size_t unlisted = 0;
    auto addRun = [&](std::string run) {
        if (runs.size() < kPassedOverListed)
            runs.push_back(std::move(run));
        else
            ++unlisted;
    };
    std::string runContainer;
    long long runFirst = 0, runLast = 0;
    bool inRun = false;
    auto closeRun = [&] {
        if (!inRun)
            return;
        const std::string first = runContainer + std::to_string(runFirst) + "]";
        addRun(runFirst == runLast ? first : first + " to " + runContainer + std::to_string(runLast) + "]");
        inRun = false;
    };
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, passed, i);
        const std::string path = lua_tostring(L, -1);
        lua_pop(L, 1);
        std::string container;
        long long index = 0;
        if (splitLastIndex(path, container, index)) {
            if (inRun && container == runContainer && index == runLast + 1) {
                runLast = index;
                continue;
            }
            closeRun();
            runContainer = container;
            runFirst = runLast = index;
            inRun = true;
            continue;
        }
        closeRun();
        addRun(path);
    }
    closeRun();
    lua_pop(L, 1);
    std::string text;
    for (std::size_t i = 0; i < runs.size(); ++i)
        text += (i ? ", " : "") + runs[i];
    if (unlisted > 0)
        text += " and " + std::to_string(unlisted) + " more";
    return text;
}

std::string popMessage(lua_State* L)
{
    std::string message = core::luaToString(L, -1);
    lua_pop(L, 1);
    return message;
}

} // namespace

std::string savedValueRefusal(lua_State* L, int type, int value)
{
    value = value < 0 && value > LUA_REGISTRYINDEX ? lua_gettop(L) + value + 1 : value;
    int valueType = lua_type(L, value);
    auto expected = [&](const char* what) {
        return std::string(what) + " expected, got " + lua_typename(L, valueType);
    };
    double x, y, z;
    switch (type) {
    case FieldInteger:
    case FieldFloat:
        return valueType == LUA_TNUMBER ? "" : expected("number");
    case FieldVector:
        return toVector(L, value, x, y, z) ? "" : expected("Vector3");
    case FieldIdentifier:
        if (valueType == LUA_TNIL)
            return "";
        if (valueType != LUA_TSTRING)
            return expected("string");
        if (lua_objlen(L, value) > kMaxSaveStringBytes)
            return "a text of " + std::to_string(lua_objlen(L, value)) + " bytes, more than the " +
                   std::to_string(kMaxSaveStringBytes) + " a save holds";
        return "";
    case FieldBoolean:
        return valueType == LUA_TBOOLEAN ? "" : expected("boolean");
    case FieldStruct:
    case FieldTable:
        return "a save sets the fields of a struct or array, never the whole of it";
    default:
        return "a save never sets engine objects";
    }
}

PassedOver loadSaveText(lua_State* L, const std::string& text, int structIndex)
{
    int top = lua_gettop(L);
    structIndex = structIndex < 0 ? top + structIndex + 1 : structIndex;
    if (text.size() > kMaxSaveTextBytes)
        throw std::runtime_error("SaveManager: a save text of " + std::to_string(text.size()) +
                                 " bytes, more than the " + std::to_string(kMaxSaveTextBytes) + " allowed");
    // Precompiled chunks can crash the virtual machine; saves are text.
    if (!text.empty() && text[0] == LUA_SIGNATURE[0])
        throw std::runtime_error("SaveManager: not a save text");
    if (!lua_checkstack(L, 16))
        throw std::runtime_error("SaveManager: no Lua stack left to load a save");

    lua_newtable(L); // the pending assignments
    int pending = lua_gettop(L);
    lua_newtable(L);
    lua_setfield(L, pending, kPassedOver);
    lua_newtable(L);
    lua_setfield(L, pending, kOtherKind);
    std::string exhausted;
    int status = 0;
    {
        // The budget is made last so that it ends first: putting the string
        // methods back must never meet an exhausted allocation budget.
        StringMethodsHidden hidden(L);
        LuaRunBudget budget(L, kSaveInstructionBase + kSaveInstructionsPerByte * text.size(),
                            kSaveAllocationBase + kSaveAllocationPerByte * text.size(),
                            std::chrono::milliseconds(kSaveRunMilliseconds));
        status = qv::core::luaLoadTextBuffer(L, text.data(), text.size(), "SaveManager");
        if (status == 0) {
            lua_newtable(L); // the chunk's whole world
            lua_pushvalue(L, structIndex);
            replaceWithProxy(L, "self", false, pending);
            lua_setfield(L, -2, "self");
            lua_newtable(L);
            lua_pushcfunction(L, &saveVectorNew);
            lua_setfield(L, -2, "new");
            lua_setfield(L, -2, "Vector3");
            lua_setfenv(L, -2);
            status = lua_pcall(L, 0, 0, 0);
        }
        exhausted = budget.exhausted();
    }
    if (status != 0) {
        std::string message = popMessage(L);
        lua_settop(L, top);
        if (!exhausted.empty())
            throw std::runtime_error("SaveManager: the save text took " + exhausted);
        throw std::runtime_error(message);
    }
    applyPending(L, pending);
    PassedOver passedOver{passedOverText(L, pending, kPassedOver), passedOverText(L, pending, kOtherKind)};
    lua_settop(L, top);
    return passedOver;
}

} // namespace entity
} // namespace qv
