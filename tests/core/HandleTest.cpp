/*
 * These tests cover Handle, an intrusive reference-counting pointer over ReferenceCounted objects,
 * and how it is carried into Lua. Copies add to the object's own count, moves transfer a
 * reference, and the last release deletes the object. Each luaPushHandle makes a new userdata that
 * holds a reference of its own until its finaliser runs; equality compares the objects behind the
 * userdata. luaToHandle and luaCheckHandle accept only userdata that really holds a handle of the
 * asked class, even when another userdata has been given a handle's metatable. Counted::destroyed
 * records deletions and is reset before each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "LuaTestSupport.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/ReferenceCounted.h"

using namespace qv::core;

namespace {

// Counted counts its destructor runs in the static destroyed, so tests can tell exactly when the
// last reference deletes it.
struct Counted : ReferenceCounted<Counted> {
    static int destroyed;
    ~Counted() override { ++destroyed; }
};
int Counted::destroyed = 0;

// Other is a counted class unrelated to Counted; it is used to check that a handle of the wrong
// class is refused.
struct Other : ReferenceCounted<Other> {};

// A counted class whose counted base is not its first base: handles must
// still find the right object.
struct Padding {
    // The virtual destructor and the three doubles put a vtable pointer and 24 bytes ahead of the
    // counted base, so a pointer to that base is not the Offset object's address.
    virtual ~Padding() = default;
    double padding[3] = {};
};
struct Offset : Padding, ReferenceCounted<Offset> {
    int value = 42;
};

}  // namespace

// These macros give each test class the type name the Lua handle functions work with; they stand
// outside the anonymous namespace.
QV_LUA_TYPENAME(Counted, "class qv::test::Counted")
QV_LUA_TYPENAME(Other, "class qv::test::Other")
QV_LUA_TYPENAME(Offset, "class qv::test::Offset")

namespace {

class HandleTest : public ::testing::Test {
protected:
    void SetUp() override { Counted::destroyed = 0; }
};

TEST_F(HandleTest, CopiesCountAndTheLastReleaseDeletes) {
    // A new object starts at a count of 0; the Handle constructor adds the first reference.
    Counted* object = new Counted;
    EXPECT_EQ(object->referenceCount(), 0u);
    Handle<Counted> first(object);
    {
        Handle<Counted> copy = first;
        // A move takes over copy's reference without adding one, so the count stays 2 and copy is
        // left empty.
        Handle<Counted> moved = std::move(copy);
        EXPECT_EQ(first->referenceCount(), 2u);
        EXPECT_FALSE(copy);
    }
    // moved's destructor at the end of the block dropped its reference.
    EXPECT_EQ(first->referenceCount(), 1u);
    Handle<Counted> assigned;
    assigned = first;
    // Assigning a handle to itself must keep the count at 2, not release the only reference and
    // free the object.
    assigned = assigned;
    EXPECT_EQ(first->referenceCount(), 2u);
    first.release();
    EXPECT_EQ(Counted::destroyed, 0);
    assigned.release();
    EXPECT_EQ(Counted::destroyed, 1);
}

TEST_F(HandleTest, ReleasingANullHandleDoesNothing) {
    Handle<Counted> empty;
    empty.release();
    empty.release();
    EXPECT_FALSE(empty);
    EXPECT_EQ(Counted::destroyed, 0);
}

TEST_F(HandleTest, MoreThan65535ReferencesDoNotWrap) {
    Handle<Counted> first(new Counted);
    // 70000 copies plus first make 70001 references, past 65535, so the count must be wider than
    // 16 bits.
    std::vector<Handle<Counted>> many(70000, first);
    EXPECT_EQ(first->referenceCount(), 70001u);
    many.clear();
    EXPECT_EQ(Counted::destroyed, 0);
    EXPECT_EQ(first->referenceCount(), 1u);
    first.release();
    EXPECT_EQ(Counted::destroyed, 1);
}

using LuaHandleTest = LuaManagerFixture;

TEST_F(LuaHandleTest, PushedObjectLivesUntilItsUserdataIsCollected) {
    Counted::destroyed = 0;
    Handle<Counted> handle(new Counted);
    // The pushed userdata holds its own reference, which keeps the object alive through a full
    // collection after the C++ handle is released; it is deleted only once h is nil and collected.
    luaPushHandle(handle, L);
    lua_setglobal(L, "h");
    EXPECT_EQ(handle->referenceCount(), 2u);
    handle.release();
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(Counted::destroyed, 0);
    run("h = nil");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(Counted::destroyed, 1);
}

TEST_F(LuaHandleTest, TwoUserdataOfOneObjectAreEqualAndEachCounts) {
    Handle<Counted> handle(new Counted);
    luaPushHandle(handle, L);
    lua_setglobal(L, "a");
    luaPushHandle(handle, L);
    lua_setglobal(L, "b");
    Handle<Counted> another(new Counted);
    luaPushHandle(another, L);
    lua_setglobal(L, "c");
    EXPECT_EQ(eval("a == b"), "true");
    // Each push makes a distinct userdata, so rawequal is false while == compares the objects
    // behind them.
    EXPECT_EQ(eval("rawequal(a, b)"), "false");
    EXPECT_EQ(eval("a == c"), "false");
    // The same object pushed as a handle of another class still compares equal.
    luaPushCountedObject(L, handle.get(), "class qv::core::Handle<class qv::test::Elsewhere>");
    lua_setglobal(L, "d");
    EXPECT_EQ(eval("a == d and getmetatable(a) ~= getmetatable(d)"), "true");
    // 4 references: handle, and the userdata in a, b and d.
    EXPECT_EQ(handle->referenceCount(), 4u);
    EXPECT_EQ(eval("a:referenceCount()"), "4");
    handle.release();
    EXPECT_EQ(eval("b:referenceCount()"), "3");
}

TEST_F(LuaHandleTest, NullHandlePushesNil) {
    luaPushHandle(Handle<Counted>(), L);
    EXPECT_TRUE(lua_isnil(L, -1));
}

TEST_F(LuaHandleTest, ToHandleRecognisesOnlyHandlesOfTheRightClass) {
    Handle<Counted> counted(new Counted);
    luaPushHandle(counted, L);  // 1
    Handle<Offset> offset(new Offset);
    luaPushHandle(offset, L);  // 2
    lua_newuserdata(L, sizeof(void*));  // 3: a userdata that is no handle
    lua_pushinteger(L, 5);  // 4
    // Index 1 is Counted, 2 is Offset, 3 is a userdata that holds no handle, and 4 is an integer.
    // Only a matching class gives a non-empty handle, and Offset's value 42 reads back correctly
    // despite its base offset.
    EXPECT_EQ(luaToHandle<Counted>(L, 1).get(), counted.get());
    EXPECT_EQ(luaToHandle<Offset>(L, 2)->value, 42);
    EXPECT_FALSE(luaToHandle<Other>(L, 1));
    EXPECT_FALSE(luaToHandle<Counted>(L, 3));
    EXPECT_FALSE(luaToHandle<Counted>(L, 4));
    // The handles luaToHandle returned were temporaries and are already released, leaving counted
    // itself and userdata 1.
    EXPECT_EQ(counted->referenceCount(), 2u);

    // luaCheckHandle raises a Lua error on a mismatch, which pcall turns into a nonzero status
    // with the message on the stack.
    lua_pushcfunction(L, [](lua_State* state) -> int {
        luaCheckHandle<Other>(state, 1);
        return 0;
    });
    lua_pushvalue(L, 1);
    ASSERT_NE(lua_pcall(L, 1, 0, 0), 0);
    // The class as scripts know it, not its C++ name.
    EXPECT_NE(luaToString(L, -1).find("(Other expected, got userdata)"), std::string::npos) << luaToString(L, -1);
}

TEST_F(LuaHandleTest, FinaliserRunsOnceEvenIfCalledTwice) {
    Counted::destroyed = 0;
    Handle<Counted> handle(new Counted);
    luaPushHandle(handle, L);
    lua_setglobal(L, "h");
    handle.release();
    // Calling __gc twice must release the reference only once; afterwards the finalised userdata
    // reports a count of 0.
    run("local gc = getmetatable(h).__gc; gc(h); gc(h)");
    EXPECT_EQ(Counted::destroyed, 1);
    EXPECT_EQ(eval("h:referenceCount()"), "0");
}

// A script with the debug library could once give any userdata (a file of the
// io library, another class's value) a handle's metatable; the handle check
// then read the wrong payload as an object. Forged ones are built here with
// the C API, as the debug library would.
TEST_F(LuaHandleTest, ForgedHandlesAreRefusedWhateverTheirMetatable) {
    Counted::destroyed = 0;
    Handle<Counted> handle(new Counted);
    luaPushHandle(handle, L);
    lua_setglobal(L, "h");
    struct Forgery {
        const char* name;
        std::size_t size;
    } forgeries[] = {{"fileSized", sizeof(void*)}, {"handleSized", 2 * sizeof(void*)}, {"empty", 0}};
    for (const Forgery& forgery : forgeries) {
        // Each forgery is filled with 0x5A bytes, so any read of it as a handle would see none of
        // the real object's data.
        auto* bytes = static_cast<unsigned char*>(lua_newuserdata(L, forgery.size));
        for (std::size_t i = 0; i < forgery.size; ++i) bytes[i] = 0x5A;
        run("");
        // The stack holds the forgery, then h, then h's metatable; setmetatable at -3 gives that
        // metatable to the forgery, and the pop removes h.
        lua_getglobal(L, "h");
        lua_getmetatable(L, -1);
        lua_setmetatable(L, -3);
        lua_pop(L, 1);
        lua_setglobal(L, forgery.name);
    }
    lua_pushcfunction(L, [](lua_State* state) -> int {
        lua_pushinteger(state, static_cast<lua_Integer>(luaCheckHandle<Counted>(state, 1)->referenceCount()));
        return 1;
    });
    lua_setglobal(L, "check");
    // 3 references: handle, h's userdata, and the handle luaCheckHandle returns while check runs.
    EXPECT_EQ(eval("check(h)"), "3");  // the checked handle holds one more
    for (const Forgery& forgery : forgeries) {
        const std::string name = forgery.name;
        // Each forgery must be refused by the check, report 0, compare unequal to h, and leave h's
        // object alone when __gc is called on it.
        EXPECT_NE(eval("select(2, pcall(check, " + name + "))").find("(Counted expected, got userdata)"),
                  std::string::npos) << name;
        EXPECT_EQ(eval(name + ":referenceCount()"), "0") << name;
        EXPECT_EQ(eval(name + " == h"), "false") << name;
        run("getmetatable(h).__gc(" + name + ")");
    }
    // The count is back to 2 (handle and h), so no forgery changed it.
    EXPECT_EQ(handle->referenceCount(), 2u);
    run("fileSized, handleSized, empty = nil, nil, nil");
    lua_gc(L, LUA_GCCOLLECT, 0);
    // Collecting the forgeries runs their finalisers; the object survives because handle and h
    // still hold it.
    EXPECT_EQ(Counted::destroyed, 0);
}

}  // namespace
