#pragma once
// OGRE's script lexer, as OGRE 1.12 reads every material, program,
// compositor, particle, overlay and font script before parsing it. The
// installed OGRE does not export it, and a check that reads a script by
// other rules disagrees with OGRE on what the script holds; every check of
// a script's text reads it here.
//
// Its rules, some unlike what a reader of the script expects:
// - a word runs to a space, a tab, a line end, a brace or a colon: "a//b"
//   and "it\"s" are words; a brace that starts a word does not end it:
//   "{technique" is one word, "{ technique" a brace and a word;
// - "//" and "/*" start comments only where a word could start; a comment
//   "/* */" ends at the first "*/";
// - a quoted text ends at a '"' that does not follow a '\' ("dir\\" goes on
//   past its second quote); it may hold line ends;
// - "\r", "\n" and "\r\n" each end a line;
// - the lexer counts braces as it reads (outside comments and quoted text;
//   one right after a '/' that could start a comment is not counted): a '}'
//   that its count says closes nothing ends the reading there (the word it
//   ends included), and so does a quoted text that never ends, from its
//   opening '"'. OGRE logs either and parses what was read before. A
//   comment "/*" that never ends makes the rest of the script a comment,
//   which OGRE does not log.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::loader {

enum class ScriptTokenKind { Word, Quote, Variable, OpenBrace, CloseBrace, Colon, LineEnd };

struct ScriptToken {
    ScriptTokenKind kind;
    int line;
    // Words and variables as written; quoted texts with their quotes, a '\'
    // before a '"' left out. Empty for the others. A view into the text read
    // (or into ScriptTokens' `rewritten`, for a quoted text that lost a '\'):
    // a copy of each token cost a script of many "set" statements a tenth
    // of its checks.
    std::string_view text;
};

enum class ScriptReadStop {
    None,
    UnmatchedCloseBrace,  // a '}' the lexer's count says closes nothing
    UnclosedQuote,        // a '"' whose quoted text never ends
};

struct ScriptTokens {
    std::vector<ScriptToken> tokens;
    ScriptReadStop stop = ScriptReadStop::None;
    int stopLine = 0;  // of that '}', or of that opening '"'
    // Braces the lexer's count leaves open at the end (when read to the end),
    // and the line of the '{' that last took the count from 0 to 1.
    int openBraces = 0;
    int firstOpenBraceLine = 0;
    // The line of a "/*" whose comment runs to the end (0 for none).
    int unclosedCommentLine = 0;
    // The texts of the quoted texts that lost a '\' (the few not as written),
    // each where it stays while this is moved.
    std::vector<std::unique_ptr<std::string>> rewritten;
};

// The tokens' texts are views into `text`, which must outlast them.
ScriptTokens readScriptTokens(std::string_view text);

// The same reading, each token handed over as it is read and none kept (a
// token's text lasts only while it is handed over): what is read only to be
// counted takes no list of tokens.
class ScriptTokenSink {
public:
    virtual void take(ScriptTokenKind kind, int line, std::string_view text) = 0;

protected:
    ~ScriptTokenSink() = default;
};
// ... `tokens` left empty.
ScriptTokens readScriptTokens(std::string_view text, ScriptTokenSink& sink);

// A quoted text's words without its quotes, as OGRE's parser takes them;
// other tokens' text as it stands.
std::string tokenValue(const ScriptToken& token);

}  // namespace qv::loader
