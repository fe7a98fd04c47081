#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "LuaTestSupport.h"
#include "Quivrance/Core/LuaMethod.h"

using namespace qv::core;

namespace {

// A plain class bound through rows of its member functions. Scripts reach the
// one instance as a light userdata; the LuaArg below is how a library teaches
// the adapter to find its objects.
class Counter {
public:
    void add(double amount, bool twice) { total_ += twice ? 2 * amount : amount; }
    double total() const { return total_; }
    std::string describe(const std::string& prefix, int digits) const {
        return prefix + std::to_string(digits) + ":" + std::to_string(int(total_));
    }
    void set(double value) { total_ = value; }
    void set(double a, double b) { total_ = a * b; }
    bool isPositive() const { return total_ > 0; }
    void fail(const std::string& why) { throw std::runtime_error(why); }

private:
    double total_ = 0;
};

}  // namespace

namespace qv::core {
template <>
struct LuaArg<Counter*> {
    static Counter* get(lua_State* L, int index) {
        if (!lua_islightuserdata(L, index)) luaL_typerror(L, index, "Counter");
        return static_cast<Counter*>(lua_touserdata(L, index));
    }
};
}  // namespace qv::core

namespace {

class LuaMethodTest : public LuaManagerFixture {
protected:
    void SetUp() override {
        LuaManagerFixture::SetUp();
        lua_newtable(L);
        for (const LuaRow& row : rows) {
            lua_pushcfunction(L, row.function);
            lua_setfield(L, -2, row.name);
        }
        lua_setglobal(L, "Counter");
        lua_pushlightuserdata(L, &counter);
        lua_setglobal(L, "c");
    }

    Counter counter;
    const LuaRow rows[6] = {
        {"add", luaMethod<&Counter::add>},
        {"total", luaMethod<&Counter::total>},
        {"describe", luaMethod<&Counter::describe>},
        {"set1", luaMethod<overload<void(double)>(&Counter::set)>},
        {"set2", luaMethod<overload<void(double, double)>(&Counter::set)>},
        {"fail", luaMethod<&Counter::fail>},
    };
};

TEST_F(LuaMethodTest, ArgumentsArriveInOrderAndResultsComeBack) {
    run("Counter.add(c, 1.5, false) Counter.add(c, 2, true)");
    EXPECT_DOUBLE_EQ(counter.total(), 5.5);
    EXPECT_EQ(eval("Counter.total(c)"), "5.5");
    EXPECT_EQ(eval("Counter.describe(c, 'n', 7)"), "n7:5");
    // A void member returns nothing to the script.
    EXPECT_EQ(eval("select('#', Counter.add(c, 0, false))"), "0");
}

TEST_F(LuaMethodTest, OverloadsArePickedBySignature) {
    run("Counter.set1(c, 4)");
    EXPECT_DOUBLE_EQ(counter.total(), 4);
    run("Counter.set2(c, 4, 2.5)");
    EXPECT_DOUBLE_EQ(counter.total(), 10);
}

TEST_F(LuaMethodTest, LooseArgumentsReadAsLuaReadsThem) {
    struct Case {
        const char* call;
        double total;
    };
    const Case cases[] = {
        {"Counter.add(c, 'x', false)", 0},    // not a number: 0
        {"Counter.add(c, '3', nil)", 3},      // numeric text is a number; nil is false
        {"Counter.add(c, 1, 0)", 2},          // 0 is true in Lua
        {"Counter.add(c, 1)", 1},             // a missing argument is nil
    };
    for (const Case& item : cases) {
        counter.set(0);
        run(item.call);
        EXPECT_DOUBLE_EQ(counter.total(), item.total) << item.call;
    }
}

TEST_F(LuaMethodTest, IntegersAreTruncatedAndHeldToTheirRange) {
    const std::pair<const char*, const char*> cases[] = {
        {"7.9", "n7:0"},
        {"-7.9", "n-7:0"},
        {"1e300", "n2147483647:0"},
        {"-1e300", "n-2147483648:0"},
        {"0/0", "n0:0"},
        {"'12'", "n12:0"},
    };
    for (const auto& [argument, expected] : cases)
        EXPECT_EQ(eval(std::string("Counter.describe(c, 'n', ") + argument + ")"), expected) << argument;
}

TEST_F(LuaMethodTest, FailuresBecomeLuaErrors) {
    EXPECT_EQ(eval("pcall(Counter.total, 'not a counter')"), "false");
    const std::string wrongObject = eval("select(2, pcall(Counter.total, {}))");
    EXPECT_NE(wrongObject.find("Counter expected"), std::string::npos) << wrongObject;
    // A C++ exception reaches the script as an error with its text, and the
    // state stays usable.
    const std::string thrown = eval("select(2, pcall(Counter.fail, c, 'engine refused'))");
    EXPECT_NE(thrown.find("engine refused"), std::string::npos) << thrown;
    EXPECT_EQ(eval("Counter.total(c)"), "0");
    // Numbers must be finite; the object keeps its value.
    for (const char* number : {"0/0", "1/0", "-1/0"}) {
        const std::string refused = eval(std::string("select(2, pcall(Counter.set1, c, ") + number + "))");
        EXPECT_NE(refused.find("finite number expected"), std::string::npos) << number << ": " << refused;
    }
    EXPECT_EQ(eval("Counter.total(c)"), "0");
}

}  // namespace
