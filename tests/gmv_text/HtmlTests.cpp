/*
 * Drives the HTML reader and writer of GMvStyledText through table-driven cases. Each case parses
 * a snippet into a fresh text that carries the field's default character format. It then compares
 * the resulting paragraphs, the character and paragraph formats at one position, or the HTML
 * written back. Parse and Html are the two ends of every round trip, and FieldText gives each test
 * its own starting state, so no case sees another's formats. Image tags are recorded only when an
 * image array is passed to Parse. The hostile-input cases bypass Parse to pass an explicit length,
 * so bytes after a NUL reach the reader.
 */
#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace TextTest;
typedef std::vector<std::string> Lines;

namespace {

// A styled text set up as a text field sets it: the default character format.
GPtr<GMvStyledText> FieldText()
{
    GPtr<GMvStyledText> t = GPtr<GMvStyledText>::Adopt(new GMvStyledText());
    GMvTextFormat f;
    // InitByDefaultValues fills every attribute, which is why the negative-size case expects 240
    // twips (the default 12 points at 20 twips each) and why written HTML carries a FONT tag with
    // face, size, colour and kerning.
    f.InitByDefaultValues();
    t->SetDefaultTextFormat(f);
    return t;
}

GPtr<GMvStyledText> Parse(const char* html, bool multiline = true, bool condense = false,
                          GMvTextHTMLImageTagInfoArray* images = nullptr)
{
    GPtr<GMvStyledText> t = FieldText();
    // The length comes from strlen, so input passed here ends at its first NUL; tests that need
    // bytes after a NUL call ParseHtml directly. The defaults read multiline text without
    // condensing white space and drop image tags.
    t->ParseHtml(html, std::strlen(html), images, multiline, condense);
    return t;
}

std::string Html(const GMvStyledText& t)
{
    GString s;
    // GetHtml writes into the GString, and its characters are copied into a std::string so tests
    // can compare against plain literals.
    t.GetHtml(&s);
    return s.ToCStr();
}

TEST(GMvTextHtml, ReadsTagsIntoParagraphsAndFormats)
{
    struct Case
    {
        const char* what;
        const char* html;
        Lines paragraphs;
        UPInt pos;  // a character whose format is checked
        // A null check means only the paragraphs are compared; otherwise it receives the formats
        // found at pos.
        void (*check)(const GMvTextFormat&, const GMvTextParagraphFormat&);
    } cases[] = {
        {"bold", "a<b>b</b>c", {"abc"}, 1, [](const GMvTextFormat& f, const GMvTextParagraphFormat&) {
             EXPECT_TRUE(f.IsBold());
         }},
        {"italic and underline", "<i><u>x</u></i>", {"x"}, 0, [](const GMvTextFormat& f, const GMvTextParagraphFormat&) {
             EXPECT_TRUE(f.IsItalic());
             EXPECT_TRUE(f.IsUnderline());
         }},
        {"font", "<font face='Arial' size=\"20\" color=\"#FF8000\" alpha='#80' letterspacing='1,5'>x</font>", {"x"}, 0,
         [](const GMvTextFormat& f, const GMvTextParagraphFormat&) {
             EXPECT_STREQ(f.GetFontList().ToCStr(), "Arial");
             // Size 20 points is 400 twips, at 20 twips a point.
             EXPECT_EQ(f.GetFontSizeInTwips(), 400);
             // The alpha value fills the top byte above the RGB colour: #80 over #FF8000 gives
             // 0x80FF8000.
             EXPECT_EQ(f.GetColor32(), 0x80FF8000u);
             // The comma in '1,5' is read as a decimal point: 1.5 points gives 30 twips.
             EXPECT_EQ(f.GetLetterSpacingInTwips(), 30);
         }},
        {"size with a plus sign", "<font size='+2'>x</font>", {"x"}, 0,
         [](const GMvTextFormat& f, const GMvTextParagraphFormat&) { EXPECT_EQ(f.GetFontSizeInTwips(), 40); }},
        {"negative size ignored", "<font size='-2'>x</font>", {"x"}, 0,
         [](const GMvTextFormat& f, const GMvTextParagraphFormat&) { EXPECT_EQ(f.GetFontSizeInTwips(), 240); }},
        {"kerning 0 is absent", "<font kerning='0'>x</font>", {"x"}, 0,
         [](const GMvTextFormat& f, const GMvTextParagraphFormat&) { EXPECT_FALSE(f.IsKerningPresent()); }},
        {"link", "<a href='http://x'>x</a>y", {"xy"}, 0,
         [](const GMvTextFormat& f, const GMvTextParagraphFormat&) { EXPECT_STREQ(f.GetUrl().ToCStr(), "http://x"); }},
        {"alignment", "<p align='center'>x</p>", {"x|", ""}, 0,
         [](const GMvTextFormat&, const GMvTextParagraphFormat& p) { EXPECT_TRUE(p.IsCenterAlignment()); }},
        {"textformat", "<textformat leftmargin='3' indent='-2' leading='4' tabstops='[10, ,30]'>x</textformat>", {"x"}, 0,
         [](const GMvTextFormat&, const GMvTextParagraphFormat& p) {
             EXPECT_EQ(p.GetLeftMargin(), 3);
             EXPECT_EQ(p.GetIndent(), -2);
             EXPECT_EQ(p.GetLeading(), 4);
             UInt32 n = 0;
             const UInt32* stops = p.GetTabStops(&n);
             ASSERT_EQ(n, 3u);
             EXPECT_EQ(stops[0], 10u);
             EXPECT_EQ(stops[1], 0u);
             EXPECT_EQ(stops[2], 30u);
         }},
        {"bullets", "<li>a</li><li>b</li>", {"a|", "b|", ""}, 2,
         [](const GMvTextFormat&, const GMvTextParagraphFormat& p) { EXPECT_TRUE(p.IsBullet()); }},
        {"line breaks", "a<br>b<sbr/>c", {"a|", "b|", "c"}, 0, nullptr},
        {"tab", "a<tab>b", {"a\tb"}, 0, nullptr},
        {"entities", "&#65;&#x42;&AMP;&bogus;&lt;&nbsp;&#67", {"AB&&bogus;<\xC2\xA0""C"}, 0, nullptr},
        {"unknown tags keep their text", "<blink>x</blink><q a='1' b>y</q>", {"xy"}, 0, nullptr},
        {"stray end tag is ignored", "<b>one</i> two</b>", {"one two"}, 5,
         [](const GMvTextFormat& f, const GMvTextParagraphFormat&) { EXPECT_TRUE(f.IsBold()); }},
        {"a stray LI end tag pops the P inside it, which stays counted open", "<li><p>a</li><p>b</p>",
         {"a|", "|", "b|", ""}, 0, nullptr},
        {"a P end tag with no P open pops every element", "<p><b>a</li>b", {"ab"}, 1,
         [](const GMvTextFormat& f, const GMvTextParagraphFormat&) { EXPECT_FALSE(f.IsBold()); }},
        {"an attribute with an empty name is skipped", "<font color=\"#FF0000\" =\"x\">red</font> tail", {"red tail"}, 0,
         [](const GMvTextFormat& f, const GMvTextParagraphFormat&) { EXPECT_EQ(f.GetColor32() & 0xFFFFFF, 0xFF0000u); }},
        {"comments are skipped", "a<!-- <b>x</b> --->b<!--->c", {"abc"}, 0, nullptr},
        {"two closed paragraphs", "<p>a</p><p>b</p>", {"a|", "b|", ""}, 0, nullptr},
        {"unclosed paragraphs break", "<p>a<p>b", {"a|", "b"}, 0, nullptr},
        {"unquoted value ends the reading", "<p align=center>a</p>b", {""}, 0,
         [](const GMvTextFormat&, const GMvTextParagraphFormat& p) { EXPECT_FALSE(p.IsCenterAlignment()); }},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE names the case in any failure message, since one test runs them all.
        SCOPED_TRACE(c.what);
        GPtr<GMvStyledText> t = Parse(c.html);
        EXPECT_EQ(Paragraphs(*t), c.paragraphs);
        if (c.check) {
            GMvTextFormat* f = nullptr;
            GMvTextParagraphFormat* p = nullptr;
            // GetFormatPtrs fills both pointers for the character at pos. The check dereferences
            // them without a null test, so pos must lie inside the parsed text.
            t->GetFormatPtrs(&f, &p, c.pos);
            c.check(*f, *p);
        }
    }
}

// TABSTOPS holds one stop more than the commas before "]"; reading stops
// at a character that is not a digit, white space, "," or "]", and the
// stops it did not reach keep position 0.
TEST(GMvTextHtml, TabStopsCountTheCommasBeforeTheClosingBracket)
{
    // '[5x,6,7]' has two commas before ']', so three stops are made; reading stops at 'x' after 5,
    // leaving the other two at 0. In '[1,2],3' the comma after ']' is not counted, so only two
    // stops result.
    struct Case { const char* value; std::vector<UInt32> stops; } cases[] = {
        {"[10, ,30]", {10, 0, 30}},
        {"10,20", {10, 20}},
        {"10,20x,30", {10, 20, 0}},
        {"[5x,6,7]", {5, 0, 0}},
        {"[1,2],3", {1, 2}},
        {"[]", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The value is wrapped in single quotes because an unquoted value ends the reading, as the
        // first test's last case shows.
        const std::string html = std::string("<textformat tabstops='") + c.value + "'>x</textformat>";
        GPtr<GMvStyledText> t = Parse(html.c_str());
        GMvTextParagraphFormat* p = nullptr;
        // Only the paragraph format is wanted, so null is passed for the character format.
        t->GetFormatPtrs(nullptr, &p, 0);
        ASSERT_TRUE(p);
        UInt32 n = 0;
        // GetTabStops returns the array and gives its length through n; the vector built from them
        // compares whole lists, count included.
        const UInt32* stops = p->GetTabStops(&n);
        EXPECT_EQ(std::vector<UInt32>(stops, stops + n), c.stops);
    }
}

TEST(GMvTextHtml, SingleLineAndCondensedWhiteSpace)
{
    // With multiline false, neither paragraph ends nor BR tags add a break, so both inputs read as
    // one line.
    EXPECT_EQ(Paragraphs(*Parse("<p>a</p><p>b</p>", false)), (Lines{"ab"}));
    EXPECT_EQ(Paragraphs(*Parse("a<br>b", false)), (Lines{"ab"}));
    // A single space between tags is dropped at the start of an empty
    // paragraph and kept after a word.
    EXPECT_EQ(Paragraphs(*Parse("<p> <b>a</b> <i>b</i></p>", true, true)), (Lines{"a b|", ""}));
    // Condensing turns the run of two spaces, a newline, a tab and a space into one space.
    EXPECT_EQ(Paragraphs(*Parse("a  \n\t b", true, true)), (Lines{"a b"}));
}

TEST(GMvTextHtml, WritesTheDocumentedForm)
{
    GPtr<GMvStyledText> t = FieldText();
    GMvTextParagraphFormat leading;
    // With leading set, the writer wraps the paragraph in a TEXTFORMAT tag carrying LEADING="2";
    // the '<' in the text comes back as &lt;.
    leading.SetLeading(2);
    t->SetDefaultParagraphFormat(leading);
    t->SetText("a<b");
    EXPECT_EQ(Html(*t), "<TEXTFORMAT LEADING=\"2\"><P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" "
                        "COLOR=\"#000000\" KERNING=\"0\">a&lt;b</FONT></P></TEXTFORMAT>");
}

TEST(GMvTextHtml, WritesTabStopsSigned)
{
    GPtr<GMvStyledText> t = FieldText();
    GMvTextParagraphFormat tabs;
    // (UInt32)-5 stores the bit pattern of -5; the writer prints stops as signed, so the output
    // shows -5 rather than a ten-digit number.
    const UInt32 stops[] = {(UInt32)-5, 40};
    tabs.SetTabStops(stops, 2);
    t->SetDefaultParagraphFormat(tabs);
    t->SetText("x");
    // The streamed message prints the whole HTML when the attribute is not found.
    EXPECT_NE(Html(*t).find(" TABSTOPS=\"-5,40\">"), std::string::npos) << Html(*t);
}

TEST(GMvTextHtml, RoundTripKeepsTextAndFormats)
{
    const char* snippets[] = {
        "plain",
        "<b>bold</b> and <i>italic</i> and <u>under</u>",
        "<font face='Arial' size='30' color='#123456'>big</font> small",
        "<p align='right'>right</p><p align='justify'>just</p>",
        "<textformat indent='5' blockindent='2' tabstops='[8,16]'>x</textformat>",
        "<li>one</li><li>two</li>",
        "a<br>b",
        "&quot;q&quot; &amp; &apos;a&apos; &lt;t&gt;&nbsp;",
        "<a href='http://example'>link</a> after",
        "<font alpha='#40' letterspacing='2' kerning='1'>spaced</font>",
        "<unknown>kept</unknown>",
    };
    for (const char* html : snippets) {
        SCOPED_TRACE(html);
        GPtr<GMvStyledText> first = Parse(html);
        std::string exported = Html(*first);
        GPtr<GMvStyledText> second = Parse(exported.c_str());
        // Closing P tags end paragraphs: the text read back may gain a final break.
        EXPECT_EQ(Text(*second).compare(0, Text(*first).size(), Text(*first)), 0);
        // The loop is bounded by the first text's length, so characters the second text gains are
        // not compared.
        for (UPInt pos = 0; pos < first->GetLength(); ++pos) {
            const GMvTextFormat* a = FormatAt(*first, pos);
            const GMvTextFormat* b = FormatAt(*second, pos);
            ASSERT_TRUE(a && b) << pos;
            EXPECT_EQ(a->IsBold(), b->IsBold()) << pos;
            EXPECT_EQ(a->IsItalic(), b->IsItalic()) << pos;
            EXPECT_EQ(a->IsUnderline(), b->IsUnderline()) << pos;
            // Alpha is masked off: only the RGB bytes must survive the trip.
            EXPECT_EQ(a->GetColor32() & 0xFFFFFF, b->GetColor32() & 0xFFFFFF) << pos;
            EXPECT_EQ(a->GetFontSizeInTwips(), b->GetFontSizeInTwips()) << pos;
            EXPECT_STREQ(a->GetFontList().ToCStr(), b->GetFontList().ToCStr()) << pos;
            EXPECT_EQ(a->HasUrl(), b->HasUrl()) << pos;
            EXPECT_EQ(a->GetLetterSpacingInTwips(), b->GetLetterSpacingInTwips()) << pos;
        }
        // Written again, the HTML is the same (it also carries the paragraph formats).
        EXPECT_EQ(Html(*second), exported);
    }
}

TEST(GMvTextHtml, ImagesAreRecordedAndStandForOneSpace)
{
    GMvTextHTMLImageTagInfoArray images;
    // Pixel values are stored in twips: width 10 becomes 200 and hspace -1 becomes -20, keeping
    // its sign.
    GPtr<GMvStyledText> t = Parse("a<img src='pic.png' width='10' height='20' hspace='-1' align='right' id='p'>b",
                                  true, false, &images);
    ASSERT_EQ(images.GetSize(), 1u);
    EXPECT_STREQ(images[0].Url.ToCStr(), "pic.png");
    EXPECT_EQ(images[0].Width, 200);
    EXPECT_EQ(images[0].HSpace, -20);
    EXPECT_EQ(images[0].Alignment, GMvTextHTMLImageTagDesc::Align_Right);
    // The image records the id of the paragraph it was read into, here the first.
    EXPECT_EQ(images[0].ParaId, t->GetParagraph(0)->GetParagraphId());
    // The image stands for one space at position 1, between 'a' and 'b'.
    EXPECT_EQ(Text(*t), "a b");
    EXPECT_EQ(FormatAt(*t, 1)->GetImageDesc(), images[0].ImageDesc.GetPtr());
    EXPECT_EQ(FormatAt(*t, 2)->GetImageDesc(), nullptr);
    EXPECT_NE(Html(*t).find("<IMG SRC=\"pic.png\" WIDTH=\"10\" HEIGHT=\"20\" HSPACE=\"-1\" ID=\"p\" ALIGN=\"right\">"),
              std::string::npos);
    // Without an array the tag is read and dropped.
    EXPECT_EQ(Text(*Parse("a<img src='x'>b")), "ab");
}

TEST(GMvTextHtml, WhatFollowsAnImageWithTheDefaultsTakesItsElementsFormat)
{
    // In the first case position 2 is the line break after the image; in the second, position 1 is
    // the tab. Each must take the enclosing FONT size (30 points, 600 twips) and carry no image.
    struct Case { const char* html; UPInt pos; } cases[] = {
        {"<font size='30'>x<img src='p'><br>y</font>", 2},
        {"<font size='30'><img src='p'><tab></font>", 1},
    };
    for (const Case& c : cases) {
        GMvTextHTMLImageTagInfoArray images;
        GPtr<GMvStyledText> t = Parse(c.html, true, false, &images);
        ASSERT_EQ(images.GetSize(), 1u) << c.html;
        EXPECT_EQ(FormatAt(*t, c.pos)->GetFontSizeInTwips(), 600) << c.html;
        EXPECT_EQ(FormatAt(*t, c.pos)->GetImageDesc(), nullptr) << c.html;
    }
}

// The image's format belongs to its own character: what follows takes the
// elements open there (the initial format when none), never the image nor
// an element that closed with it.
TEST(GMvTextHtml, AnImageKeepsItsFormatToItself)
{
    // Black, as the field's default format writes COLOR="#000000".
    const UInt32 initialColor = 0;
    struct Case { const char* html; const char* text; UPInt image; bool bold; bool italic; UInt32 color; } cases[] = {
        {"<font color='#FF0000'><img src='p'></font><font color='#00FF00'>text</font>", " text", 0, false, false,
         0x00FF00},
        {"<b><img src='p'></b><i>x</i>", " x", 0, false, true, initialColor},
        {"<p><b><img src='p'></b>q</p>", " q|", 0, false, false, initialColor},
        {"<b><img src='p'></b>after", " after", 0, false, false, initialColor},
        {"<b>x<img src='p'></b><i>y</i>", "x y", 1, false, true, initialColor},
        {"<i><b><img src='p'></b>x</i>", " x", 0, false, true, initialColor},
        {"<b><img src='p'></b><br>x", " |x", 0, false, false, initialColor},
        {"<b><img src='p'></b><tab>x", " \tx", 0, false, false, initialColor},
        {"<img src='p'><img src='q'>x", "  x", 1, false, false, initialColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        GMvTextHTMLImageTagInfoArray images;
        GPtr<GMvStyledText> t = Parse(c.html, true, false, &images);
        std::string text = Text(*t);
        for (char& ch : text)
            if (ch == '\n')
                ch = '|';
        ASSERT_EQ(text, c.text);
        ASSERT_FALSE(images.IsEmpty());
        // Back() is the last image read, which is the one at c.image in every case, including the
        // two-image case where c.image is 1.
        EXPECT_EQ(FormatAt(*t, c.image)->GetImageDesc(), images.Back().ImageDesc.GetPtr());
        // Every character after the image is checked, so a format that leaked from the image onto
        // any later character fails at that position.
        for (UPInt pos = c.image + 1; pos < text.size(); ++pos) {
            const GMvTextFormat* f = FormatAt(*t, pos);
            EXPECT_EQ(f->GetImageDesc(), nullptr) << pos;
            EXPECT_EQ(f->IsBold(), c.bold) << pos;
            EXPECT_EQ(f->IsItalic(), c.italic) << pos;
            EXPECT_EQ(f->GetColor32() & 0xFFFFFF, c.color) << pos;
        }
        // Written out and read again, the text after the image is still there.
        GMvTextHTMLImageTagInfoArray again;
        // The text is parsed again from its own HTML; only the prefix that the first text covers
        // must match.
        GPtr<GMvStyledText> second = Parse(Html(*t).c_str(), true, false, &again);
        EXPECT_EQ(Text(*second).substr(0, text.size()), Text(*t));
    }
}

TEST(GMvTextHtml, HostileInputEndsWithBoundedWork)
{
    struct Case { const char* what; std::string html; std::string text; } cases[] = {
        {"unterminated attribute", "ab<font color='#ff", "ab"},
        {"attribute at the end", "ab<b", "ab"},
        {"entity at the end", "ab&", "ab&"},
        {"numeric entity out of range", "&#99999999999;x", "&#99999999999;x"},
        {"unclosed comment", "ab<!-- cd", "ab"},
        {"end tag without close", "ab</b", "ab"},
        {"slash in a start tag", "ab<b / >cd", "ab"},
        // A "<" that cannot start a tag stays text rather than dropping the rest.
        {"lone angle bracket", "a < b", "a < b"},
        {"angle bracket before =", "a <= b", "a <= b"},
        {"angle bracket before <", "a << b", "a << b"},
        {"angle bracket before >", "a <> b", "a <> b"},
        {"nul ends the reading", std::string("ab\0cd", 5), "ab"},
        {"a UTF-8 sequence cut by the end", "ab\xD7", "ab"},
    };
    for (const Case& c : cases) {
        GPtr<GMvStyledText> t = FieldText();
        // The string's own size is passed, so the NUL in one case reaches the reader and ends the
        // text there.
        t->ParseHtml(c.html.data(), c.html.size(), nullptr, true, false);
        EXPECT_EQ(Text(*t), c.text) << c.what;
    }

    // Deep nesting and many unbalanced tags: every character is kept (work
    // that grew with the square of the input would not end here).
    std::string deep;
    // Each repetition opens B and FONT and adds one 'x', giving 50000 characters under 100000 open
    // elements.
    for (int i = 0; i < 50000; ++i)
        deep += "<b><font size='13'>x";
    // The end tags come after all the text, so they cannot change any character's format; they
    // exercise popping from a deep stack of mismatched elements.
    for (int i = 0; i < 50000; ++i)
        deep += "</i></p>";
    GPtr<GMvStyledText> t = Parse(deep.c_str());
    // None of the end tags adds a character: the length stays at the count of x's.
    EXPECT_EQ(t->GetLength(), 50000u);
    EXPECT_TRUE(FormatAt(*t, 49999)->IsBold());
    // Size 13 points is 260 twips; the last character still sits inside the innermost FONT.
    EXPECT_EQ(FormatAt(*t, 49999)->GetFontSizeInTwips(), 260);
}

} // namespace
