/*
 * Turns CSS text into styles in the table. A CSSParser drives the handler: each selector defines
 * or resets a style and adds it to a list that travels as the parser's opaque context, each
 * property is applied to every style in that list, and the block end empties it. The table maps
 * (type, name) keys to heap styles that it owns. DefineStyle resets a style in place rather than
 * replacing it, so a pointer stays the same until ClearStyle or ClearStyles deletes it.
 */
#include "Gmv/Text/GMvTextStyleTable.h"

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Kernel/GStd.h"
#include "Gmv/Text/GMvCSSParser.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

typedef std::vector<CSSToken> TokenList;
typedef std::vector<GMvTextStyle*> StyleList;

// A number token is converted from at most this many characters of the
// text that starts with it (digits, dots and an exponent fit easily).
const UPInt MaxNumberChars = 64;

// A keyword matches a value that begins with it, case ignored.
bool KeywordMatches(const std::string& value, const char* keyword)
{
    // This is a prefix match: "bolder" matches "bold" and "italics" matches "italic".
    const size_t n = std::strlen(keyword);
    return value.size() >= n && strncasecmp(value.c_str(), keyword, n) == 0;
}

// The first useful value token: a leading white space is passed over
// when another token follows.
const CSSToken* FirstValue(const TokenList& values)
{
    if (values.empty())
        return nullptr;
    // A lone white-space token is returned as it is, and no property accepts one.
    if (values[0].TokenKind == CSSToken::WhiteSpace && values.size() > 1)
        return &values[1];
    return &values[0];
}

template <class T>
class TextStyleParserHandler : public CSSHandler<T>
{
public:
    explicit TextStyleParserHandler(GMvTextStyleTable* table) : pTable(table) {}

    void OnSelector(const CSSParser<T>& parser, void* context) override
    {
        std::string text = parser.TokenText(parser.GetSelector());
        UInt32 type = GMvTextStyleKey::Type_Tag;
        // A leading dot makes a class key with the dot stripped. Anything else, such as "a:hover",
        // is a tag key taken whole.
        if (!text.empty() && text[0] == '.') {
            type = GMvTextStyleKey::Type_Class;
            text.erase(0, 1);
        }
        // A selector defined again has its formats emptied before this block's properties apply.
        GMvTextStyle* style = pTable->DefineStyle(type, GString(text.c_str(), text.size()));
        // Every selector reported before the block end joins the list, so the block's properties
        // reach each of them.
        static_cast<StyleList*>(context)->push_back(style);
    }

    // Clearing here keeps one rule's properties from reaching the next rule's selectors.
    void OnBlockEnd(void* context) override { static_cast<StyleList*>(context)->clear(); }

    void OnProperty(const CSSParser<T>& parser, const CSSToken& name, const TokenList& values, void* context) override
    {
        if (values.empty())
            return;
        // The helpers read token text through P, so it must be set before Apply runs.
        P = &parser;
        const std::string property = parser.TokenText(name);
        for (GMvTextStyle* style : *static_cast<StyleList*>(context))
            Apply(property, values, style);
    }

private:
    // An identifier, or a string of three characters or more without its quotes.
    bool Keyword(const CSSToken* t, std::string* out) const
    {
        if (!t)
            return false;
        if (t->TokenKind == CSSToken::Identifier) {
            *out = P->TokenText(*t);
            return true;
        }
        // Length counts both quotes, so three is the shortest string with one character: 'a' gives
        // "a".
        if (t->TokenKind == CSSToken::String && t->Length >= 3) {
            *out = P->TextOf(t->Pos + 1, t->Length - 2);
            return true;
        }
        return false;
    }

    // A number token as a decimal number (units after it are ignored); 0
    // for anything else, which every numeric property ignores.
    double Number(const CSSToken* t) const
    {
        // Zero also means "no value", so a written 0 is ignored just like a non-number.
        if (!t || t->TokenKind != CSSToken::Number)
            return 0;
        // Reading from the token's start up to 64 characters lets the conversion stop where the
        // number ends, so "12px;" gives 12.
        const std::string text = P->TextFrom(t->Pos, MaxNumberChars);
        // Decimal only: "0x14" is 0, and no word reads as infinity.
        return G_strtodDecimal(text.c_str(), nullptr);
    }

    // Index of the first keyword (of a null-terminated list) that matches, or -1.
    int MatchKeyword(const TokenList& values, const char* const* keywords) const
    {
        std::string value;
        // Only the first value token is checked: for "bold italic", only bold is seen.
        if (!Keyword(FirstValue(values), &value))
            return -1;
        // The first match in list order wins, which matters because matching is by prefix.
        for (int i = 0; keywords[i]; ++i)
            if (KeywordMatches(value, keywords[i]))
                return i;
        return -1;
    }

    void Apply(const std::string& property, const TokenList& values, GMvTextStyle* style) const
    {
        GMvTextFormat& text = style->TextFormat;
        GMvTextParagraphFormat& para = style->ParagraphFormat;
        const CSSToken* first = FirstValue(values);
        if (property == "color") {
            // Only the "#rrggbb" form counts. Length 7 includes the '#', which TextOf skips, so
            // "#fff" is ignored.
            if (first && first->TokenKind == CSSToken::HexColor && first->Length == 7)
                text.SetColor((UInt32)std::strtoul(P->TextOf(first->Pos + 1, 6).c_str(), nullptr, 16));
        } else if (property == "display") {
            static const char* const kw[] = {"inline", "block", "none", nullptr};
            std::string value;
            // If the first token is not a keyword, display is left alone. A keyword outside the
            // list (i == -1) falls through to inline, so "flex" gives Display_Inline.
            if (Keyword(first, &value)) {
                const int i = MatchKeyword(values, kw);
                para.SetDisplay(i == 1 ? GMvTextParagraphFormat::Display_Block
                                : i == 2 ? GMvTextParagraphFormat::Display_None
                                         : GMvTextParagraphFormat::Display_Inline);
            }
        } else if (property == "font-family") {
            ApplyFontFamily(values, &text);
        } else if (property == "font-size") {
            const double v = Number(first);
            // A zero result leaves the font size as it was.
            if (v != 0)
                text.SetFontSize((float)v);
        } else if (property == "font-style") {
            static const char* const kw[] = {"normal", "italic", nullptr};
            const int i = MatchKeyword(values, kw);
            if (i >= 0)
                text.SetItalic(i == 1);
        } else if (property == "font-weight") {
            static const char* const kw[] = {"normal", "bold", nullptr};
            const int i = MatchKeyword(values, kw);
            if (i >= 0)
                text.SetBold(i == 1);
        } else if (property == "kerning") {
            static const char* const kw[] = {"true", "false", nullptr};
            const int i = MatchKeyword(values, kw);
            if (i >= 0)
                text.SetKerning(i == 0);
        } else if (property == "letter-spacing") {
            const double v = Number(first);
            // The value times 20 is in twips, so 1.5 becomes 30. Anything above 32767 twips is
            // capped at 32767.
            if (v != 0)
                text.SetLetterSpacingInTwips((SInt16)GSaturateToInt(v * 20 > 32767 ? 32767 : v * 20));
        } else if (property == "margin-left" || property == "margin-right" || property == "text-indent") {
            const double v = Number(first);
            if (v == 0)
                return;
            // The cap of 65535 fits the unsigned margins, and the indent is capped again at 32767
            // to fit its signed field. For example, 70000 gives margins of 65535 and an indent of
            // 32767.
            const int px = GSaturateToInt(v > 65535 ? 65535 : v);
            if (property == "margin-left")
                para.SetLeftMargin((UInt16)px);
            else if (property == "margin-right")
                para.SetRightMargin((UInt16)px);
            else
                para.SetIndent((SInt16)(px > 32767 ? 32767 : px));
        } else if (property == "text-align") {
            static const char* const kw[] = {"left", "center", "right", "justify", nullptr};
            // This list runs parallel to kw: matched index i selects align[i].
            static const GMvTextParagraphFormat::AlignType align[] = {
                GMvTextParagraphFormat::Align_Left, GMvTextParagraphFormat::Align_Center,
                GMvTextParagraphFormat::Align_Right, GMvTextParagraphFormat::Align_Justify};
            const int i = MatchKeyword(values, kw);
            if (i >= 0)
                para.SetAlignment(align[i]);
        } else if (property == "text-decoration") {
            static const char* const kw[] = {"none", "underline", nullptr};
            const int i = MatchKeyword(values, kw);
            if (i >= 0)
                text.SetUnderline(i == 1);
        }
    }

    // Comma-separated names; of an unquoted name of several words only the
    // first word counts. A name of the wrong form abandons the property.
    void ApplyFontFamily(const TokenList& values, GMvTextFormat* text) const
    {
        // Example: 'Arial Black', Verdana gives "Arial Black,Verdana", because a quoted name is
        // one String token. Unquoted Arial Black keeps only Arial.
        std::string list;
        size_t i = 0;
        for (;;) {
            // Only one white-space token is skipped, either at the start or after a comma.
            if (i < values.size() && values[i].TokenKind == CSSToken::WhiteSpace)
                ++i;
            std::string name;
            // A missing name (as after a trailing comma) or a name of the wrong kind returns
            // before SetFontList, so the font list is left untouched.
            if (i >= values.size() || !Keyword(&values[i], &name))
                return;
            if (!list.empty())
                list += ',';
            list += name;
            while (i < values.size() && values[i].TokenKind != CSSToken::Comma)
                ++i;
            if (i >= values.size())
                break;
            ++i;  // the comma
        }
        text->SetFontList(list.c_str(), (SPInt)list.size());
    }

    GMvTextStyleTable* pTable;
    // This is null until the first OnProperty call sets it.
    const CSSParser<T>* P = nullptr;
};

template <class T>
bool ParseInto(GMvTextStyleTable* table, const T* text, UPInt length)
{
    // A null text is accepted only with length 0, which counts as an empty sheet read to its end.
    if (!text)
        return length == 0;
    CSSParser<T> parser(text, length);
    TextStyleParserHandler<T> handler(table);
    // One list per parse carries the current rule's styles from one callback to the next.
    StyleList context;
    return parser.Parse(&handler, &context);
}

}  // namespace

bool GMvTextStyleTable::ParseCSS(const char* text, UPInt length) { return ParseInto(this, text, length); }

bool GMvTextStyleTable::ParseCSS(const wchar16* text, UPInt length) { return ParseInto(this, text, length); }

const GMvTextStyle* GMvTextStyleTable::GetStyle(UInt32 type, const GString& name) const
{
    GMvTextStyle* const* style = Styles.Get(GMvTextStyleKey(type, name));
    return style ? *style : nullptr;
}

const GMvTextStyle* GMvTextStyleTable::GetStyle(UInt32 type, const char* name, UPInt length) const
{
    if (length == UPInt(-1))
        length = std::strlen(name);
    return GetStyle(type, GString(name, length));
}

const GMvTextStyle* GMvTextStyleTable::GetStyle(StyleKind kind, const wchar16* name, UPInt length) const
{
    if (length == UPInt(-1))
        length = G_wcslen(name);
    // Keys hold 8-bit text, so a wide name is looked up by its UTF-8 form.
    const std::string utf8 = GMvCSS_ToUTF8(name, length);
    return GetStyle((UInt32)kind, GString(utf8.c_str(), utf8.size()));
}

const GMvTextStyle* GMvTextStyleTable::GetStyle(const char* name) const
{
    return GetStyle(GMvTextStyleKey::Type_Tag, GString(name));
}

GMvTextStyle* GMvTextStyleTable::DefineStyle(UInt32 type, const GString& name)
{
    GMvTextStyleKey key(type, name);
    // Resetting in place keeps the hash entry and any pointer already handed out.
    if (GMvTextStyle** existing = Styles.Get(key)) {
        **existing = GMvTextStyle();
        return *existing;
    }
    // The table owns the new style; ClearStyle, ClearStyles or the destructor deletes it.
    GMvTextStyle* style = new GMvTextStyle();
    Styles.Set(key, style);
    return style;
}

void GMvTextStyleTable::ClearStyle(UInt32 type, const GString& name)
{
    GMvTextStyleKey key(type, name);
    if (GMvTextStyle** existing = Styles.Get(key)) {
        // The style is deleted before Remove drops the entry that holds the pointer.
        delete *existing;
        Styles.Remove(key);
    }
}

void GMvTextStyleTable::ClearStyles()
{
    // Every value is deleted before the hash is emptied, so no style is left without an owner.
    for (auto it = Styles.begin(); it != Styles.end(); ++it)
        delete it.GetValue();
    Styles.Clear();
}
