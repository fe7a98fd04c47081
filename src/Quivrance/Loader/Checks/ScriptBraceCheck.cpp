#include "Quivrance/Loader/Checks/ScriptBraceCheck.h"

namespace qv::loader {

namespace {

std::string atLine(int line) { return "line " + std::to_string(line) + ": "; }

// The first brace the parser misreads, in the order of the text; "" for none.
std::string firstMisreadBrace(const ScriptTokens& read, const ScriptOutline& outline) {
    const ScriptMisread* first = nullptr;
    for (const ScriptMisread* misread :
         {&outline.gluedWord, &outline.passedOpenBrace, &outline.passedCloseBrace, &outline.quoteOverLines})
        if (*misread && (!first || misread->token < first->token)) first = misread;
    if (!first) return "";
    const std::string where = atLine(first->line);
    if (first == &outline.gluedWord)
        return where + "'" + std::string(read.tokens[first->token].text) +
               "' is one word to OGRE: a brace that starts a word is part of it; the braces after it do not pair "
               "as written";
    if (first == &outline.quoteOverLines)
        return where + "this '\"' starts a quoted text that runs on to line " +
               std::to_string(read.tokens[first->token].line) +
               " (a '\"' after a '\\' does not end it); the lines it holds are not read as script";
    if (first == &outline.passedOpenBrace)
        return where + "this '{' follows no object's name and OGRE passes over it; the braces after it do not pair "
                       "as written";
    return where + "this '}' closes no object as OGRE reads the braces before it; it is passed over";
}

}  // namespace

std::string scriptBraceProblem(const ScriptTokens& read, const ScriptOutline& outline) {
    std::string problem = firstMisreadBrace(read, outline);
    if (!problem.empty()) return problem;
    // What the lexer read before it stopped is parsed: an object it leaves
    // open (the '}' the stop takes with it, or those after it) is not made.
    const std::string notRead =
        outline.openObjectLine == 0
            ? "; nothing after it is read"
            : "; nothing after it is read, and the object opened at line " + std::to_string(outline.openObjectLine) +
                  " is not made";
    switch (read.stop) {
    case ScriptReadStop::UnmatchedCloseBrace:
        return atLine(read.stopLine) + "this '}' closes no '{'" + notRead;
    case ScriptReadStop::UnclosedQuote:
        return atLine(read.stopLine) +
               "this '\"' starts a quoted text that never ends (a '\"' after a '\\' does not end it)" + notRead;
    case ScriptReadStop::None:
        break;
    }
    if (read.unclosedCommentLine != 0)
        return atLine(read.unclosedCommentLine) + "this comment never ends; nothing after it is read";
    if (outline.openObjectLine == 0) return "";
    // The outermost: OGRE makes nothing from its object on. The '}' missing
    // may be any inside it (each '}' closes the innermost '{'), and the
    // script's layout is no sure guide to which: the message says so.
    return atLine(outline.openObjectLine) +
           "the object opened here is never closed (its own '}' or one inside it is missing); neither it nor any "
           "object after it is made";
}

std::string scriptBraceProblem(const std::string& text) {
    const ScriptTokens read = readScriptTokens(text);
    return scriptBraceProblem(read, outlineScript(read.tokens));
}

}  // namespace qv::loader
