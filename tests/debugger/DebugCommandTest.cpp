/*
 * Checks the debugger's command-line parser against a table of lines, each row giving the code,
 * number, text, condition and path the line should parse to, which the parameterized test compares
 * field by field. A separate test checks how a line is split into words. The rows show the rules:
 * command words are case-sensitive and must start the line, numbers are read by a text stream so
 * trailing junk ends the read, quotes let a file name hold blanks, and a missing required argument
 * gives code 0, though a bare exec still gives 14.
 */
#include <gtest/gtest.h>

#include "Quivrance/Core/DebugCommand.h"

using ldb::DebugCommand;
using ldb::parseDebugCommand;

namespace {

// A number of -1 and empty strings mark fields the line leaves unset; path holds the whole
// expression first and then its parts, so "print abc" gives {"abc", "abc"}.
struct ParseCase {
    const char* line;
    int code;
    int number;
    std::string text;
    std::string condition;
    std::vector<std::string> path;
};

// Names each row in test output by its quoted input line.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class DebugCommandParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DebugCommandParse, GivesFields) {
    const ParseCase& expected = GetParam();
    DebugCommand command = parseDebugCommand(expected.line);
    EXPECT_EQ(expected.code, command.code);
    EXPECT_EQ(expected.number, command.number);
    EXPECT_EQ(expected.text, command.text);
    EXPECT_EQ(expected.condition, command.condition);
    EXPECT_EQ(expected.path, command.path);
}

// The condition is a single blank-separated word, so "x > 3" keeps only "x".
const ParseCase parseCases[] = {
    // words without arguments; further words ignored
    {"stop", 1, -1, "", "", {}},
    {"stop extra words", 1, -1, "", "", {}},
    {"in", 2, -1, "", "", {}},
    {"out", 3, -1, "", "", {}},
    {"over", 4, -1, "", "", {}},
    {"stack", 5, -1, "", "", {}},
    {"continue", 7, -1, "", "", {}},
    {"mem", 8, -1, "", "", {}},
    {"printLocal", 13, -1, "", "", {}},
    // unknown, case-sensitive, empty
    {"", 0, -1, "", "", {}},
    {"Stop", 0, -1, "", "", {}},
    {"halt 3", 0, -1, "", "", {}},
    {" stop", 0, -1, "", "", {}},
    // levels read by a text stream
    {"stackLevel 3", 6, 3, "", "", {}},
    {"stackLevel 2x", 6, 2, "", "", {}},
    {"stackLevel x", 6, -1, "", "", {}},
    {"stackLevel", 0, -1, "", "", {}},
    // breakpoints
    {"setBP a.lua 12", 9, 12, "a.lua", "", {}},
    {"setBP\ta.lua\t12\r\n", 9, 12, "a.lua", "", {}},
    {"removeBP @dir/a.lua 7", 11, 7, "@dir/a.lua", "", {}},
    {"setBP \"@my dir/a  b.lua\" 4", 9, 4, "@my dir/a  b.lua", "", {}},
    {"setBP \"@a.lua\" 4", 9, 4, "@a.lua", "", {}},
    {"setBP  a.lua 12", 9, -1, "", "", {}},  // two blanks: empty name, line read from a.lua
    {"setBP a.lua", 0, -1, "", "", {}},
    {"setBP", 0, -1, "", "", {}},
    {"setBP \"a b.lua", 0, -1, "", "", {}},  // unclosed quote swallows the line
    {"setBPCondition a.lua 12 x>3", 10, 12, "a.lua", "x>3", {}},
    {"setBPCondition a.lua 12 x > 3", 10, 12, "a.lua", "x", {}},
    {"setBPCondition a.lua 12", 0, -1, "", "", {}},
    // variable paths
    {"print t[1][\"k\"]", 12, -1, "", "", {"t[1][\"k\"]", "t", "1", "\"k\""}},
    {"print abc", 12, -1, "", "", {"abc", "abc"}},
    {"print", 0, -1, "", "", {}},
    // code: every word after a blank
    {"exec a = 5", 14, -1, " a = 5", "", {}},
    {"exec", 14, -1, "", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Table, DebugCommandParse, ::testing::ValuesIn(parseCases));

// Each extra or trailing blank yields an empty word, which is why "setBP  a.lua 12" parses an
// empty file name.
TEST(DebugCommandSplit, KeepsEmptyWords) {
    EXPECT_EQ((std::vector<std::string>{"a", "", "b", ""}), ldb::splitDebugCommandLine("a  b "));
    EXPECT_EQ((std::vector<std::string>{""}), ldb::splitDebugCommandLine(""));
}

}  // namespace
