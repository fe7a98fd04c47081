// The braces of OGRE's scripts, read as OGRE reads them: for each form, what
// the check says, what it expects OGRE to build, and what OGRE's compiler
// builds and its lexer logs, compared.
#include "ScriptGroups.h"

#include "Quivrance/Loader/Checks/OgreScriptOutline.h"
#include "Quivrance/Loader/Checks/ScriptBraceCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each '@' of the text replaced by a material name that says its line
// ("prefixL7"), lines ending as OGRE ends them: at "\r", "\n" or "\r\n".
std::string nameMaterialsByLine(const std::string& text, const std::string& prefix) {
    std::string named;
    int line = 1;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '@')
            named += prefix + "L" + std::to_string(line);
        else
            named += c;
        if (c == '\r' || (c == '\n' && (at == 0 || text[at - 1] != '\r'))) ++line;
    }
    return named;
}

// The lines of the materials OGRE made, of those named by their line.
std::vector<int> linesOfMaterialsMade(const std::string& prefix, const std::string& group, int lines) {
    std::vector<int> made;
    for (int line = 1; line <= lines; ++line)
        if (qvtest::materialMade(prefix + "L" + std::to_string(line), group)) made.push_back(line);
    return made;
}

// The lines the outline says OGRE builds a material at.
std::vector<int> linesOfMaterialsOutlined(const std::string& text) {
    std::vector<int> lines;
    const qv::loader::ScriptOutline outline = qv::loader::outlineScript(qv::loader::readScriptTokens(text).tokens);
    for (const qv::loader::ScriptTopNode& node : outline.topNodes)
        if (node.object && node.word == "material") lines.push_back(node.line);
    return lines;
}

// The error OGRE's lexer logs of a script, as the reading says it does.
std::string lexerErrorRead(const std::string& text) {
    const qv::loader::ScriptTokens read = qv::loader::readScriptTokens(text);
    switch (read.stop) {
    case qv::loader::ScriptReadStop::UnmatchedCloseBrace:
        return "no matching open bracket '{' found for close bracket '}' at ";
    case qv::loader::ScriptReadStop::UnclosedQuote: return "no matching \" found for \" at ";
    case qv::loader::ScriptReadStop::None: break;
    }
    if (read.openBraces == 1) return "no matching closing bracket '}' for open bracket '{' at ";
    if (read.openBraces > 1) return "too many open brackets (" + std::to_string(read.openBraces) + ")";
    return "";
}

// The error OGRE's lexer logged, as far as lexerErrorRead says it.
std::string lexerErrorLogged(const std::vector<std::string>& log, const std::string& expected) {
    for (const std::string& line : log) {
        const std::size_t at = line.find("ScriptLexer - ");
        if (at == std::string::npos) continue;
        const std::string error = line.substr(at + 14);
        return expected.empty() || error.rfind(expected, 0) != 0 ? error : expected;
    }
    return "";
}

TEST(ScriptBraceCheck, SaysWhatOgreLosesOverEachMisreadBrace) {
    const std::string stray = ": this '}' closes no '{'; nothing after it is read";
    const std::string unclosed =
        ": the object opened here is never closed (its own '}' or one inside it is missing); neither it nor any "
        "object after it is made";
    const std::string pairing = "; the braces after it do not pair as written";
    struct Form {
        const char* what;
        std::string text;  // '@' stands for a material's name
        std::string problem;
        std::vector<int> made;  // the lines of the materials OGRE makes
    };
    const Form forms[] = {
        {"matching braces", "material @\n{\n    technique\n    {\n    }\n}\nmaterial @\n{\n}\n", "", {1, 7}},
        {"a '}' that closes nothing", "material @\n{\n}\n}\nmaterial @\n{\n}\n", "line 4" + stray, {1}},
        // A '}' that ends a word goes with it: "}}" loses both.
        {"two '}' on a line", "material @ {\n}}\nmaterial @\n{\n}\n",
         "line 2" + stray + ", and the object opened at line 1 is not made", {}},
        {"a '}' missing", "material @\n{\n    technique\n    {\n    }\n\nmaterial @\n{\n}\n", "line 2" + unclosed, {}},
        // OGRE's compiler used to end the process on a variable inside.
        {"a '}' missing around a variable",
         "material @\n{\n    technique\n    {\n        pass\n        {\n            ambient $v\n        }\n    }\n",
         "line 2" + unclosed, {}},
        // A pass missing its '}': the technique's closes the pass, the
        // material's the technique, and the material is the one left open.
        {"a pass's '}' missing",
         "material @\n{\n    technique\n    {\n        pass\n        {\n    }\n}\nmaterial @\n{\n}\n",
         "line 2" + unclosed, {}},
        // "//" starts a comment only where a word could start.
        {"'//' inside a word", "material @\n{\n    texture a//b.png }\n}\nmaterial @\n{\n}\n", "line 4" + stray, {1}},
        {"'//' and '/*' comments", "// }\nmaterial @\n{\n}\n/* {\n{ */ material @\n{\n} // }\n", "", {2, 6}},
        {"a comment that never ends", "material @\n{\n}\n/* note\nmaterial @\n{\n}\n",
         "line 4: this comment never ends; nothing after it is read", {1}},
        // A '"' after a '\' never ends a quoted text.
        {"a quoted text ending in '\\\\'", "material @\n{\n    texture \"dir\\\\\"\n}\nmaterial @\n{\n}\n",
         "line 3: this '\"' starts a quoted text that never ends (a '\"' after a '\\' does not end it); nothing "
         "after it is read, and the object opened at line 2 is not made",
         {}},
        {"a quoted text running on to a later one",
         "material @\n{\n    texture \"dir\\\\\"\n}\nmaterial @\n{\n    texture \"b.png\"\n}\nmaterial @\n{\n}\n",
         "line 3: this '\"' starts a quoted text that runs on to line 7 (a '\"' after a '\\' does not end it); the "
         "lines it holds are not read as script",
         {1, 9}},
        {"braces in quoted text", "material @\n{\n    texture \"a}b\\\"}\"\n}\nmaterial @\n{\n}\n", "", {1, 5}},
        // A '"' inside a word is part of it.
        {"a '\"' inside a word", "material @\n{\n    texture it\"s.png\n}\nmaterial @\n{\n}\n", "", {1, 5}},
        // A brace that starts a word is part of it.
        {"a brace glued before a word", "material @\n{technique\n    pass\n    {\n    }\n}\nmaterial @\n{\n}\n",
         "line 2: '{technique' is one word to OGRE: a brace that starts a word is part of it" + pairing, {7}},
        {"a brace glued after a word", "material @\n{\n    technique{\n    }\n}\nmaterial @\n{\n}\n", "", {1, 6}},
        {"a '{' after no object's name", "material @\n{\n}\n{\n}\nmaterial @\n{\n}\n",
         "line 4: this '{' follows no object's name and OGRE passes over it" + pairing, {1, 6}},
        // OGRE's lexer does not count a brace right after a '/'; its parser
        // takes it as a brace.
        {"a '}' right after a '/'", "material @\n{\n    texture /}\n}\nmaterial @\n{\n}\n",
         "line 4: this '}' closes no object as OGRE reads the braces before it; it is passed over", {1, 5}},
        // Lines end as OGRE ends them.
        {"lines ending in \"\\r\"", "material @\r{\r}\r}\rmaterial @\r{\r}\r", "line 4" + stray, {1}},
        {"lines ending in \"\\r\\n\"", "material @\r\n{\r\n}\r\n}\r\nmaterial @\r\n{\r\n}\r\n", "line 4" + stray, {1}},
        {"a '}' after a multi-line comment", "/* a\nb */ material @\n{\n}\n}\n", "line 5" + stray, {2}},
    };
    int index = 0;
    for (const Form& form : forms) {
        const std::string prefix = "Braces" + std::to_string(index);
        const std::string group = "BraceForms" + std::to_string(index++);
        const std::string text = nameMaterialsByLine(form.text, prefix);
        EXPECT_EQ(qv::loader::scriptBraceProblem(text), form.problem) << form.what;

        const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(group, {{{{"forms.material", text}}}});
        const int lines = int(std::count(text.begin(), text.end(), '\n') + std::count(text.begin(), text.end(), '\r'));
        const std::vector<int> made = linesOfMaterialsMade(prefix, group, lines);
        EXPECT_EQ(made, form.made) << form.what;
        EXPECT_EQ(made, linesOfMaterialsOutlined(text)) << form.what;
        const std::string lexerError = lexerErrorRead(text);
        EXPECT_EQ(lexerErrorLogged(run.ogreLog, lexerError), lexerError) << form.what;
        if (!form.problem.empty()) {
            EXPECT_NE(run.errors.find("forms.material: " + form.problem + "\n"), std::string::npos)
                << form.what << "\n" << run.errors;
        }
    }
}

}  // namespace

// The tokens' texts, as views into the script or, for a quoted text that
// lost a '\', kept beside the tokens: each as OGRE's lexer reads it, after
// the tokens were moved and the lexer's own room is gone.
TEST(ScriptTokenTexts, AreTheLexersWordsWhereverTheyAreHeld) {
    const std::string text = "set $a \"x\\\"y\" // c\n$b\t\"p\\q\" w/v{\"a\\\\b\"";
    qv::loader::ScriptTokens moved = qv::loader::readScriptTokens(text);
    const qv::loader::ScriptTokens read = std::move(moved);
    std::vector<std::string> texts;
    for (const qv::loader::ScriptToken& token : read.tokens) texts.emplace_back(token.text);
    const std::vector<std::string> expected = {"set", "$a", "\"x\"y\"", "", "$b", "\"p\\q\"", "w/v", "", "\"a\\b\""};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(read.rewritten.size(), 2u);
}
