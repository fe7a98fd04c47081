#include "Quivrance/Loader/Checks/OgreScriptTokens.h"

#include "Quivrance/Loader/Checks/ScriptCheckWork.h"

namespace qv::loader {

namespace {

bool isLexerSpace(char c) { return c == ' ' || c == '\r' || c == '\t'; }
bool isLexerLineEnd(char c) { return c == '\n' || c == '\r'; }

// Adds one lexeme as OGRE's lexer does: a line end right after another is
// dropped, one-character braces and colons are their own kinds, a text in
// quotes is a quoted text, '$' and more is a variable, the rest are words.
void addLexeme(std::vector<ScriptToken>& tokens, const std::string& lexeme, int line) {
    if (lexeme.size() == 1 && isLexerLineEnd(lexeme[0])) {
        if (tokens.empty() || tokens.back().kind != ScriptTokenKind::LineEnd)
            tokens.push_back({ScriptTokenKind::LineEnd, line, std::string()});
        return;
    }
    if (lexeme == "{") return tokens.push_back({ScriptTokenKind::OpenBrace, line, std::string()});
    if (lexeme == "}") return tokens.push_back({ScriptTokenKind::CloseBrace, line, std::string()});
    if (lexeme == ":") return tokens.push_back({ScriptTokenKind::Colon, line, std::string()});
    ScriptTokenKind kind = ScriptTokenKind::Word;
    if (lexeme.size() >= 2 && lexeme.front() == '"' && lexeme.back() == '"')
        kind = ScriptTokenKind::Quote;
    else if (lexeme.size() > 1 && lexeme.front() == '$')
        kind = ScriptTokenKind::Variable;
    tokens.push_back({kind, line, lexeme});
}

}  // namespace

ScriptTokens readScriptTokens(std::string_view text) {
    countScriptCheckWork(text.size() + 1);
    enum State { Ready, Comment, MultiComment, Word, Quote, Variable, PossibleComment };
    ScriptTokens read;
    std::vector<ScriptToken>& tokens = read.tokens;
    // Scripts as written hold a token in about every eight bytes: growing
    // the list from nothing moved every token a dozen times over.
    tokens.reserve(text.size() / 8 + 8);
    std::string lexeme;
    State state = Ready;
    int line = 1;
    int quoteLine = 0;
    int commentLine = 0;
    char c = 0;
    char lastc = 0;
    for (const char next : text) {
        lastc = c;
        c = next;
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
                addLexeme(tokens, std::string(1, c), line);
            } else if (!isLexerSpace(c)) {
                lexeme = c;
                state = c == '/' ? PossibleComment : Word;
            }
            break;
        case Comment:
            if (isLexerLineEnd(c)) {
                addLexeme(tokens, std::string(1, c), line);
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
                addLexeme(tokens, std::string(1, c), line);
                state = Ready;
            } else if (isLexerSpace(c)) {
                addLexeme(tokens, lexeme, line);
                state = Ready;
            } else if (c == '{' || c == '}' || c == ':') {
                addLexeme(tokens, lexeme, line);
                addLexeme(tokens, std::string(1, c), line);
                state = Ready;
            } else {
                lexeme += c;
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
