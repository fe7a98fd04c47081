/*
 * Tests the Lua binding helpers on the fixture's state L. They cover stack and string conversion,
 * chunk running, LuaManager.clone, class registration through LuaClassRegistrar, the exception
 * guard, and pushing handles and plain pointers. The small native functions defined here serve as
 * methods and as failing bindings. The test types get names through QV_LUA_TYPENAME, so registry
 * keys and __typename values can be checked against known text.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <OGRE/OgreException.h>

#include "LuaTestSupport.h"
#include "Quivrance/Core/LuaHandle.h"

using namespace qv::core;

namespace {

// ReferenceCounted supplies referenceCount(), which the handle tests read; alive tracks
// constructions minus destructions.
struct Widget : ReferenceCounted<Widget> {
    static int alive;
    Widget() { ++alive; }
    ~Widget() override { --alive; }
};
int Widget::alive = 0;

// Both types are empty: only their registered names matter, and inheritance is set up by those
// names.
struct Base {};
struct Derived {};

}  // namespace

// These are the names luaTypeName returns, used below as registry keys and __typename values.
QV_LUA_TYPENAME(Widget, "class qv::test::Widget")
QV_LUA_TYPENAME(Base, "class qv::test::Base")
QV_LUA_TYPENAME(Derived, "class qv::test::Derived")

namespace {

using LuaBindingTest = LuaManagerFixture;

// Each method returns fixed text, so a test can tell which class's method a lookup reached.
int returnsBase(lua_State* L) {
    lua_pushstring(L, "base method");
    return 1;
}
int returnsDerived(lua_State* L) {
    lua_pushstring(L, "derived method");
    return 1;
}
int throwsRuntimeError(lua_State* L) { throw std::runtime_error("engine failure text"); }
// An Ogre::Exception's what() ends with OGRE's source location, which the guarded-error test
// expects to be dropped.
int throwsOgreError(lua_State* L) {
    OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "Cannot locate resource boxx.mesh", "meshLoader");
}
// Takes a handle, then fails in Lua: the handle must still be released.
int takesHandleThenFails(lua_State* L) {
    // held adds one count while the binding runs; luaL_error unwinds past it, and the test checks
    // that the count is given back.
    Handle<Widget> held = luaToHandle<Widget>(L, 1);
    // The count seen inside is 3: the test's handle, the global w, and held.
    lua_pushinteger(L, held->referenceCount());
    lua_setglobal(L, "countInside");
    return luaL_error(L, "script-level failure");
}

TEST_F(LuaBindingTest, StackToStringFormatsEveryType) {
    lua_pushinteger(L, 1);
    lua_pushstring(L, "a");
    lua_pushnil(L);
    lua_pushboolean(L, 1);
    lua_pushnumber(L, 1.5);
    lua_pushstring(L, "12");
    lua_pushcfunction(L, &returnsBase);
    // Each value is followed by a space; strings print as they are, so "12" looks like a number;
    // functions print as their type name.
    EXPECT_EQ(luaStackToString(L), "1 a nil true 1.5 12 LUA_TFUNCTION ");
    lua_settop(L, 0);
    // Light userdata prints as C pointer[hex]; a table's address varies, so only the prefix is
    // compared.
    lua_pushlightuserdata(L, reinterpret_cast<void*>(0xbeef));
    lua_newtable(L);
    lua_pushthread(L);
    const std::string text = luaStackToString(L);
    EXPECT_EQ(text.rfind("C pointer[beef] table: ", 0), 0u) << text;
    EXPECT_NE(text.find(" LUA_TTHREAD "), std::string::npos) << text;
    // Formatting leaves the stack untouched.
    EXPECT_EQ(lua_gettop(L), 3);
}

TEST_F(LuaBindingTest, ToStringGivesTextForStringsAndNumbersOnly) {
    lua_pushnumber(L, 3);
    lua_pushstring(L, "x");
    lua_newtable(L);
    lua_pushboolean(L, 1);
    EXPECT_EQ(luaToString(L, 1), "3");
    EXPECT_EQ(luaToString(L, 2), "x");
    // Tables and booleans give "" rather than Lua's own text for them.
    EXPECT_EQ(luaToString(L, 3), "");
    EXPECT_EQ(luaToString(L, 4), "");
    bool wasSet = true;
    // stringOrEmpty maps null to "" and reports through the flag whether a string was given.
    EXPECT_EQ(stringOrEmpty(nullptr, &wasSet), "");
    EXPECT_FALSE(wasSet);
    EXPECT_EQ(stringOrEmpty("t", &wasSet), "t");
    EXPECT_TRUE(wasSet);
}

TEST_F(LuaBindingTest, UtfStringsCrossAsUtf8) {
    lua_pushstring(L, "caf\xC3\xA9 \xE2\x82\xAC");
    const Ogre::UTFString text = luaToUTFString(L, -1);
    // Eight bytes decode to six code points: é takes two bytes and € takes three.
    ASSERT_EQ(text.size(), 6u);
    EXPECT_EQ(text[3], 0xE9);
    EXPECT_EQ(text[5], 0x20AC);
    luaPushUTFString(L, text);
    // Pushing back yields the same UTF-8 bytes, so the two strings are raw-equal.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
}

TEST_F(LuaBindingTest, RunChunkReportsErrorsUnderTheChunkName) {
    // runChunk returns true on failure and leaves the message, prefixed with the chunk name, on
    // the stack.
    EXPECT_TRUE(runChunk("mychunk", "x = = 1", L));
    EXPECT_EQ(luaToString(L, -1).rfind("[string \"mychunk\"]:1:", 0), 0u) << luaToString(L, -1);
    lua_settop(L, 0);
    EXPECT_TRUE(runChunk("rt", "error('bad')", L));
    EXPECT_NE(luaToString(L, -1).find("bad"), std::string::npos);
    lua_settop(L, 0);
    // On success every result stays on the stack; two here.
    EXPECT_FALSE(runChunk("ok", "return 1, 2", L));
    EXPECT_EQ(lua_gettop(L), 2);
}

TEST_F(LuaBindingTest, CloneCopiesTablesDeeplyAndKeepsNonClonables) {
    LuaManager::registerLuaClass();
    run("mt = { __index = { kind = 'm' } }"
        "src = setmetatable({ n = 1, inner = { s = 'x' }, fixed = { __nonClonable = true },"
        "  shared = setmetatable({}, { __nonClonable = true }), f = print }, mt)"
        "copy = LuaManager.clone(src)");
    EXPECT_EQ(eval("copy ~= src and copy.inner ~= src.inner and copy.inner.s"), "x");
    EXPECT_EQ(eval("getmetatable(copy) == mt and copy.kind"), "m");
    // A table marked __nonClonable in itself or in its metatable is kept by reference, and so is a
    // function.
    EXPECT_EQ(eval("copy.fixed == src.fixed and copy.shared == src.shared and copy.f == print"), "true");
    run("copy.inner.s = 'changed'");
    EXPECT_EQ(eval("src.inner.s"), "x");
    // A value that is not a table comes back as it is.
    EXPECT_EQ(eval("LuaManager.clone(5)"), "5");
}

TEST_F(LuaBindingTest, CloneOfUserdataFollowsItsMetatable) {
    LuaManager::registerLuaClass();
    lua_newuserdata(L, 8);
    lua_setglobal(L, "bare");
    lua_newuserdata(L, 8);
    run("");  // keep stack discipline simple
    lua_newtable(L);
    lua_pushcfunction(L, &returnsBase);
    lua_setfield(L, -2, "__clone");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "withClone");
    lua_newuserdata(L, 8);
    lua_newtable(L);
    run("");
    luaL_loadstring(L, "error('no copy')");
    lua_setfield(L, -2, "__clone");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "failingClone");
    // Userdata without __clone gives nil, a __clone result is returned, and a failing __clone
    // gives nil instead of raising.
    EXPECT_EQ(eval("LuaManager.clone(bare)"), "nil");
    EXPECT_EQ(eval("LuaManager.clone(withClone)"), "base method");
    EXPECT_EQ(eval("LuaManager.clone(failingClone)"), "nil");
}

TEST_F(LuaBindingTest, CloneOfACyclicTableFailsInsteadOfCrashing) {
    LuaManager::registerLuaClass();
    run("cyclic = {}; cyclic.self = cyclic");
    // The cycle makes clone raise a catchable error instead of recursing without end.
    EXPECT_EQ(eval("pcall(LuaManager.clone, cyclic)"), "false");
}

TEST_F(LuaBindingTest, DerivedRegisteredBeforeBaseFindsBaseMethodsLater) {
    // The base is named by its type name and need not be registered yet.
    LuaClassRegistrar derived(L, luaTypeName<Derived>(), "Derived", luaTypeName<Base>());
    derived.method<&returnsDerived>("own");
    derived.publish();
    EXPECT_EQ(eval("Derived.own()"), "derived method");
    EXPECT_EQ(eval("Derived.inherited"), "nil");
    {
        LuaClassRegistrar base(L, luaTypeName<Base>(), "Base");
        base.method<&returnsBase>("inherited");
        base.publish();
    }
    // Publishing Base later makes its methods reachable from Derived, which was registered first.
    EXPECT_EQ(eval("Derived.inherited()"), "base method");
    EXPECT_EQ(eval("Derived.__typename"), "class qv::test::Derived");
    EXPECT_EQ(eval("Derived.__index == Derived"), "true");
    // The class table stored in the registry under the type name is the same table as the global.
    lua_getfield(L, LUA_REGISTRYINDEX, "class qv::test::Base");
    lua_getglobal(L, "Base");
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);
}

TEST_F(LuaBindingTest, ClassesArePublishedInTheCurrentLayer) {
    // publish writes into the pushed layer, not into _G.
    manager->pushGlobals();
    {
        LuaClassRegistrar base(L, luaTypeName<Base>(), "Base");
        base.publish();
    }
    EXPECT_EQ(eval("rawget(getfenv(0), 'Base') ~= nil and rawget(_G, 'Base') == nil"), "true");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaBindingTest, GuardTurnsExceptionsIntoLuaErrorsAndKeepsTheException) {
    lua_register(L, "fails", &luaGuarded<&throwsRuntimeError>);
    clearLastBindingException();
    // luaGuarded catches the C++ exception, raises its what() as a Lua error, and keeps the
    // exception.
    EXPECT_EQ(eval("select(2, pcall(fails))"), "engine failure text");
    std::exception_ptr caught = takeLastBindingException();
    ASSERT_TRUE(caught);
    EXPECT_THROW(std::rethrow_exception(caught), std::runtime_error);
    // Taking the exception clears it, so a second take is empty.
    EXPECT_FALSE(takeLastBindingException());
}

// A script's author reads where the failing call stands in the script and
// what failed in the game's terms: OGRE's own source file and line (the end
// of its exceptions' what()) are left out.
TEST_F(LuaBindingTest, GuardedErrorsNameTheScriptLineAndLeaveOgresSourceOut) {
    lua_register(L, "fails", &luaGuarded<&throwsRuntimeError>);
    lua_register(L, "failsInOgre", &luaGuarded<&throwsOgreError>);
    const std::string script = "\nlocal ok, e = pcall(function() return fails() end)\n"
                               "local ok2, e2 = pcall(function()\n return failsInOgre() end)\nreturn e, e2";
    ASSERT_EQ(luaL_loadbuffer(L, script.data(), script.size(), "level.lua"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0) << lua_tostring(L, -1);
    EXPECT_EQ(std::string(lua_tostring(L, -2)), "[string \"level.lua\"]:2: engine failure text");
    EXPECT_EQ(std::string(lua_tostring(L, -1)), "[string \"level.lua\"]:4: Cannot locate resource boxx.mesh");
    lua_pop(L, 2);
    // Clears the stored exception so it does not reach later tests.
    takeLastBindingException();
}

TEST_F(LuaBindingTest, HandleMetatablesFollowTheConvention) {
    {
        // The handle metatable is stored under Handle<Widget>'s name and marked __nonClonable; its
        // own metatable is the Widget class table, through which methods are found.
        auto registrar = LuaClassRegistrar::forHandleClass<Widget>(L, "Widget");
        registrar.method<&returnsBase>("name");
        registrar.publish();
    }
    Handle<Widget> widget(new Widget);
    luaPushHandle(widget, L);
    lua_setglobal(L, "w");
    EXPECT_EQ(eval("w:name()"), "base method");
    EXPECT_EQ(eval("getmetatable(w).__nonClonable"), "true");
    EXPECT_EQ(eval("getmetatable(getmetatable(w)) == Widget"), "true");
    // The count is 2: the local handle plus the copy held by Lua.
    EXPECT_EQ(eval("w:referenceCount()"), "2");
    EXPECT_EQ(eval("getmetatable(w).__typename"), "class qv::test::Widget");
    lua_getfield(L, LUA_REGISTRYINDEX, "class qv::core::Handle<class qv::test::Widget>");
    EXPECT_TRUE(lua_istable(L, -1));
    lua_pop(L, 1);
}

TEST_F(LuaBindingTest, ALuaErrorInsideABindingReleasesItsHandles) {
    Handle<Widget> widget(new Widget);
    luaPushHandle(widget, L);
    lua_setglobal(L, "w");
    lua_register(L, "takeAndFail", &luaGuarded<&takesHandleThenFails>);
    EXPECT_NE(eval("select(2, pcall(takeAndFail, w))").find("script-level failure"), std::string::npos);
    EXPECT_EQ(eval("countInside"), "3");
    // After the error, held was released and the count is back to 2.
    EXPECT_EQ(widget->referenceCount(), 2u);
}

TEST_F(LuaBindingTest, PlainPointersUseTheRegisteredMetatableOrNone) {
    int object = 0;
    // A null pointer is pushed as nil.
    luaPushPointer(L, nullptr, "class qv::test::Base");
    EXPECT_TRUE(lua_isnil(L, -1));
    luaPushPointer(L, &object, "class qv::test::Unregistered");
    EXPECT_FALSE(lua_getmetatable(L, -1));
    // A pointer pushed with an unregistered name has no metatable; it reads back only under the
    // same name and gives null under any other.
    EXPECT_EQ(luaToPointer(L, -1, "class qv::test::Unregistered"), &object);
    EXPECT_EQ(luaToPointer(L, -1, "class qv::test::Base"), nullptr);
    { LuaClassRegistrar base(L, luaTypeName<Base>(), "Base"); base.publish(); }
    // Once Base is registered, a pushed pointer gets its class table as metatable.
    luaPushPointer(L, &object, "class qv::test::Base");
    ASSERT_TRUE(lua_getmetatable(L, -1));
    lua_getfield(L, -1, "__typename");
    EXPECT_STREQ(lua_tostring(L, -1), "class qv::test::Base");
}

}  // namespace
