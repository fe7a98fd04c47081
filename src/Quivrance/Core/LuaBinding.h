#pragma once
#include <exception>
#include <stdexcept>
#include <string>

#include <OGRE/Overlay/OgreUTFString.h>

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaTypeName.h"

// The conventions every engine class follows to show itself to scripts: one
// metatable per class in the registry under its type name (it is both the
// class's method table, published as a global, and the metatable of its
// values), a second one for handles of counted classes, and the small
// helpers that move text and values between the engine and Lua.
namespace qv::core {

// ---- exceptions crossing into Lua -------------------------------------------

// The exception a guarded binding caught last on this thread (null when it
// was taken or none was caught). A protected call site that must let a
// particular exception leave the Lua call (OGRE's I/O exception "Disc
// Ejection") takes it after the call failed and rethrows it.
std::exception_ptr takeLastBindingException();
void clearLastBindingException();
void storeLastBindingException(std::exception_ptr exception);

// The text a script sees for an exception: its what(), or for OGRE's own
// exceptions their description alone (their what() ends with OGRE's source
// file and line, which say nothing to a game's author).
std::string exceptionTextForLua(const std::exception& e);

// Runs F, turning a C++ exception into a Lua error that carries its text,
// after the place of the script line that called F (as luaL_error does).
// Lua's own errors (the C++ build throws them as internal pointers) pass
// through untouched. Every native function handed to Lua is wrapped so that
// no C++ exception crosses a Lua frame unconverted.
template <lua_CFunction F>
int luaGuarded(lua_State* L) {
    std::string message;
    try {
        return F(L);
    } catch (const std::exception& e) {
        storeLastBindingException(std::current_exception());
        message = exceptionTextForLua(e);
    }
    luaL_where(L, 1);
    lua_pushlstring(L, message.data(), message.size());
    lua_concat(L, 2);
    return lua_error(L);
}

// ---- text and values --------------------------------------------------------

// Strings and numbers (converted to text in place); "" for any other type.
std::string luaToString(lua_State* L, int index);
inline std::string luaGetString(lua_State* L, int index) { return luaToString(L, index); }
void luaPushString(lua_State* L, const std::string& text);
// Lua strings are UTF-8.
Ogre::UTFString luaToUTFString(lua_State* L, int index);
void luaPushUTFString(lua_State* L, const Ogre::UTFString& text);
// Pushes tostring(value at index), or the error message when tostring fails.
void luaCallToString(lua_State* L, int index);
// Every stack value from index 1 as text, each followed by one blank.
std::string luaStackToString(lua_State* L);
// Loads text under chunkName and calls it (no arguments, every result kept).
// True when loading or running failed; the error message is then on top.
bool runChunk(const std::string& chunkName, const std::string& text, lua_State* L);
// The text, or "" for null; wasSet (when given) tells whether text was set.
std::string stringOrEmpty(const char* text, bool* wasSet = nullptr);
// Deep copy of the value on top of the stack; pushes the copy (see clone rules
// in LuaBinding.cpp). Cyclic tables must not be cloned.
void clone(lua_State* L);

// ---- the globals, as scripts may have changed them --------------------------
// The globals of L are layers of tables chained by their metatables' __index
// (LuaManager::pushGlobals). A script may give any layer, or the base, a
// metatable of its own: a "strict globals" helper that refuses undeclared
// names, or one that fails on every name. Engine code that reads or writes
// a global outside a protected call once a script has run goes through
// these, so that nothing a script did to its globals ends the process in
// Lua's panic.

// Pushes the global `name` as engine code running in L sees it (what
// lua_getfield on LUA_GLOBALSINDEX gives), read in a protected call. On
// failure nothing is pushed, and failure holds Lua's message and where the
// globals' __index function that failed is defined.
bool pushScriptGlobal(lua_State* L, const char* name, std::string& failure);
// The same, for a global the engine cannot do without: a failure throws
// std::runtime_error ("the global NAME cannot be read: ...").
void pushRequiredScriptGlobal(lua_State* L, const char* name);
// The same, for a global the engine only looks for: a failure pushes nil.
void pushOptionalScriptGlobal(lua_State* L, const char* name);
// Pushes table[name] of the value at index, read in a protected call; nil
// when it is not a table or the read fails.
void pushScriptField(lua_State* L, int index, const char* name);
// Pops the value on top of L and stores it as the global `name`, as
// lua_setfield on LUA_GLOBALSINDEX does, in a protected call; where a
// __newindex the script gave the globals refuses the name, raw in the
// topmost layer: the engine's names (its classes and functions, the version
// globals, __CONFIG_DIR_PATH, its tables after a reset) are defined whatever
// a "strict globals" helper says of them.
void setEngineGlobal(lua_State* L, const char* name);

// ---- class metatables -------------------------------------------------------

// Reads "log_bindings" once per process; has no other effect.
void logBinding();
// The "__eq" of handles: both userdata and holding the same object.
int luaHandleEquals(lua_State* L);
// The "referenceCount" and "__gc" of handles (every handle class shares them).
int luaHandleReferenceCount(lua_State* L);
int luaHandleFinalise(lua_State* L);
// Fills a handle metatable (on top of the stack) with __index, __gc,
// __nonClonable, __eq and referenceCount; used by registrars and by
// luaPushHandle, so a handle of a class never registered is still released.
void fillHandleMetatable(lua_State* L, int index);

// Creates or fetches the class metatable M (with __index, __typename and,
// when classFinaliser is given, __gc); when handleTypeName and
// handleFinaliser are both given, the handle metatable H with M as its
// metatable; then links M to the base's metatable unless baseTypeName is
// "void" or null. Leaves M on top of the stack.
void createLuaClassMetatables(lua_State* L, const char* classTypeName, lua_CFunction classFinaliser,
                              const char* handleTypeName, const char* baseTypeName,
                              lua_CFunction handleFinaliser, lua_CFunction referenceCountFunction);

// Builds one class table: construct (steps 1 to 3), add methods, publish.
//
//   LuaClassRegistrar r(L, luaTypeName<GameManager>(), "GameManager");
//   r.method<&luaExit>("exit");
//   r.publish();      // the global "GameManager" in the current layer
//
// Methods added with method<F>() are wrapped by luaGuarded. publish() must be
// called; the destructor only removes the class table from the stack.
class LuaClassRegistrar {
public:
    // A plain class (no handles). classFinaliser becomes M.__gc when given.
    LuaClassRegistrar(lua_State* L, const char* typeName, const char* shortName,
                      const char* baseTypeName = "void", lua_CFunction classFinaliser = nullptr);

    // A reference-counted class T: also creates the metatable of Handle<T>.
    template <class T>
    static LuaClassRegistrar forHandleClass(lua_State* L, const char* shortName,
                                            const char* baseTypeName = "void") {
        return LuaClassRegistrar(L, luaTypeName<T>(), shortName, baseTypeName, nullptr,
                                 luaTypeName<Handle<T>>());
    }

    LuaClassRegistrar(LuaClassRegistrar&& other) noexcept;
    LuaClassRegistrar(const LuaClassRegistrar&) = delete;
    LuaClassRegistrar& operator=(const LuaClassRegistrar&) = delete;
    // Removes the class table (and anything left above it) from the stack.
    ~LuaClassRegistrar();

    template <lua_CFunction F>
    LuaClassRegistrar& method(const char* name) {
        return rawMethod(name, &luaGuarded<F>);
    }
    // A function that already guards itself (or cannot throw).
    LuaClassRegistrar& rawMethod(const char* name, lua_CFunction function);
    // Any other field of the class table (the value on top of the stack is popped).
    LuaClassRegistrar& field(const char* name);

    // Stores the class table as the global shortName of the current layer.
    void publish();
    // Absolute stack index of the class table while the registrar lives.
    int tableIndex() const { return mTableIndex; }

private:
    LuaClassRegistrar(lua_State* L, const char* typeName, const char* shortName,
                      const char* baseTypeName, lua_CFunction classFinaliser,
                      const char* handleTypeName);

    lua_State* mState;
    std::string mShortName;
    int mTableIndex;
    bool mPublished = false;
};

// ---- plain (uncounted) objects ----------------------------------------------

// Pushes pointer as a one-pointer userdata whose metatable is the registry
// entry of typeName (none when the class is not registered); nil for null.
void luaPushPointer(lua_State* L, void* pointer, const char* typeName);
// The pointer stored by luaPushPointer under the same type name; null for
// any other value (whatever metatable it carries).
void* luaToPointer(lua_State* L, int index, const char* typeName);

}  // namespace qv::core
