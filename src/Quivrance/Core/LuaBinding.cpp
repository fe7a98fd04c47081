/*
 * Helpers shared by the C++-to-Lua bindings: string conversion, stack formatting, deep cloning,
 * protected reads and writes of globals, class and handle metatables, and boxed raw pointers.
 * LuaClassRegistrar builds its metatables through createLuaClassMetatables and keeps the class
 * table on the stack for rawMethod and field until it is destroyed. Globals are read and written
 * in protected calls, so a refusing metamethod yields a message or a raw fallback instead of
 * unwinding the caller.
 */
#include "Quivrance/Core/LuaBinding.h"

#include <OGRE/OgreException.h>
#include "Quivrance/Core/LuaTextChunks.h"

#include <cstdint>
#include <cstring>
#include <sstream>

#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/ConfigValues.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaUserdata.h"
#include "Quivrance/Core/ReferenceCounted.h"

namespace qv::core {

namespace {

// Held per thread: an exception stored on one thread is only taken on that thread, and taking it
// clears it.
thread_local std::exception_ptr lastBindingException;

// Deeper tables than this are refused by clone: a cyclic table would
// otherwise recurse until the C stack overflows.
constexpr int maxCloneDepth = 200;

void cloneAt(lua_State* L, int depth);

// Pushes a new table with source's keys kept and each value cloned at depth+1; the copy shares
// source's metatable rather than a clone of it. A self-referencing table stops at the depth limit.
void cloneTable(lua_State* L, int source, int depth) {
    if (depth > maxCloneDepth) {
        luaL_error(L, "clone: tables nested deeper than %d levels (is the table cyclic?)", maxCloneDepth);
    }
    // Room for the copy, the iteration key and value, the value's clone and a copy of the key.
    luaL_checkstack(L, 6, "clone");
    lua_newtable(L);
    const int copy = lua_gettop(L);
    lua_pushnil(L);
    // Each round starts with k v on top; cloneAt pushes c (k v c), the key copy moved below c
    // gives k v k c, rawset stores copy[k]=c, and the pop leaves k for lua_next.
    while (lua_next(L, source) != 0) {
        // key at -2, value at -1: the key is kept as it is, the value cloned.
        cloneAt(L, depth + 1);
        lua_pushvalue(L, -3);
        lua_insert(L, -2);
        lua_rawset(L, copy);
        lua_pop(L, 1);
    }
    if (lua_getmetatable(L, source)) lua_setmetatable(L, copy);
}

// Raw read, so no metamethod runs; true for any value but nil and false.
bool rawFieldIsTrue(lua_State* L, int table, const char* name) {
    lua_pushstring(L, name);
    lua_rawget(L, table);
    const bool result = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return result;
}

// Pushes a clone of the top value, leaving the original in place. Tables are deep-copied unless
// __nonClonable is true in the table or its metatable; such tables, and values that are neither
// tables nor userdata, are pushed as the same value.
void cloneAt(lua_State* L, int depth) {
    const int source = lua_gettop(L);
    switch (lua_type(L, source)) {
    case LUA_TTABLE: {
        bool nonClonable = rawFieldIsTrue(L, source, "__nonClonable");
        if (!nonClonable && lua_getmetatable(L, source)) {
            lua_getfield(L, -1, "__nonClonable");
            nonClonable = lua_toboolean(L, -1) != 0;
            lua_pop(L, 2);
        }
        if (nonClonable) {
            lua_pushvalue(L, source);
        } else {
            cloneTable(L, source, depth);
        }
        return;
    }
    // A userdata with no metatable, or no __clone function, clones to nil; a __nonClonable one is
    // shared; otherwise __clone(value) gives the result.
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA: {
        if (!lua_getmetatable(L, source)) {
            lua_pushnil(L);
            return;
        }
        const int meta = lua_gettop(L);
        if (rawFieldIsTrue(L, meta, "__nonClonable")) {
            lua_pushvalue(L, source);
        } else {
            lua_getfield(L, meta, "__clone");
            if (lua_isfunction(L, -1)) {
                lua_pushvalue(L, source);
                if (lua_pcall(L, 1, 1, 0) != 0) {
                    // A __clone that raises gives nil; its error message is dropped.
                    lua_pop(L, 1);
                    lua_pushnil(L);
                }
            } else {
                lua_pop(L, 1);
                lua_pushnil(L);
            }
        }
        // Takes the metatable out from under the result, so exactly one value is left pushed.
        lua_remove(L, meta);
        return;
    }
    default:
        lua_pushvalue(L, source);
        return;
    }
}

bool readLogBindings() {
    LuaManager* manager = LuaManager::peekInstance();
    return manager && manager->getMainState() && configSwitch("log_bindings");
}

}  // namespace

// Returns the stored exception and clears it, so each one is taken at most once.
std::exception_ptr takeLastBindingException() {
    std::exception_ptr exception = lastBindingException;
    lastBindingException = nullptr;
    return exception;
}

void clearLastBindingException() { lastBindingException = nullptr; }

std::string exceptionTextForLua(const std::exception& e) {
    if (const auto* ogre = dynamic_cast<const Ogre::Exception*>(&e)) return ogre->getDescription();
    return e.what();
}

void storeLastBindingException(std::exception_ptr exception) { lastBindingException = exception; }

// Only strings and numbers convert; anything else gives "". A number is turned into a string in
// place by lua_tolstring.
std::string luaToString(lua_State* L, int index) {
    size_t length = 0;
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return std::string();
    const char* text = lua_tolstring(L, index, &length);
    return text ? std::string(text, length) : std::string();
}

void luaPushString(lua_State* L, const std::string& text) { lua_pushstring(L, text.c_str()); }

Ogre::UTFString luaToUTFString(lua_State* L, int index) { return Ogre::UTFString(luaToString(L, index)); }

void luaPushUTFString(lua_State* L, const Ogre::UTFString& text) {
    const std::string& utf8 = text.asUTF8();
    lua_pushlstring(L, utf8.data(), utf8.size());
}

// Pushes tostring(value); a relative index is made absolute first because the two pushes would
// shift it.
void luaCallToString(lua_State* L, int index) {
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, index);
    lua_pcall(L, 1, 1, 0);
}

// Joins the stack into one line, each value followed by a space: numbers and numeric strings as
// doubles, tables and userdata through tostring, functions and threads by type name. The stack
// 'a', 2.5, nil gives "a 2.5 nil ".
std::string luaStackToString(lua_State* L) {
    std::ostringstream out;
    const int top = lua_gettop(L);
    for (int i = 1; i <= top; ++i) {
        switch (lua_type(L, i)) {
        case LUA_TNIL:
            out << "nil";
            break;
        case LUA_TBOOLEAN:
            out << (lua_toboolean(L, i) ? "true" : "false");
            break;
        case LUA_TNUMBER:
        case LUA_TSTRING:
            if (lua_isnumber(L, i)) {
                out << static_cast<double>(lua_tonumber(L, i));
            } else {
                out << luaToString(L, i);
            }
            break;
        case LUA_TLIGHTUSERDATA:
            out << "C pointer[" << std::hex << reinterpret_cast<std::uintptr_t>(lua_touserdata(L, i)) << std::dec
                << "]";
            break;
        case LUA_TTABLE:
        case LUA_TUSERDATA:
            luaCallToString(L, i);
            out << luaToString(L, -1);
            lua_pop(L, 1);
            break;
        case LUA_TFUNCTION:
            out << "LUA_TFUNCTION";
            break;
        case LUA_TTHREAD:
            out << "LUA_TTHREAD";
            break;
        default:
            break;
        }
        out << ' ';
    }
    return out.str();
}

// Returns true on failure, when loading or running fails, with the error message left on the
// stack; on success the chunk's results are left there.
bool runChunk(const std::string& chunkName, const std::string& text, lua_State* L) {
    if (qv::core::luaLoadTextBuffer(L, text.data(), text.size(), chunkName.c_str()) != 0) return true;
    return lua_pcall(L, 0, LUA_MULTRET, 0) != 0;
}

std::string stringOrEmpty(const char* text, bool* wasSet) {
    if (wasSet) *wasSet = text != nullptr;
    return text ? std::string(text) : std::string();
}

void clone(lua_State* L) { cloneAt(L, 0); }

namespace {

// value[name]: argument 1 the value, 2 the name; metamethods apply.
int luaReadField(lua_State* L) {
    // Called through lua_pcall, so an error raised by an __index metamethod comes back as a status
    // instead of unwinding the caller.
    lua_gettable(L, 1);
    return 1;
}

// value[name] = argument 3; metamethods apply.
int luaWriteField(lua_State* L) {
    lua_settable(L, 1);
    return 0;
}

// Where the __index function is defined that a failed lookup in the
// globals on top of L reached, following the chain of __index tables (the
// engine's layers of globals); "" when the chain holds none. Pops the globals.
std::string failedIndexFunction(lua_State* L) {
    // Starting from the globals, each step replaces the current table by its metatable's raw
    // __index; a function ends the walk and is described, and a value that is neither a table nor
    // a function ends it with nothing.
    std::string where;
    // A chain that loops back on itself ends the walk.
    for (int depth = 0; depth < 256 && where.empty() && lua_getmetatable(L, -1); ++depth) {
        lua_pushliteral(L, "__index");
        lua_rawget(L, -2);
        lua_replace(L, -3);  // the __index value replaces the table it led from
        lua_pop(L, 1);       // the metatable
        if (lua_isfunction(L, -1)) {
            // Copied because lua_getinfo with '>' pops the function it describes.
            lua_pushvalue(L, -1);
            lua_Debug function;
            lua_getinfo(L, ">S", &function);
            where = lua_iscfunction(L, -1) ? std::string("(a C function)")
                                           : std::string("at ") + function.short_src + ":" +
                                                 std::to_string(function.linedefined);
        } else if (!lua_istable(L, -1)) {
            break;
        }
    }
    lua_pop(L, 1);
    return where;
}

}  // namespace

// Reads globals[name] through metamethods in a protected call. On success pushes the value and
// returns true; on failure pushes nothing, and failure gets the error text plus where the globals'
// __index function is defined.
bool pushScriptGlobal(lua_State* L, const char* name, std::string& failure) {
    lua_pushcfunction(L, &luaReadField);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, name);
    if (lua_pcall(L, 2, 1, 0) == 0) return true;
    failure = errorValueText(L, -1);
    lua_pop(L, 1);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    const std::string where = failedIndexFunction(L);
    if (!where.empty()) failure += " (the globals' __index function " + where + " fails)";
    return false;
}

void pushRequiredScriptGlobal(lua_State* L, const char* name) {
    std::string failure;
    if (!pushScriptGlobal(L, name, failure))
        throw std::runtime_error(std::string("the global ") + name + " cannot be read: " + failure);
}

// Exactly one value is pushed: nil when the global cannot be read.
void pushOptionalScriptGlobal(lua_State* L, const char* name) {
    std::string failure;
    if (!pushScriptGlobal(L, name, failure)) lua_pushnil(L);
}

// Pushes table[name] read through metamethods; nil when the value at index is not a table or the
// read raises.
void pushScriptField(lua_State* L, int index, const char* name) {
    if (!lua_istable(L, index)) {
        lua_pushnil(L);
        return;
    }
    lua_pushcfunction(L, &luaReadField);
    // A relative index moves down one because the function was just pushed: -1 becomes -2.
    lua_pushvalue(L, index < 0 && index > LUA_REGISTRYINDEX ? index - 1 : index);
    lua_pushstring(L, name);
    if (lua_pcall(L, 2, 1, 0) != 0) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

// Assigns the top value to globals[name] and pops it. A normal assignment runs first so __newindex
// applies; if that raises, the value is written raw into the globals table.
void setEngineGlobal(lua_State* L, const char* name) {
    lua_pushcfunction(L, &luaWriteField);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, name);
    // -4 is the value, below the function, globals and name just pushed.
    lua_pushvalue(L, -4);
    if (lua_pcall(L, 3, 0, 0) != 0) {
        lua_pop(L, 1);  // the refusal
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        lua_pushstring(L, name);
        lua_pushvalue(L, -3);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void logBinding() {
    static bool readOnce = false;
    static bool logBindings = false;
    if (!readOnce && LuaManager::peekInstance() && LuaManager::peekInstance()->getMainState()) {
        readOnce = true;
        logBindings = readLogBindings();
    }
    (void)logBindings;
}

// True only when argument 1 resolves to a non-null counted object and argument 2 to the same one.
int luaHandleEquals(lua_State* L) {
    AbstractReferenceCounted* left = luaToCountedObject(L, 1);
    lua_pushboolean(L, left && left == luaToCountedObject(L, 2));
    return 1;
}

// Makes the table its own __index and gives it the handle finaliser, the shared equality function,
// referenceCount and a true __nonClonable, so clone shares handles.
void fillHandleMetatable(lua_State* L, int index) {
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    lua_pushvalue(L, index);
    lua_setfield(L, index, "__index");
    lua_pushcfunction(L, &luaHandleFinalise);
    lua_setfield(L, index, "__gc");
    lua_pushboolean(L, 1);
    lua_setfield(L, index, "__nonClonable");
    // One shared closure: Lua 5.1 only compares two userdata whose __eq
    // metamethods are the same value, so handles of a base and a derived
    // class of one object still compare equal.
    lua_getfield(L, LUA_REGISTRYINDEX, "qv.handleEquals");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        lua_pushcfunction(L, &luaHandleEquals);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, "qv.handleEquals");
    }
    lua_setfield(L, index, "__eq");
    lua_pushcfunction(L, &luaHandleReferenceCount);
    lua_setfield(L, index, "referenceCount");
}

// Creates or reuses the registry metatable classTypeName, self-indexed and tagged with __typename,
// and leaves it on the stack. A handle type with a finaliser adds a handle metatable that falls
// back to the class table; a base type other than "void" becomes the class table's metatable.
void createLuaClassMetatables(lua_State* L, const char* classTypeName, lua_CFunction classFinaliser,
                              const char* handleTypeName, const char* baseTypeName,
                              lua_CFunction handleFinaliser, lua_CFunction referenceCountFunction) {
    luaL_newmetatable(L, classTypeName);
    const int classTable = lua_gettop(L);
    lua_pushvalue(L, classTable);
    lua_setfield(L, classTable, "__index");
    lua_pushstring(L, classTypeName);
    lua_setfield(L, classTable, "__typename");
    if (classFinaliser) {
        lua_pushcfunction(L, classFinaliser);
        lua_setfield(L, classTable, "__gc");
    }
    if (handleTypeName && handleFinaliser) {
        luaL_newmetatable(L, handleTypeName);
        const int handleTable = lua_gettop(L);
        fillHandleMetatable(L, handleTable);
        lua_pushcfunction(L, handleFinaliser);
        lua_setfield(L, handleTable, "__gc");
        if (referenceCountFunction) {
            lua_pushcfunction(L, referenceCountFunction);
            lua_setfield(L, handleTable, "referenceCount");
        }
        lua_pushvalue(L, classTable);
        // Fields missing from the handle table are looked up in the class table through its
        // __index.
        lua_setmetatable(L, handleTable);
        lua_pop(L, 1);
    }
    if (baseTypeName && std::strcmp(baseTypeName, "void") != 0) {
        luaL_newmetatable(L, baseTypeName);
        lua_setmetatable(L, classTable);
    }
}

LuaClassRegistrar::LuaClassRegistrar(lua_State* L, const char* typeName, const char* shortName,
                                     const char* baseTypeName, lua_CFunction classFinaliser)
    : LuaClassRegistrar(L, typeName, shortName, baseTypeName, classFinaliser, nullptr) {}

// The class table left on top by createLuaClassMetatables stays on the stack for the registrar's
// life; mTableIndex records its slot.
LuaClassRegistrar::LuaClassRegistrar(lua_State* L, const char* typeName, const char* shortName,
                                     const char* baseTypeName, lua_CFunction classFinaliser,
                                     const char* handleTypeName)
    : mState(L), mShortName(shortName ? shortName : "") {
    createLuaClassMetatables(L, typeName, classFinaliser, handleTypeName, baseTypeName,
                             handleTypeName ? &luaHandleFinalise : nullptr,
                             handleTypeName ? &luaHandleReferenceCount : nullptr);
    mTableIndex = lua_gettop(L);
}

LuaClassRegistrar::LuaClassRegistrar(LuaClassRegistrar&& other) noexcept
    : mState(other.mState), mShortName(std::move(other.mShortName)), mTableIndex(other.mTableIndex),
      mPublished(other.mPublished) {
    // With no state, the moved-from registrar's destructor leaves the stack alone.
    other.mState = nullptr;
}

LuaClassRegistrar::~LuaClassRegistrar() {
    // Truncates the stack to just below the class table, dropping it and anything pushed after it.
    if (mState && lua_gettop(mState) >= mTableIndex) lua_settop(mState, mTableIndex - 1);
}

LuaClassRegistrar& LuaClassRegistrar::rawMethod(const char* name, lua_CFunction function) {
    lua_pushcfunction(mState, function);
    lua_setfield(mState, mTableIndex, name);
    logBinding();
    return *this;
}

LuaClassRegistrar& LuaClassRegistrar::field(const char* name) {
    lua_setfield(mState, mTableIndex, name);
    return *this;
}

void LuaClassRegistrar::publish() {
    if (mShortName.empty()) return;
    lua_pushvalue(mState, mTableIndex);
    setEngineGlobal(mState, mShortName.c_str());
    mPublished = true;
}

// Boxes pointer as a value tagged typeName and gives it the registry metatable of that name when
// one exists; a null pointer pushes nil.
void luaPushPointer(lua_State* L, void* pointer, const char* typeName) {
    if (!pointer) {
        lua_pushnil(L);
        return;
    }
    luaNewTaggedValue<void*>(L, typeName, pointer);
    lua_getfield(L, LUA_REGISTRYINDEX, typeName);
    if (lua_istable(L, -1)) {
        lua_setmetatable(L, -2);
    } else {
        lua_pop(L, 1);
    }
}

void* luaToPointer(lua_State* L, int index, const char* typeName) {
    void** box = luaToTaggedValue<void*>(L, index, typeName);
    return box ? *box : nullptr;
}

}  // namespace qv::core
