// The CSS reader of style sheets: which styles a text defines and what the
// thirteen properties set, as tables of CSS texts; syntax errors and their
// partial results; 16-bit text; and hostile input (cut short, huge values)
// that must be read within its length.
#include "Gmv/Text/GMvTextStyleTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef GMvTextStyleKey Key;

// The parser gets the text together with an explicit length.
bool Parse(GMvTextStyleTable& t, const std::string& css) { return t.ParseCSS(css.data(), css.size()); }

// A selector with a leading dot makes a class style, and one without makes a tag style. Each
// lookup returns null when the table has no style of that kind and name.
const GMvTextStyle* Tag(const GMvTextStyleTable& t, const char* name) { return t.GetStyle(Key::Type_Tag, GString(name)); }
const GMvTextStyle* Class(const GMvTextStyleTable& t, const char* name)
{
    return t.GetStyle(Key::Type_Class, GString(name));
}

struct PropertyCase
{
    const char* Css;  // one block for the tag style p
    // Called with the p style once the CSS has parsed. A case fails if that style is missing.
    std::function<void(const GMvTextStyle&)> Check;
};

// Colours take only the six-digit #RRGGBB form and gain an opaque alpha 0xFF, so #F00 and red set
// nothing. An unknown display value still marks display present, as inline. An unquoted family
// name keeps only its first word, while a quoted one keeps its spaces, and one empty entry drops
// the whole list.
TEST(CssParser, PropertiesSetTheirFields)
{
    typedef GMvTextFormat TF;
    typedef GMvTextParagraphFormat PF;
    // Font size and letter spacing are in points times 20 twips, px and pt alike. Margins and
    // indent keep the plain number, truncated (7.9 gives 7). Zero or negative sizes and unknown
    // keywords (oblique, bo, middle) leave the property absent, while keywords match in any case.
    const PropertyCase cases[] = {
        {"p{color:#FF0000}", [](const GMvTextStyle& s) {
             EXPECT_EQ(s.TextFormat.GetPresentMask(), TF::Present_Color);
             EXPECT_EQ(s.TextFormat.GetColor32(), 0xFFFF0000u);
         }},
        {"p{color:#F00}", [](const GMvTextStyle& s) { EXPECT_EQ(s.TextFormat.GetPresentMask(), 0); }},
        {"p{color:red}", [](const GMvTextStyle& s) { EXPECT_EQ(s.TextFormat.GetPresentMask(), 0); }},
        {"p{display:block}", [](const GMvTextStyle& s) { EXPECT_EQ(s.ParagraphFormat.GetDisplay(), PF::Display_Block); }},
        {"p{display:none}", [](const GMvTextStyle& s) { EXPECT_EQ(s.ParagraphFormat.GetDisplay(), PF::Display_None); }},
        {"p{display:flex}", [](const GMvTextStyle& s) {
             EXPECT_TRUE(s.ParagraphFormat.IsPresent(PF::Present_Display));
             EXPECT_EQ(s.ParagraphFormat.GetDisplay(), PF::Display_Inline);
         }},
        {"p{font-family:Times New Roman, Arial}",
         [](const GMvTextStyle& s) { EXPECT_STREQ(s.TextFormat.GetFontList().ToCStr(), "Times,Arial"); }},
        {"p{font-family:\"Times New Roman\",Arial}",
         [](const GMvTextStyle& s) { EXPECT_STREQ(s.TextFormat.GetFontList().ToCStr(), "Times New Roman,Arial"); }},
        {"p{font-family:Arial, }", [](const GMvTextStyle& s) { EXPECT_FALSE(s.TextFormat.IsFontListPresent()); }},
        {"p{font-family:\"\"}", [](const GMvTextStyle& s) { EXPECT_FALSE(s.TextFormat.IsFontListPresent()); }},
        {"p{font-size:20px}", [](const GMvTextStyle& s) { EXPECT_EQ(s.TextFormat.GetFontSizeInTwips(), 400); }},
        {"p{font-size:12pt}", [](const GMvTextStyle& s) { EXPECT_EQ(s.TextFormat.GetFontSizeInTwips(), 240); }},
        {"p{font-size:1e1}", [](const GMvTextStyle& s) { EXPECT_EQ(s.TextFormat.GetFontSizeInTwips(), 200); }},
        {"p{font-size:0}", [](const GMvTextStyle& s) { EXPECT_FALSE(s.TextFormat.IsFontSizePresent()); }},
        {"p{font-size:-3}", [](const GMvTextStyle& s) { EXPECT_FALSE(s.TextFormat.IsFontSizePresent()); }},
        // Numbers are decimal: hexadecimal stops at the x (0, ignored).
        {"p{font-size:0x14}", [](const GMvTextStyle& s) { EXPECT_FALSE(s.TextFormat.IsFontSizePresent()); }},
        {"p{margin-left:0x14}", [](const GMvTextStyle& s) { EXPECT_EQ(s.ParagraphFormat.GetPresentMask(), 0); }},
        {"p{font-style:ITALIC}", [](const GMvTextStyle& s) { EXPECT_TRUE(s.TextFormat.IsItalic()); }},
        {"p{font-style:oblique}", [](const GMvTextStyle& s) { EXPECT_FALSE(s.TextFormat.IsItalicPresent()); }},
        {"p{font-weight:bolder}", [](const GMvTextStyle& s) { EXPECT_TRUE(s.TextFormat.IsBold()); }},
        {"p{font-weight:bo}", [](const GMvTextStyle& s) { EXPECT_FALSE(s.TextFormat.IsBoldPresent()); }},
        {"p{font-weight:\"normal\"}", [](const GMvTextStyle& s) {
             // A quoted keyword is still read: "normal" marks bold present and off.
             EXPECT_TRUE(s.TextFormat.IsBoldPresent());
             EXPECT_FALSE(s.TextFormat.IsBold());
         }},
        {"p{kerning:true}", [](const GMvTextStyle& s) { EXPECT_TRUE(s.TextFormat.IsKerning()); }},
        {"p{kerning:false}", [](const GMvTextStyle& s) {
             EXPECT_TRUE(s.TextFormat.IsKerningPresent());
             EXPECT_FALSE(s.TextFormat.IsKerning());
         }},
        {"p{letter-spacing:2}", [](const GMvTextStyle& s) { EXPECT_EQ(s.TextFormat.GetLetterSpacingInTwips(), 40); }},
        {"p{margin-left:7.9}", [](const GMvTextStyle& s) { EXPECT_EQ(s.ParagraphFormat.GetLeftMargin(), 7); }},
        {"p{margin-left:0}", [](const GMvTextStyle& s) { EXPECT_EQ(s.ParagraphFormat.GetPresentMask(), 0); }},
        {"p{margin-right:12px}", [](const GMvTextStyle& s) { EXPECT_EQ(s.ParagraphFormat.GetRightMargin(), 12); }},
        {"p{text-indent:5}", [](const GMvTextStyle& s) { EXPECT_EQ(s.ParagraphFormat.GetIndent(), 5); }},
        // Numbers have no sign; values beyond the 16-bit fields stop at their ends.
        {"p{letter-spacing:5000}", [](const GMvTextStyle& s) { EXPECT_EQ(s.TextFormat.GetLetterSpacingInTwips(), 32767); }},
        {"p{margin-left:70000}", [](const GMvTextStyle& s) { EXPECT_EQ(s.ParagraphFormat.GetLeftMargin(), 65535); }},
        {"p{text-indent:40000}", [](const GMvTextStyle& s) { EXPECT_EQ(s.ParagraphFormat.GetIndent(), 32767); }},
        {"p{text-align:center}", [](const GMvTextStyle& s) { EXPECT_TRUE(s.ParagraphFormat.IsCenterAlignment()); }},
        {"p{text-align:right}", [](const GMvTextStyle& s) { EXPECT_TRUE(s.ParagraphFormat.IsRightAlignment()); }},
        {"p{text-align:justify}", [](const GMvTextStyle& s) { EXPECT_TRUE(s.ParagraphFormat.IsJustifyAlignment()); }},
        {"p{text-align:middle}", [](const GMvTextStyle& s) { EXPECT_EQ(s.ParagraphFormat.GetPresentMask(), 0); }},
        {"p{text-decoration:underline}", [](const GMvTextStyle& s) { EXPECT_TRUE(s.TextFormat.IsUnderline()); }},
        {"p{text-decoration:none}", [](const GMvTextStyle& s) {
             EXPECT_TRUE(s.TextFormat.IsUnderlinePresent());
             EXPECT_FALSE(s.TextFormat.IsUnderline());
         }},
        // Property names are case-sensitive, keywords are not.
        {"p{Color:#FF0000}", [](const GMvTextStyle& s) { EXPECT_EQ(s.TextFormat.GetPresentMask(), 0); }},
        // An empty value sets nothing and does not disturb the next declaration.
        {"p{color: ;font-size:12}", [](const GMvTextStyle& s) {
             EXPECT_EQ(s.TextFormat.GetPresentMask(), TF::Present_FontSize);
             EXPECT_EQ(s.TextFormat.GetFontSizeInTwips(), 240);
         }},
        {"p{letter-spacing:2;font-size:}", [](const GMvTextStyle& s) {
             EXPECT_EQ(s.TextFormat.GetPresentMask(), TF::Present_LetterSpacing);
             EXPECT_EQ(s.TextFormat.GetLetterSpacingInTwips(), 40);
         }},
        // White space around the parts of a declaration.
        {"  p  {\n\tfont-size : 15 ;\r\n text-align :\tright }", [](const GMvTextStyle& s) {
             EXPECT_EQ(s.TextFormat.GetFontSizeInTwips(), 300);
             EXPECT_TRUE(s.ParagraphFormat.IsRightAlignment());
         }},
    };
    // Each CSS text goes into a fresh table. ASSERT_NE returns from the whole test, so a missing p
    // also skips the remaining cases.
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(c.Css);
        GMvTextStyleTable table;
        EXPECT_TRUE(Parse(table, c.Css));
        const GMvTextStyle* p = Tag(table, "p");
        ASSERT_NE(p, nullptr);
        c.Check(*p);
    }
}

TEST(CssParser, SelectorsNameTagAndClassStyles)
{
    GMvTextStyleTable table;
    // A leading dot makes a class style, and a pseudo-class stays part of the tag name (a:hover).
    // A comma group gives each name its own copy of the block, so these selectors make four
    // styles.
    EXPECT_TRUE(Parse(table, ".title{font-weight:bold} a:hover{color:#0000FF} h1, h2 {font-size:20px}"));
    ASSERT_NE(Class(table, "title"), nullptr);
    EXPECT_TRUE(Class(table, "title")->TextFormat.IsBold());
    EXPECT_EQ(Tag(table, "title"), nullptr);
    ASSERT_NE(Tag(table, "a:hover"), nullptr);
    EXPECT_EQ(Tag(table, "a:hover")->TextFormat.GetColor32(), 0xFF0000FFu);
    // An element lookup with UTF-16 text and an explicit length 7 finds the same tag style as the
    // narrow lookup.
    EXPECT_EQ(table.GetStyle(GMvTextStyleManager::Style_Element, u"a:hover", 7), Tag(table, "a:hover"));
    for (const char* name : {"h1", "h2"}) {
        ASSERT_NE(Tag(table, name), nullptr) << name;
        EXPECT_EQ(Tag(table, name)->TextFormat.GetFontSizeInTwips(), 400) << name;
    }
    EXPECT_EQ(table.GetSize(), 4u);
}

TEST(CssParser, NameLengthOfMinusOneReadsUpToTheTerminator)
{
    GMvTextStyleTable table;
    ASSERT_TRUE(Parse(table, "h1{font-size:20px} .note{font-weight:bold}"));
    ASSERT_NE(Tag(table, "h1"), nullptr);
    // A length of UPInt(-1) makes both the UTF-16 and the narrow lookups read the name up to its
    // terminator. An absent name still gives null.
    EXPECT_EQ(table.GetStyle(GMvTextStyleManager::Style_Element, u"h1", UPInt(-1)), Tag(table, "h1"));
    EXPECT_EQ(table.GetStyle(Key::Type_Tag, "h1", UPInt(-1)), Tag(table, "h1"));
    EXPECT_EQ(table.GetStyle(Key::Type_Class, "note", UPInt(-1)), Class(table, "note"));
    EXPECT_EQ(table.GetStyle(Key::Type_Tag, "h2", UPInt(-1)), nullptr);
}

TEST(CssParser, SelectorDefinedAgainKeepsOnlyItsLastBlock)
{
    GMvTextStyleTable table;
    // The second p block replaces the first rather than merging with it: size and colour are gone
    // and only bold is present.
    EXPECT_TRUE(Parse(table, "p{font-size:30;color:#00FF00} p{font-weight:bold}"));
    const GMvTextStyle* p = Tag(table, "p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->TextFormat.GetPresentMask(), GMvTextFormat::Present_Bold);
    EXPECT_EQ(table.GetSize(), 1u);
}

struct SyntaxCase
{
    const char* Css;
    // The value ParseCSS must return for this text.
    bool Result;
    std::vector<const char*> TagStyles;  // tag styles that must exist afterwards
};

TEST(CssParser, SyntaxErrorsStopAndKeepWhatWasRead)
{
    // Parsing stops at the first error and returns false, keeping every style created before it,
    // even an empty one whose selector was read (p, q). The table size must equal the listed tag
    // styles, so no class or other style may appear. White space between a tag and its colon, or
    // after the colon, is an error, and so is a comment. Input that ends inside a block or a
    // quoted string is not.
    const SyntaxCase cases[] = {
        {"", true, {}},
        {"   \n", true, {}},
        {"p", false, {"p"}},  // a selector with nothing after it
        {"p{font-size 12}", false, {"p"}},
        {"a :hover{color:#000000}", false, {"a"}},
        {"a: hover{color:#000000}", false, {}},
        {"a:b:c{color:#000000}", false, {}},
        {"/* note */ p{color:#000000}", false, {}},
        {"p{color:#000000} q{;}", false, {"p", "q"}},
        {"p{color:#000000} ,q{}", false, {"p"}},
        {"p{font-size:12", true, {"p"}},  // unclosed block: the open declaration is dropped
        {"p{font-size:12} q{color:#123456} @", false, {"p", "q"}},
        {"p{font-family:\"unterminated", true, {"p"}},
    };
    for (const SyntaxCase& c : cases) {
        SCOPED_TRACE(c.Css);
        GMvTextStyleTable table;
        EXPECT_EQ(Parse(table, c.Css), c.Result);
        EXPECT_EQ(table.GetSize(), c.TagStyles.size());
        for (const char* name : c.TagStyles)
            EXPECT_NE(Tag(table, name), nullptr) << name;
    }
    // The unclosed block still creates p but drops its unfinished font-size declaration.
    GMvTextStyleTable open;
    Parse(open, "p{font-size:12");
    EXPECT_FALSE(Tag(open, "p")->TextFormat.IsFontSizePresent());
}

TEST(CssParser, WideTextParsesLikeNarrowText)
{
    // The same parser reads UTF-16 text, and non-ASCII family names are stored as UTF-8. FONT-size
    // is not a known name, so the lower-case declaration gives the 9 points (180 twips). CENTER
    // matches without regard to case.
    const std::u16string css = u"td, .x { font-family: \"Gr\u00FC\u00DF\"; FONT-size: 9; font-size: 9; "
                               u"text-align: CENTER }";
    GMvTextStyleTable table;
    EXPECT_TRUE(table.ParseCSS(css.data(), css.size()));
    const GMvTextStyle* tag = table.GetStyle(GMvTextStyleManager::Style_Element, u"td", 2);
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(tag->TextFormat.GetFontList().ToCStr(), "Gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(tag->TextFormat.GetFontSizeInTwips(), 180);
    EXPECT_TRUE(tag->ParagraphFormat.IsCenterAlignment());
    // The mixed group gives the class x the same block as the tag td.
    EXPECT_EQ(Class(table, "x")->TextFormat.GetFontSizeInTwips(), 180);
}

TEST(CssParser, WideTextKnowsLettersAndSpacesBeyondAscii)
{
    // Whatever the program's locale: e-acute and zhe are letters, the
    // ideographic space is white space.
    const std::u16string css = u".caf\u00E9 { font-size: 9 }\u3000\u0436 { font-size: 10 }";
    // Names come back as UTF-8 keys: the class is looked up as caf followed by the two UTF-8 bytes
    // of e-acute. The ideographic space must end the first block's trailing space, or it would
    // become part of the next tag name.
    GMvTextStyleTable table;
    EXPECT_TRUE(table.ParseCSS(css.data(), css.size()));
    const GMvTextStyle* cls = Class(table, "caf\xC3\xA9");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->TextFormat.GetFontSizeInTwips(), 180);
    const GMvTextStyle* tag = Tag(table, "\xD0\xB6");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->TextFormat.GetFontSizeInTwips(), 200);
}

TEST(CssParser, ClearingStyles)
{
    GMvTextStyleTable table;
    Parse(table, "p{color:#000001} .p{color:#000002} q{color:#000003}");
    // ClearStyle takes a kind and a name, here with an explicit length 1, so removing class p
    // leaves tag p alone. A name that is not there changes nothing.
    table.ClearStyle(Key::Type_Class, "p", 1);
    EXPECT_EQ(Class(table, "p"), nullptr);
    EXPECT_NE(Tag(table, "p"), nullptr);
    table.ClearStyle(Key::Type_Tag, GString("missing"));
    EXPECT_EQ(table.GetSize(), 2u);
    // ClearStyles empties the table, and later lookups return null.
    table.ClearStyles();
    EXPECT_EQ(table.GetSize(), 0u);
    EXPECT_EQ(Tag(table, "q"), nullptr);
}

// Every token must come from inside the given length: the text sits at the
// very end of a heap block, and its length stops short of a terminator, so
// a read past it is caught by the sanitizers (and by the results here).
TEST(CssParser, ReadsNothingPastTheGivenLength)
{
    // Each text ends in the middle of a token: a number, an exponent, a colour, a quoted string, a
    // selector, a decimal point or a second selector. Results are not checked, because only the
    // reads within n bytes matter here.
    const char* texts[] = {"p{font-size:12", "p{font-size:1e", "p{color:#ABCDEF", "p{font-family:\"Ari",
                           "a:", "p{margin-left:3.", "p{x:1}q"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const size_t n = std::strlen(text);
        std::unique_ptr<char[]> block(new char[n]);
        std::memcpy(block.get(), text, n);
        GMvTextStyleTable table;
        table.ParseCSS(block.get(), n);
    }
    // An exponent written right after the digits is part of the number.
    const std::string digits = "p{font-size:1e";
    const std::string more = digits + "2}";
    GMvTextStyleTable exponent;
    EXPECT_TRUE(exponent.ParseCSS(more.data(), more.size()));
    // 1e2 is 100 points, which gives 2000 twips.
    EXPECT_EQ(Tag(exponent, "p")->TextFormat.GetFontSizeInTwips(), 2000);
}

TEST(CssParser, HugeInputIsParsedWithBoundedWork)
{
    // One declaration with a million value tokens, a long selector group and
    // a deeply repeated block: all finish, and the styles are right.
    std::string css = "p{font-size:14 ";
    // The x / tokens after 14 are passed over without changing the size, and the colour
    // declaration after them still applies.
    for (int i = 0; i < 200000; ++i)
        css += "x / ";
    css += ";color:#010203}";
    // The 20000 names cycle through h0 to h49, so the group makes only 50 tag styles. With p and z
    // the table holds 52.
    for (int i = 0; i < 20000; ++i)
        css += "h" + std::to_string(i % 50) + ",";
    css += "z{font-weight:bold}";
    GMvTextStyleTable table;
    EXPECT_TRUE(Parse(table, css));
    ASSERT_NE(Tag(table, "p"), nullptr);
    EXPECT_EQ(Tag(table, "p")->TextFormat.GetFontSizeInTwips(), 280);
    EXPECT_EQ(Tag(table, "p")->TextFormat.GetColor32(), 0xFF010203u);
    EXPECT_EQ(table.GetSize(), 52u);
    EXPECT_TRUE(Tag(table, "h49")->TextFormat.IsBold());
}

}  // namespace
