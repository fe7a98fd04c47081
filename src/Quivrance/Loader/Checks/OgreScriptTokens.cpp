#include "Quivrance/Loader/Checks/OgreScriptTokens.h"

#include "Quivrance/Loader/Checks/ScriptCheckWork.h"

namespace qv::loader {

namespace {

bool isLexerSpace(char c) { return c == ' ' || c == '\r' || c == '\t'; }
bool isLexerLineEnd(char c) { return c == '\n' || c == '\r'; }

// Adds one lexeme as OGRE's lexer does: a line end right after another is
// dropped, one-character braces and colons are their own kinds, a text in
// quotes is a quoted text, '$' and more is a variable, the rest are words.
bool endsWord(char c) { return isLexerSpace(c) || isLexerLineEnd(c) || c == '{' || c == '}' || c == ':'; }

// One character read alone: a line end, a brace or a colon (nothing else comes here).
void addSingle(std::vector<ScriptToken>& tokens, char c, int line) {
    switch (c) {
    case '{': return tokens.push_back({ScriptTokenKind::OpenBrace, line, std::string()});
    case '}': return tokens.push_back({ScriptTokenKind::CloseBrace, line, std::string()});
    case ':': return tokens.push_back({ScriptTokenKind::Colon, line, std::string()});
    default:
        if (tokens.empty() || tokens.back().kind != ScriptTokenKind::LineEnd)
            tokens.push_back({ScriptTokenKind::LineEnd, line, std::string()});
        return;
    }
}

void addLexeme(std::vector<ScriptToken>& tokens, const std::string& lexeme, int line) {
    if (lexeme.size() == 1 && (isLexerLineEnd(lexeme[0]) || lexeme[0] == '{' || lexeme[0] == '}' || lexeme[0] == ':'))
        return addSingle(tokens, lexeme[0], line);
    ScriptTokenKind kind = ScriptTokenKind::Word;
    if (lexeme.size() >= 2 && lexeme.front() == '"' && lexeme.back() == '"')
        kind = ScriptTokenKind::Quote;
    else if (lexeme.size() > 1 && lexeme.front() == '$')
        kind = ScriptTokenKind::Variable;
    tokens.push_back({kind, line, lexeme});
}

// At least as many as the tokens of the text, in one pass and with the
// lexer's states only as far as they hold no token: each brace, colon and
// line end is one (a line end right after another, or after a comment
// after one, is not), and each word, variable or quoted text is one; a
// comment is none (text commented out was counted a token a word: a script
// of such lines took ten times the memory OGRE's parse of it does).
std::size_t tokensAtMost(std::string_view text) {
    enum { Apart, InWord, InQuote, InLineComment, InBlockComment } state = Apart;
    std::size_t tokens = 0;
    bool lineEndLast = false;
    const auto single = [&](bool lineEnd) {
        tokens += !(lineEnd && lineEndLast);
        lineEndLast = lineEnd;
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        switch (state) {
        case InQuote:
            if (c == '"' && text[at - 1] != '\\') state = Apart;
            break;
        case InLineComment:
            if (isLexerLineEnd(c)) {
                single(true);
                state = Apart;
            }
            break;
        case InBlockComment:
            if (c == '/' && text[at - 1] == '*') state = Apart;
            break;
        case Apart:
        case InWord:
            if (c == '{' || c == '}' || c == ':' || isLexerLineEnd(c)) {
                single(isLexerLineEnd(c));
                state = Apart;
            } else if (isLexerSpace(c)) {
                state = Apart;
            } else if (state == Apart && c == '/' && at + 1 < text.size() && (text[at + 1] == '/' || text[at + 1] == '*')) {
                state = text[at + 1] == '/' ? InLineComment : InBlockComment;
                ++at;
            } else if (state == Apart) {
                single(false);
                state = c == '"' ? InQuote : InWord;
            }
            break;
        }
    }
    return tokens;
}

// Moves `at` on to the character before the next one that `stops` (or the
// last), as if each between were read: `c` and `lastc` the last two of them.
template <typename Stops>
void skipTo(std::string_view text, std::size_t& at, char& c, char& lastc, Stops stops) {
    std::size_t end = at + 1;
    while (end < text.size() && !stops(text[end])) ++end;
    if (end - at > 1) {
        lastc = text[end - 2];
        c = text[end - 1];
        at = end - 1;
    }
}

}  // namespace

ScriptTokens readScriptTokens(std::string_view text) {
    countScriptCheckWork(text.size() + 1);
    enum State { Ready, Comment, MultiComment, Word, Quote, Variable, PossibleComment };
    ScriptTokens read;
    std::vector<ScriptToken>& tokens = read.tokens;
    // Room for every token at once: growing the list moved each token many
    // times over, and left twice the room it needed (a script of one-letter
    // lines holds a token in every byte).
    tokens.reserve(tokensAtMost(text));
    std::string lexeme;
    State state = Ready;
    int line = 1;
    int quoteLine = 0;
    int commentLine = 0;
    char c = 0;
    char lastc = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        lastc = c;
        c = text[at];
        // The count of braces, before the character is read.
        if (state == Ready || state == Word || state == Variable) {
            if (c == '{') {
                if (read.openBraces == 0) read.firstOpenBraceLine = line;
                ++read.openBraces;
            } else if (c == '}') {
                if (read.openBraces == 0) {
                    read.stop = ScriptReadStop::UnmatchedCloseBrace;
                    read.stopLine = line;
                    return read;
                }
                --read.openBraces;
            }
        }
        switch (state) {
        case Ready:
            if (c == '/' && lastc == '/') {
                lexeme.clear();
                state = Comment;
            } else if (c == '*' && lastc == '/') {
                lexeme.clear();
                commentLine = line;
                state = MultiComment;
            } else if (c == '"') {
                lexeme = c;
                quoteLine = line;
                state = Quote;
            } else if (c == '$') {
                lexeme = c;
                state = Variable;
            } else if (isLexerLineEnd(c)) {
                addSingle(tokens, c, line);
            } else if (!isLexerSpace(c)) {
                lexeme = c;
                state = c == '/' ? PossibleComment : Word;
            }
            break;
        case Comment:
            if (isLexerLineEnd(c)) {
                addSingle(tokens, c, line);
                state = Ready;
            } else {
                // The rest of the line at once: nothing in it but its end counts.
                skipTo(text, at, c, lastc, [](char next) { return isLexerLineEnd(next); });
            }
            break;
        case MultiComment:
            if (c == '/' && lastc == '*')
                state = Ready;
            else if (!isLexerLineEnd(c))  // a line end is counted below
                skipTo(text, at, c, lastc, [](char next) { return next == '/' || isLexerLineEnd(next); });
            break;
        case PossibleComment:
            if (c == '/' && lastc == '/') {
                lexeme.clear();
                state = Comment;
                break;
            }
            if (c == '*' && lastc == '/') {
                lexeme.clear();
                commentLine = line;
                state = MultiComment;
                break;
            }
            state = Word;
            [[fallthrough]];
        case Word:
        case Variable:
            if (isLexerLineEnd(c)) {
                addLexeme(tokens, lexeme, line);
                addSingle(tokens, c, line);
                state = Ready;
            } else if (isLexerSpace(c)) {
                addLexeme(tokens, lexeme, line);
                state = Ready;
            } else if (c == '{' || c == '}' || c == ':') {
                addLexeme(tokens, lexeme, line);
                addSingle(tokens, c, line);
                state = Ready;
            } else {
                // The rest of the word at once: nothing in it ends it, and
                // it holds no brace or line end to count (a long word was
                // read a character at a time).
                const std::size_t from = at;
                skipTo(text, at, c, lastc, endsWord);
                lexeme.append(text.data() + from, at - from + 1);
            }
            break;
        case Quote:
            if (c == '\\') break;  // kept only when a character other than '"' follows
            if (c == '"' && lastc == '\\') {
                lexeme += c;
            } else if (c == '"') {
                lexeme += c;
                addLexeme(tokens, lexeme, line);
                state = Ready;
            } else {
                if (lastc == '\\') lexeme += '\\';
                lexeme += c;
            }
            break;
        }
        if (c == '\r' || (c == '\n' && lastc != '\r')) ++line;
    }
    if (state == Word || state == Variable) {
        if (!lexeme.empty()) addLexeme(tokens, lexeme, line);
    } else if (state == Quote) {
        read.stop = ScriptReadStop::UnclosedQuote;
        read.stopLine = quoteLine;
    } else if (state == MultiComment) {
        read.unclosedCommentLine = commentLine;
    }
    return read;
}

std::string tokenValue(const ScriptToken& token) {
    if (token.kind == ScriptTokenKind::Quote) return token.text.substr(1, token.text.size() - 2);
    return token.text;
}

}  // namespace qv::loader
