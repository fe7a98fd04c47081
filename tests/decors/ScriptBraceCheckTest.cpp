// The braces of OGRE's scripts, read as OGRE's lexer reads them: a '}' that
// closes nothing and a '{' never closed are found with their line; braces in
// comments and quoted text are not braces.
#include <gtest/gtest.h>

#include <string>

#include "Quivrance/Loader/ScriptBraceCheck.h"

namespace {

TEST(ScriptBraceCheck, FindsTheFirstBraceThatDoesNotMatch) {
    const std::string stray = ": this '}' closes no '{'; nothing after it is read";
    const std::string unclosed =
        ": the object opened here is never closed (its own '}' or one inside it is missing); neither it nor any "
        "object after it is made";
    struct Case {
        const char* text;
        std::string problem;
    } cases[] = {
        {"material A\n{\n    technique\n    {\n    }\n}\n", ""},
        {"", ""},
        {"material A\n{\n}\n}\nmaterial B\n{\n}\n", "line 4" + stray},
        {"material A\n{\n    technique\n    {\n    }\n\nmaterial B\n{\n}\n", "line 2" + unclosed},
        // A pass missing its '}': the technique's closes the pass, the
        // material's the technique, and the material is the one left open.
        {"material A\n{\n    technique\n    {\n        pass\n        {\n    }\n}\nmaterial B\n{\n}\n",
         "line 2" + unclosed},
        {"material A {\n}}}\n", "line 2" + stray},
        // Braces in comments and quoted text do not count; lines in them do.
        {"// }\nmaterial A\n{\n}\n", ""},
        {"/* {\n{ */ material A\n{\n}\n}\n", "line 5" + stray},
        {"material A\n{\n    texture \"a}b\\\"}\"\n}\n", ""},
        {"material \"two\nlines {\"\n{\n", "line 3" + unclosed},
        {"material A\n{ // }\n", "line 2" + unclosed},
        {"/* never ends {", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(qv::loader::scriptBraceProblem(c.text), c.problem) << c.text;
}

}  // namespace
