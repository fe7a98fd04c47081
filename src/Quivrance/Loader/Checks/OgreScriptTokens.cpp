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

// At least as many as the tokens of the text, in one pass and without the
// lexer's states: each brace, colon and line end is one, and the lexer
// starts a word, variable or quoted text only after a space, one of those,
// a '"' (which ends a quoted text) or a '/' (which ends a comment), each
// counted as one too (a comment or a quoted text holding some counts more).
std::size_t tokensAtMost(std::string_view text) {
    std::size_t tokens = 0;
    bool inWord = false;
    for (const char c : text) {
        const bool apart = c == '{' || c == '}' || c == ':' || c == '"' || c == '/' || isLexerLineEnd(c);
        tokens += apart || (!inWord && !isLexerSpace(c));
        inWord = !apart && !isLexerSpace(c);
    }
    return tokens;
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
            }
            break;
        case MultiComment:
            if (c == '/' && lastc == '*') state = Ready;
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
                std::size_t end = at + 1;
                while (end < text.size() && !endsWord(text[end])) ++end;
                lexeme.append(text.data() + at, end - at);
                if (end - at > 1) {
                    lastc = text[end - 2];
                    c = text[end - 1];
                    at = end - 1;
                }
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
