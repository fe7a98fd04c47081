// Helpers of the text tests: readable dumps of styled text.
#pragma once

#include "Gmv/Text/GMvStyledText.h"

#include <string>
#include <vector>

namespace TextTest {

inline std::string Utf8(const wchar16* text, UPInt length)
{
    GString s;
    s.AppendString(text, (SPInt)length);
    return s.ToCStr();
}

inline std::u16string Wide(const char* utf8)
{
    std::u16string out;
    GString s(utf8);
    for (UPInt i = 0; i < s.GetLength(); ++i)
        out.push_back((char16_t)s.GetCharAt(i));
    return out;
}

// Paragraph texts with end characters shown as "|" (NUL not shown).
inline std::vector<std::string> Paragraphs(const GMvStyledText& t)
{
    std::vector<std::string> out;
    for (UPInt i = 0; i < t.GetParagraphCount(); ++i) {
        const GMvTextParagraph* p = t.GetParagraph(i);
        std::string s = Utf8(p->GetText(), p->GetLength());
        for (char& c : s)
            if (c == '\n' || c == '\r')
                c = '|';
        out.push_back(s);
    }
    return out;
}

inline std::string Text(const GMvStyledText& t)
{
    GString s;
    t.GetText(&s);
    return s.ToCStr();
}

// The format of the character at a text position.
inline const GMvTextFormat* FormatAt(const GMvStyledText& t, UPInt pos)
{
    GMvTextFormat* f = nullptr;
    t.GetFormatPtrs(&f, nullptr, pos);
    return f;
}

} // namespace TextTest
