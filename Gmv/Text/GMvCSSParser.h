// The small CSS reader behind style sheets: a tokenizer and a parser state
// machine over 8-bit or 16-bit text, reporting selectors, block ends and
// declarations to a handler. The grammar is a subset: simple selectors
// (name, name:part, .class) in comma groups, blocks of "name: value;"
// declarations, no comments, no escapes.
//
// Failure contract: every token lies inside [text, text + length) and the
// tokenizer never looks at a character past the end; a syntax error stops
// the parse with false (what was reported before stays reported). Memory is
// bounded: a declaration keeps at most MaxValueTokens value tokens (the rest
// of a longer value is read over), whatever the size of the text.
#pragma once

#include "Gmv/Kernel/GStd.h"
#include "Gmv/Kernel/GTypes.h"
#include "Gmv/Kernel/GUTF8Util.h"

#include <string>
#include <vector>

struct CSSToken
{
    enum Kind
    {
        Identifier = 0,
        String = 1,      // both quotes included
        WhiteSpace = 2,
        Number = 3,      // a digit, then digits and dots
        HexColor = 4,    // '#' and hexadecimal digits
        Comma = 5,
        BlockStart = 6,
        BlockEnd = 7,
        Semicolon = 8,
        Colon = 9,
        End = 10,
        Other = 11
    };

    int TokenKind = End;
    UPInt Pos = 0;
    UPInt Length = 0;
};

namespace GMvCSSChars {

inline bool IsAsciiLetter(UInt32 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(UInt32 c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(UInt32 c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool IsAsciiSpace(UInt32 c) { return c == ' ' || (c >= 9 && c <= 13); }

// 8-bit text: only ASCII letters and white space count (UTF-8 sequences
// are "other" characters); 16-bit text asks the kernel's wide
// classification, which does not depend on the program's locale.
inline bool IsLetter(char c) { return IsAsciiLetter((UByte)c); }
inline bool IsLetter(wchar16 c) { return c < 0x80 ? IsAsciiLetter(c) : G_iswalpha(c); }
inline bool IsSpace(char c) { return IsAsciiSpace((UByte)c); }
inline bool IsSpace(wchar16 c) { return c < 0x80 ? IsAsciiSpace(c) : G_iswspace(c); }
inline UInt32 Code(char c) { return (UByte)c; }
inline UInt32 Code(wchar16 c) { return c; }

}  // namespace GMvCSSChars

template <class T>
class CSSTokenizer
{
public:
    CSSTokenizer(const T* text, UPInt length) : pText(text), Cur(0), End(length) {}

    // The next token; End for ever once the text is used up.
    CSSToken Next()
    {
        using namespace GMvCSSChars;
        CSSToken t;
        t.Pos = Cur;
        if (Cur >= End) {
            t.TokenKind = CSSToken::End;
            return Last = t;
        }
        const T c = pText[Cur];
        const UInt32 code = Code(c);
        UPInt p = Cur + 1;
        if (IsLetter(c) || code == '.' || code == '_') {
            t.TokenKind = CSSToken::Identifier;
            while (p < End && (IsLetter(pText[p]) || IsDigit(Code(pText[p])) || Code(pText[p]) == '-' ||
                               Code(pText[p]) == '_'))
                ++p;
        } else if (code == '"') {
            t.TokenKind = CSSToken::String;
            while (p < End && Code(pText[p]) != '"')
                ++p;
            if (p < End)
                ++p;  // the closing quote
        } else if (IsSpace(c)) {
            t.TokenKind = CSSToken::WhiteSpace;
            while (p < End && IsSpace(pText[p]))
                ++p;
        } else if (IsDigit(code)) {
            t.TokenKind = CSSToken::Number;
            while (p < End && (IsDigit(Code(pText[p])) || Code(pText[p]) == '.'))
                ++p;
        } else if (code == '#') {
            t.TokenKind = CSSToken::HexColor;
            while (p < End && IsHexDigit(Code(pText[p])))
                ++p;
        } else {
            switch (code) {
            case ',': t.TokenKind = CSSToken::Comma; break;
            case '{': t.TokenKind = CSSToken::BlockStart; break;
            case '}': t.TokenKind = CSSToken::BlockEnd; break;
            case ';': t.TokenKind = CSSToken::Semicolon; break;
            case ':': t.TokenKind = CSSToken::Colon; break;
            default: t.TokenKind = CSSToken::Other; break;
            }
        }
        t.Length = p - Cur;
        Cur = p;
        return Last = t;
    }

    const T* GetText() const { return pText; }
    UPInt GetEnd() const { return End; }
    const CSSToken& GetLast() const { return Last; }

private:
    const T* pText;
    UPInt Cur;
    UPInt End;
    CSSToken Last;
};

template <class T>
class CSSParser;

// What the parser reports. The context is the handler's own (the list of
// styles a block applies to, for the style table).
template <class T>
class CSSHandler
{
public:
    virtual ~CSSHandler() {}
    // A selector was read: parser.GetSelector() spans its text.
    virtual void OnSelector(const CSSParser<T>& parser, void* context) = 0;
    virtual void OnBlockEnd(void* context) = 0;
    // A declaration ended by ';' or '}' (values may be empty).
    virtual void OnProperty(const CSSParser<T>& parser, const CSSToken& name, const std::vector<CSSToken>& values,
                            void* context) = 0;
};

template <class T>
class CSSParser
{
public:
    enum State { State_Selector = 0, State_Declaration = 1, State_Value = 2, State_Done = 3, State_Error = 4 };
    enum { MaxValueTokens = 256 };

    CSSParser(const T* text, UPInt length) : Tokens(text, length) {}

    // True when the text was read to its end, false at a syntax error.
    bool Parse(CSSHandler<T>* handler, void* context)
    {
        pHandler = handler;
        pContext = context;
        ParseState = State_Selector;
        for (;;) {
            const CSSToken t = Tokens.Next();
            if (t.TokenKind == CSSToken::End) {
                ParseState = State_Done;
                return true;
            }
            bool ok = true;
            switch (ParseState) {
            case State_Selector: ok = StepSelector(t); break;
            case State_Declaration: ok = StepDeclaration(t); break;
            default: ok = StepValue(t); break;
            }
            if (!ok) {
                ParseState = State_Error;
                return false;
            }
        }
    }

    const CSSToken& GetSelector() const { return Selector; }
    bool SelectorHasColonPart() const { return HasColonPart; }
    State GetState() const { return ParseState; }

    // The characters of a token as UTF-8.
    std::string TokenText(const CSSToken& t) const { return TextOf(t.Pos, t.Length); }
    std::string TextOf(UPInt pos, UPInt length) const;
    // The text from pos on, at most maxChars characters, as UTF-8; numbers
    // are converted from this so that no conversion reads past the end.
    std::string TextFrom(UPInt pos, UPInt maxChars) const
    {
        const UPInt end = Tokens.GetEnd();
        const UPInt n = pos >= end ? 0 : (end - pos < maxChars ? end - pos : maxChars);
        return TextOf(pos, n);
    }

private:
    CSSToken NextNonSpace()
    {
        CSSToken t = Tokens.Next();
        while (t.TokenKind == CSSToken::WhiteSpace)
            t = Tokens.Next();
        return t;
    }

    bool StepSelector(const CSSToken& t)
    {
        if (t.TokenKind == CSSToken::WhiteSpace)
            return true;
        if (t.TokenKind != CSSToken::Identifier)
            return false;
        Selector = t;
        HasColonPart = false;
        CSSToken n = Tokens.Next();
        if (n.TokenKind == CSSToken::Colon) {
            const CSSToken part = Tokens.Next();
            if (part.TokenKind != CSSToken::Identifier)
                return false;
            Selector.Length = part.Pos + part.Length - Selector.Pos;
            HasColonPart = true;
            n = Tokens.Next();
            if (n.TokenKind == CSSToken::Colon)
                return false;
        }
        pHandler->OnSelector(*this, pContext);
        while (n.TokenKind == CSSToken::WhiteSpace)
            n = Tokens.Next();
        if (n.TokenKind == CSSToken::Comma)
            return true;
        if (n.TokenKind == CSSToken::BlockStart) {
            ParseState = State_Declaration;
            return true;
        }
        return false;
    }

    bool StepDeclaration(const CSSToken& t)
    {
        switch (t.TokenKind) {
        case CSSToken::WhiteSpace:
            return true;
        case CSSToken::BlockEnd:
            pHandler->OnBlockEnd(pContext);
            ParseState = State_Selector;
            return true;
        case CSSToken::Identifier:
            PropertyName = t;
            if (NextNonSpace().TokenKind != CSSToken::Colon)
                return false;
            Values.clear();
            ValueStarted = false;
            ParseState = State_Value;
            return true;
        default:
            return false;
        }
    }

    bool StepValue(const CSSToken& t)
    {
        const bool first = !ValueStarted;
        ValueStarted = true;
        switch (t.TokenKind) {
        case CSSToken::Semicolon:
            pHandler->OnProperty(*this, PropertyName, Values, pContext);
            ParseState = State_Declaration;
            return true;
        case CSSToken::BlockEnd:
            pHandler->OnProperty(*this, PropertyName, Values, pContext);
            pHandler->OnBlockEnd(pContext);
            ParseState = State_Selector;
            return true;
        case CSSToken::WhiteSpace:
            if (first)
                return true;
            break;
        default:
            break;
        }
        if (Values.size() < MaxValueTokens)
            Values.push_back(t);
        return true;
    }

    CSSTokenizer<T> Tokens;
    CSSHandler<T>* pHandler = nullptr;
    void* pContext = nullptr;
    CSSToken Selector;
    CSSToken PropertyName;
    std::vector<CSSToken> Values;
    bool HasColonPart = false;
    bool ValueStarted = false;
    State ParseState = State_Selector;
};

template <>
inline std::string CSSParser<char>::TextOf(UPInt pos, UPInt length) const
{
    return std::string(Tokens.GetText() + pos, length);
}

// 16-bit text (surrogate pairs joined) as UTF-8.
inline std::string GMvCSS_ToUTF8(const wchar16* p, UPInt length)
{
    std::string out;
    out.reserve(length);
    for (UPInt i = 0; i < length; ++i) {
        UInt32 c = p[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
        }
        char buf[8];
        SPInt n = 0;
        GUTF8Util::EncodeChar(buf, &n, c);
        out.append(buf, size_t(n));
    }
    return out;
}

template <>
inline std::string CSSParser<wchar16>::TextOf(UPInt pos, UPInt length) const
{
    return GMvCSS_ToUTF8(Tokens.GetText() + pos, length);
}
