// The checks before OGRE's script compiler cost in step with the script:
// their work (ScriptCheckWork.h: bytes lexed, tokens outlined, nodes of
// OGRE's tree walked, nodes reckoned), counted over a whole compilation as
// the game's start-up makes it, grows as the script grows, and stays within
// a few steps a byte, on every shape of script: the script is lexed and
// outlined once at its open, and OGRE's tree walked a few times, each node
// outlined once. Counted, never timed. (Before, the nodes of a script were
// outlined three times over and its "set" statements gathered four: a
// script of "a{}" lines or "a:b" lines took more than 12 steps a byte, and
// several times OGRE's own parse of it.)
#include "ScriptGroups.h"

#include "Quivrance/Loader/Checks/OgreScriptTokens.h"
#include "Quivrance/Loader/Checks/ScriptCheckWork.h"
#include "Quivrance/Loader/Checks/ScriptExpansionCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
// The blocks allocated through operator new in this program, counted for the
// tables of names below (from malloc, as the library's own operator new
// takes them: its operator delete frees them).
std::atomic<std::size_t> blocksAllocated{0};
}  // namespace

void* operator new(std::size_t size) {
    blocksAllocated.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

namespace {

// A script of `units` copies of a shape; "#" in a unit is its number.
std::string repeated(const std::string& unit, int units) {
    std::string text;
    for (int i = 0; i < units; ++i) {
        std::string each = unit;
        for (std::size_t at; (at = each.find('#')) != std::string::npos;) each.replace(at, 1, std::to_string(i));
        text += each;
    }
    return text;
}

// Lexed and outlined at the open (2 a byte), the tree walked for its
// variables twice, its nodes outlined and reckoned (about 2 a node each),
// and what it holds: a node in every two bytes at most.
constexpr std::size_t kStepsPerByte = 10;

struct Shape {
    const char* name;
    std::string unit;
    double stepsPerByte = kStepsPerByte;
};

// The steps the checks count over one compilation of the script, from the open to OGRE's compiler.
std::size_t workOfCompiling(const std::string& group, const std::string& text) {
    const std::size_t before = qv::loader::scriptCheckWork();
    qvtest::initialiseScriptGroup(group, {{{{"shape.material", text}}}});
    return qv::loader::scriptCheckWork() - before;
}

TEST(ScriptCheckCost, TheChecksOfEveryShapeCostInStepWithItsBytes) {
    const Shape shapes[] = {
        {"bare words", "a\n"},
        {"long tokens", "material m#" + std::string(2000, 'x') + "\n{\n}\n"},
        {"small objects", "material m#\n{\n    technique\n    {\n        pass\n        {\n        }\n    }\n}\n"},
        {"deep nesting", repeated("a\n{\n", 100) + repeated("}\n", 100)},
        {"one long line", "a b c d "},
        {"a{} lines", "a{}\n"},
        {"{}", "{}"},
        {"a:b lines", "a:b\n"},
        // Lexed and outlined at the open, each value lexed once more and
        // shared by the checks (it was lexed three times over: 3 steps a byte).
        {"variables", "set $v# \"v#.png\"\n", 2.5},
        {"objects over a base", "material b#\n{\n}\nmaterial m# : b#\n{\n}\n"},
    };
    int group = 0;
    for (const Shape& shape : shapes) {
        const int units = int(16384 / shape.unit.size()) + 1;
        const std::string small = repeated(shape.unit, units), large = repeated(shape.unit, 2 * units);
        const std::size_t once = workOfCompiling("CheckCost" + std::to_string(group++), small);
        const std::size_t twice = workOfCompiling("CheckCost" + std::to_string(group++), large);
        EXPECT_LE(double(twice), 2.2 * double(once)) << shape.name;
        EXPECT_LE(double(twice), shape.stepsPerByte * double(large.size())) << shape.name;
    }
}

// The lexer makes room for its tokens at once: room for a token in each
// word commented out, or each line of a run of empty lines (which make one
// token), took the checks ten times and more the memory OGRE's own parse of
// such a script takes. Words in quotes and words holding '/' still count.
TEST(ScriptCheckCost, TheLexerTakesRoomForTheTokensItMakesNotForTextCommentedOut) {
    const Shape shapes[] = {
        {"a line commented out", "// a b c d e f g h i j k l m n o p\n"},
        {"a block commented out", "/*\na b c d e f g h i j k l m n o p\n*/\n"},
        {"empty lines", "\n\n\n\r\n\n"},
        {"comments after words", "material m# // a b c d e f g h\n{ /* i j k l m n o p */ }\n"},
        {"quotes and slashes", "a//b \"c // d /* e\" /*/ f g */ h/i \"j\\\" k\" l\"m n\"\n"},
    };
    for (const Shape& shape : shapes) {
        const std::string text = repeated(shape.unit, 1000);
        const qv::loader::ScriptTokens read = qv::loader::readScriptTokens(text);
        EXPECT_LE(read.tokens.capacity(), read.tokens.size() + 16) << shape.name;
    }
}

// The reckonings of a script's "set" statements key each variable in a
// table of names, twice (what is written, what each expands to): flat
// tables take a few blocks however many names they hold. A node for each
// name (two allocations a "set") scattered them over the heap, and the
// checks of 16 MiB of "set" statements grew past half of OGRE's parse.
TEST(ScriptCheckCost, TheTablesOfVariablesTakeNoAllocationAName) {
    for (const std::size_t count : {std::size_t(2000), std::size_t(20000)}) {
        std::vector<qv::loader::ScriptStatement> sets;
        sets.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            sets.push_back({"$v" + std::to_string(i), "v" + std::to_string(i) + ".png", int(i) + 1});
        const std::vector<qv::loader::ScriptValueWords> values = qv::loader::valueWordsOf(sets);
        const std::size_t before = blocksAllocated.load();
        qv::loader::WrittenScripts written;
        written.add({}, {}, sets, values);
        qv::loader::ScriptExpansion expansion(written.bound());
        expansion.addVariables(sets, values);
        std::size_t words = 0;
        for (const qv::loader::ScriptStatement& set : sets) words += expansion.variable(set.name).first;
        const std::size_t blocks = blocksAllocated.load() - before;
        EXPECT_EQ(words, count) << count << " variables, each of one word";
        EXPECT_LE(blocks, 64u) << count << " variables";
    }
}

}  // namespace
