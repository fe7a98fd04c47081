// The bounded pattern functions: Lua 5.1's results for ordinary patterns,
// a message instead of hours of backtracking or a blown native stack.
#include <gtest/gtest.h>

#include <chrono>

#include "LuaTestSupport.h"
#include "Quivrance/Core/LuaPatterns.h"

namespace {

using LuaPatternsTest = LuaManagerFixture;

// The same expression in a bare Lua state, with Lua's own functions.
std::string inPlainLua(const std::string& expression) {
    // The reference state has only the standard libraries, so its string functions are Lua's own
    // and nothing set up by the manager reaches it.
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    std::string result;
    // On a load or run failure the top of the stack holds the message, so the result is "error: "
    // followed by that message and error texts compare like values.
    if (luaL_loadstring(plain, ("return " + expression).c_str()) != 0 || lua_pcall(plain, 0, 1, 0) != 0)
        result = "error: ";
    // Spelling nil out as eval does makes a nil result compare equal between the two states.
    result += lua_isnil(plain, -1) ? "nil" : qv::core::luaToString(plain, -1);
    // Each expression gets its own state, so no global set by one call is seen by the next.
    lua_close(plain);
    return result;
}

TEST_F(LuaPatternsTest, OrdinaryPatternsGiveLuasResults) {
    // Each row gathers every result of the call into one text.
    const char* const calls[] = {
        "string.find('hello world', 'o w')",
        "string.find('hello world', 'l+')",
        "string.find('hello world', 'o', 6)",
        "string.find('hello world', 'o', -3)",
        "string.find('a.b', '.', 1, true)",
        "string.find('abc', '', 10)",
        "string.find('key = value', '^(%w+)%s*=%s*(%w+)$')",
        "string.find('  x', '^%s*()')",
        "string.match('THE (quick) fox', '%((%a+)%)')",
        "string.match('f(a(b)c)d', '%b()')",
        "string.match('THE quick', '%f[%a]%a+', 4)",
        "string.match('aaab', 'a-b')",
        "string.match('abab', '(ab)%1')",
        "string.match('x = 12.5e3', '[%d%.e]+')",
        "string.match('[]]', '[]]+')",
        "string.match('a-z', '[a%-z]+')",
        "string.match('hello', '(h)(e)(l)(l)(o)')",
        "string.match('end$', 'd$')",
        "string.match('a$b', '$b')",
        "string.match('hello', '()ll()')",
        "string.match('12ab', '^%d?%d?%a*$')",
        "string.gsub('hello world', 'o', '0')",
        "string.gsub('hello world', '(%w+)', '<%1>')",
        "string.gsub('hello', '', '-')",
        "string.gsub('abc', '%w', '%0%0', 2)",
        "string.gsub('$name is $age', '%$(%w+)', {name = 'Ann', age = 7})",
        "string.gsub('a b c', '%a', function(c) if c ~= 'b' then return c:upper() end end)",
        "string.gsub('abc', '^a', 'x')",
        "string.gsub('x', 'x', '%')",
    };
    for (const char* call : calls) {
        const std::string gathered = "table.concat({tostring(select(1, " + std::string(call) + "))," +
                                     " select(2, " + call + ")}, '|')";
        // Every returned value, nils included, is turned into text and joined by '|', since
        // select('#') counts them all; string.find('hello world', 'o w') gives "5|7".
        const std::string all = "(function(...) local t = {} for i = 1, select('#', ...) do "
                                "t[i] = tostring((select(i, ...))) end return table.concat(t, '|') end)(" +
                                std::string(call) + ")";
        // Both states run the same text, so any difference in count, position, capture or type of
        // a result shows up in the joined string.
        EXPECT_EQ(eval(all), inPlainLua(all)) << call;
    }
    // Captures from gmatch and the empty matches '%a*' yields around and after the words must come
    // out the same, in the same order.
    const std::string words = "(function() local t = {} for k, v in string.gmatch('a=1, b=2, c=3', '(%w+)=(%w+)') "
                              "do t[#t + 1] = k .. v end for w in ('one two'):gmatch('%a*') do t[#t + 1] = '[' .. w "
                              ".. ']' end return table.concat(t, ' ') end)()";
    EXPECT_EQ(eval(words), inPlainLua(words));
    // These cover a pattern ending in '%', an unclosed '[' and '(', an unmatched ')', a
    // back-reference to no capture, a replacement naming a missing capture, '%f' without a set,
    // and a replacement of the wrong type.
    const char* const errors[] = {"string.find('a', '%')", "string.find('a', '[a')", "string.find('a', '(a')",
                                  "string.find('a', 'a)')", "string.find('a', '%1')", "string.gsub('a', 'a', '%2')",
                                  "string.find('a', '%f')", "string.gsub('a', 'a', true)"};
    for (const char* call : errors) {
        // The texts compare after the chunk's name.
        const std::string protectedCall = "select(2, pcall(function() return " + std::string(call) + " end))";
        const std::string ours = eval(protectedCall);
        const std::string lua = inPlainLua(protectedCall);
        // The chunk names differ between the manager's "eval" chunk and the reference state's
        // source text, so both messages are cut at their first "]:1: " and compared from its colon
        // on.
        EXPECT_EQ(ours.substr(ours.find("]:1: ") + 1), lua.substr(lua.find("]:1: ") + 1)) << call;
    }
    // Positions and counts no integer holds are held to the nearest end (Lua's
    // own conversion of them is undefined): a start past the end finds
    // nothing, a count past any string replaces everything.
    const std::pair<const char*, const char*> held[] = {
        {"string.find('abc', 'b', 1e300)", "nil"},
        {"string.find('abc', 'b', -1e300)", "2|2"},
        {"string.find('abc', 'b', 0/0)", "2|2"},
        {"string.gsub('aaa', 'a', 'b', 1e300)", "bbb|3"},
        {"string.gsub('aaa', 'a', 'b', -1e300)", "aaa|0"},
    };
    // These are checked against fixed texts, not the reference state, since there the result is
    // not defined.
    for (const auto& [call, expected] : held) {
        // math.max(1, ...) keeps at least one slot, so a call that returns no values still reads
        // as "nil".
        const std::string all = "(function(...) local t = {} for i = 1, math.max(1, select('#', ...)) do "
                                "t[i] = tostring((select(i, ...))) end return table.concat(t, '|') end)(" +
                                std::string(call) + ")";
        EXPECT_EQ(eval(all), expected) << call;
    }
}

TEST_F(LuaPatternsTest, RunawayPatternsFailWithAMessage) {
    struct Case {
        const char* call;
        const char* message;
    } cases[] = {
        {"string.find(string.rep('a', 30000), string.rep('a*', 30) .. 'b')", "too much backtracking"},
        {"string.match(string.rep('a', 30000), string.rep('a-', 30) .. 'b')", "too much backtracking"},
        {"string.gsub(string.rep('(', 200000), '%b()', '')", "too much backtracking"},
        {"(string.gmatch(string.rep('a', 30000), string.rep('a*', 30) .. 'b'))()", "too much backtracking"},
        {"string.find(string.rep('a', 300), string.rep('a?', 300))", "nested more than 200"},
    };
    // The pattern never matches, so without a bound the search would try every way of splitting
    // the subject among the repeated items.
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const std::string error = eval("select(2, pcall(function() return " + std::string(c.call) + " end))");
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_NE(error.find(c.message), std::string::npos) << c.call << ": " << error;
        // The time bound shows the search was stopped early rather than merely finishing; the
        // message alone would not show that.
        EXPECT_LT(seconds, 20.0) << c.call;
    }
    // A long subject with a simple pattern stays within its allowance.
    EXPECT_EQ(eval("select(2, string.gsub(string.rep('a b ', 4000000), '%s+', ' '))"), "8000000");
}

}  // namespace
