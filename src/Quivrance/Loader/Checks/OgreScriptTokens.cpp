#include "Quivrance/Loader/Checks/OgreScriptTokens.h"

#include <cstring>

#include "Quivrance/Loader/Checks/ScriptCheckWork.h"

namespace qv::loader {

namespace {

bool isLexerSpace(char c) { return c == ' ' || c == '\r' || c == '\t'; }
bool isLexerLineEnd(char c) { return c == '\n' || c == '\r'; }

// Adds one lexeme as OGRE's lexer does: a line end right after another is
// dropped, one-character braces and colons are their own kinds, a text in
// quotes is a quoted text, '$' and more is a variable, the rest are words.
bool endsWord(char c) { return isLexerSpace(c) || isLexerLineEnd(c) || c == '{' || c == '}' || c == ':'; }

// Hands each token to `take(kind, line, text)` as it is read.
template <typename Take>
struct TokenOut {
    Take& take;
    bool lineEndLast = false;

    void put(ScriptTokenKind kind, int line, std::string_view text) {
        lineEndLast = kind == ScriptTokenKind::LineEnd;
        take(kind, line, text);
    }

    // One character read alone: a line end, a brace or a colon (nothing else comes here).
    void single(char c, int line) {
        constexpr std::string_view none;
        switch (c) {
        case '{': return put(ScriptTokenKind::OpenBrace, line, none);
        case '}': return put(ScriptTokenKind::CloseBrace, line, none);
        case ':': return put(ScriptTokenKind::Colon, line, none);
        default:
            if (!lineEndLast) put(ScriptTokenKind::LineEnd, line, none);
            return;
        }
    }

    // The lexeme as read (`lexeme`, a view into the text where it stands as written there).
    void lexeme(std::string_view lexeme, int line) {
        if (lexeme.size() == 1 && (isLexerLineEnd(lexeme[0]) || lexeme[0] == '{' || lexeme[0] == '}' || lexeme[0] == ':'))
            return single(lexeme[0], line);
        ScriptTokenKind kind = ScriptTokenKind::Word;
        if (lexeme.size() >= 2 && lexeme.front() == '"' && lexeme.back() == '"')
            kind = ScriptTokenKind::Quote;
        else if (lexeme.size() > 1 && lexeme.front() == '$')
            kind = ScriptTokenKind::Variable;
        put(kind, line, lexeme);
    }
};

// The first line end at or after `from` (the text's size for none), found
// by the C library's search: a character at a time, text commented out cost
// the checks more than OGRE's own reading of it.
std::size_t lineEndFrom(std::string_view text, std::size_t from) {
    const char* const begin = text.data() + from;
    const std::size_t left = text.size() - from;
    const void* const newline = std::memchr(begin, '\n', left);
    const std::size_t span = newline ? std::size_t(static_cast<const char*>(newline) - begin) : left;
    const void* const carriage = std::memchr(begin, '\r', span);
    return from + (carriage ? std::size_t(static_cast<const char*>(carriage) - begin) : span);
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
    // Runs that change nothing (a word's, a quoted text's, a comment's) are
    // passed at once: a character at a time, this count cost a fifth of the
    // whole reading.
    for (std::size_t at = 0; at < text.size(); ++at) {
        switch (state) {
        case InQuote: {
            const void* quote = std::memchr(text.data() + at, '"', text.size() - at);
            if (!quote) return tokens;
            at = std::size_t(static_cast<const char*>(quote) - text.data());
            if (text[at - 1] != '\\') state = Apart;
            break;
        }
        case InLineComment:
            at = lineEndFrom(text, at);
            if (at == text.size()) return tokens;
            single(true);
            state = Apart;
            break;
        case InBlockComment: {
            const void* slash = std::memchr(text.data() + at, '/', text.size() - at);
            if (!slash) return tokens;
            at = std::size_t(static_cast<const char*>(slash) - text.data());
            if (text[at - 1] == '*') state = Apart;
            break;
        }
        case InWord:
            while (at < text.size() && !endsWord(text[at])) ++at;
            if (at == text.size()) return tokens;
            [[fallthrough]];
        case Apart: {
            const char c = text[at];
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
    }
    return tokens;
}

// A lexeme begun with its first character, in the room the last one left
// (assigning the character went out of line for every token: a tenth of
// the reading of a script of many "set" statements).
void startLexeme(std::string& lexeme, char c) {
    lexeme.clear();
    lexeme.push_back(c);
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

namespace {

// OGRE's lexer over the text, each token handed to `take` as it is read;
// what it says beside its tokens.
template <typename Take>
ScriptTokens lexScript(std::string_view text, Take&& take) {
    countScriptCheckWork(text.size() + 1);
    enum State { Ready, Comment, MultiComment, Word, Quote, Variable, PossibleComment };
    ScriptTokens read;
    TokenOut<Take> tokens{take};
    std::string lexeme;
    std::size_t lexemeAt = 0;  // where its first character is in the text
    // The lexeme as a view into the text where it stands there as written
    // (all but a quoted text that lost a '\\'), else into `lexeme`.
    const auto asRead = [&text, &lexeme, &lexemeAt]() -> std::string_view {
        const std::string_view written = text.substr(lexemeAt, lexeme.size());
        return written == lexeme ? written : std::string_view(lexeme);
    };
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
                startLexeme(lexeme, c);
                lexemeAt = at;
                quoteLine = line;
                state = Quote;
            } else if (c == '$') {
                startLexeme(lexeme, c);
                lexemeAt = at;
                state = Variable;
            } else if (isLexerLineEnd(c)) {
                tokens.single(c, line);
            } else if (!isLexerSpace(c)) {
                startLexeme(lexeme, c);
                lexemeAt = at;
                state = c == '/' ? PossibleComment : Word;
            }
            break;
        case Comment:
            if (isLexerLineEnd(c)) {
                tokens.single(c, line);
                state = Ready;
            } else {
                // The rest of the line at once: nothing in it but its end counts.
                const std::size_t end = lineEndFrom(text, at + 1);
                if (end - at > 1) {  // as skipTo moves
                    lastc = text[end - 2];
                    c = text[end - 1];
                    at = end - 1;
                }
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
                tokens.lexeme(asRead(), line);
                tokens.single(c, line);
                state = Ready;
            } else if (isLexerSpace(c)) {
                tokens.lexeme(asRead(), line);
                state = Ready;
            } else if (c == '{' || c == '}' || c == ':') {
                tokens.lexeme(asRead(), line);
                tokens.single(c, line);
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
                tokens.lexeme(asRead(), line);
                state = Ready;
            } else {
                if (lastc == '\\') lexeme += '\\';
                lexeme += c;
                // The rest of a run of plain text at once, as a word's (a
                // line end is counted below first).
                if (!isLexerLineEnd(c)) {
                    const std::size_t from = at + 1;
                    skipTo(text, at, c, lastc,
                           [](char next) { return next == '"' || next == '\\' || isLexerLineEnd(next); });
                    lexeme.append(text.data() + from, at + 1 - from);
                }
            }
            break;
        }
        if (c == '\r' || (c == '\n' && lastc != '\r')) ++line;
    }
    if (state == Word || state == Variable) {
        if (!lexeme.empty()) tokens.lexeme(asRead(), line);
    } else if (state == Quote) {
        read.stop = ScriptReadStop::UnclosedQuote;
        read.stopLine = quoteLine;
    } else if (state == MultiComment) {
        read.unclosedCommentLine = commentLine;
    }
    return read;
}

}  // namespace

ScriptTokens readScriptTokens(std::string_view text) {
    std::vector<ScriptToken> tokens;
    // Room for every token at once: growing the list moved each token many
    // times over, and left twice the room it needed (a script of one-letter
    // lines holds a token in every byte).
    tokens.reserve(tokensAtMost(text));
    std::vector<std::unique_ptr<std::string>> rewritten;
    ScriptTokens read = lexScript(text, [&tokens, &rewritten, text](ScriptTokenKind kind, int line, std::string_view token) {
        // A text not as written (in the lexer's room) is kept apart.
        if (!token.empty() && (token.data() < text.data() || token.data() >= text.data() + text.size())) {
            rewritten.push_back(std::make_unique<std::string>(token));
            token = *rewritten.back();
        }
        tokens.push_back({kind, line, token});
    });
    read.tokens = std::move(tokens);
    read.rewritten = std::move(rewritten);
    return read;
}

ScriptTokens readScriptTokens(std::string_view text, ScriptTokenSink& sink) {
    return lexScript(text, [&sink](ScriptTokenKind kind, int line, std::string_view token) {
        sink.take(kind, line, token);
    });
}

std::string tokenValue(const ScriptToken& token) {
    if (token.kind == ScriptTokenKind::Quote) return std::string(token.text.substr(1, token.text.size() - 2));
    return std::string(token.text);
}

}  // namespace qv::loader
