// Images laid out inline with text: image substitutions (one glyph for the
// characters they stand for) and images carried by a character's format,
// over the fixed-pitch test font (glyphs 200 twips wide, lines 400 high
// with the baseline at 300).
#include "TextFieldFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TextTest;

namespace {

typedef GMvTextLineBuffer::GlyphEntry Glyph;
typedef std::vector<std::string> Lines;

// An image of the given screen size whose bottom `below` twips hang under
// the baseline.
GPtr<GMvTextImageDesc> MakeImage(UInt32 width, UInt32 height, float below)
{
    GPtr<GMvTextImageDesc> d = GPtr<GMvTextImageDesc>::Adopt(new GMvTextImageDesc());
    d->ScreenWidth = width;
    d->ScreenHeight = height;
    d->Matrix = GMatrix2D::Translation(0, -(height - below));
    return d;
}

void Substitute(Field& f, const char16_t* text, GMvTextImageDesc* image)
{
    f.View->AddImageSubstitution((const wchar16*)text, std::char_traits<char16_t>::length(text), image);
    f.View->InvalidateLayout();
}

// The glyphs of a line as "<characters>:<advance>", images marked "img".
std::vector<std::string> GlyphsOf(const GMvTextLineBuffer::Line* line)
{
    std::vector<std::string> out;
    for (GMvTextLineBuffer::GlyphIterator it(*line); !it.IsFinished(); ++it) {
        const Glyph& g = it.GetGlyph();
        out.push_back(std::string(it.GetImage() ? "img" : "") + std::to_string(g.GetLength()) + ":" +
                      std::to_string(g.GetAdvance()));
    }
    return out;
}

TEST(GMvTextImageLayout, SubstitutionsAreOneGlyphAndWrapByTheImageWidth)
{
    struct Case { const char* what; float width; bool wrap; bool password; Lines lines; } cases[] = {
        {"no wrap", 4000, false, false, {"ab:)cd:)e"}},
        // No break point: the line ends before the first character that does not fit.
        {"wrap after the image", 1000, true, false, {"ab:)c", "d:)e"}},
        // The image's own width (without the 40 twips after it) must fit.
        {"wrap before the image", 500, true, false, {"ab", ":)", "cd", ":)", "e"}},
        {"password fields show no images", 4000, false, true, {"ab:)cd:)e"}},
    };
    GPtr<GMvTextImageDesc> smile = MakeImage(300, 400, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field f(c.width);
        f.View->SetWordWrap(c.wrap);
        f.View->SetPassword(c.password);
        f.View->SetText("ab:)cd:)e");
        Substitute(f, u":)", smile);
        EXPECT_EQ(f.LineTexts(), c.lines);
    }

    Field f(4000);
    f.View->SetText("ab:)cd:)e");
    Substitute(f, u":)", smile);
    EXPECT_EQ(GlyphsOf(f.Line(0)), (std::vector<std::string>{"1:200", "1:200", "img2:340", "1:200", "1:200",
                                                             "img2:340", "1:200", "0:100"}));
    EXPECT_EQ(f.Line(0)->GetTextLength(), 9u);
    // Queries see the image as the glyph of both its characters.
    GRectF box;
    ASSERT_TRUE(f.View->GetExactCharBoundaries(&box, 2));
    EXPECT_FLOAT_EQ(box.Right - box.Left, 300);
}

// A listener that wants to break lines, records what it is shown and keeps
// the default break.
class WrapRecorder : public GMvTextDocView::DocumentListener
{
public:
    WrapRecorder() { HandlerMask |= Wants_WordWrapping; }
    bool OnTranslatorWordWrapping(GMvTextDocView*, GMvTextWrapQuery* q) override
    {
        Text.assign((const char16_t*)q->Text, q->TextLength);
        CharX.assign(q->CharX, q->CharX + q->CharCount + 1);
        return false;
    }
    std::u16string Text;
    std::vector<float> CharX;
};

TEST(GMvTextImageLayout, TheWrappingListenerSeesSharedCharactersAsNoBreakSpaces)
{
    Field f(1000);
    WrapRecorder listener;
    f.View->SetListener(&listener);
    f.View->SetWordWrap(true);
    f.View->SetText("ab:)cdefg");
    Substitute(f, u":)", MakeImage(300, 400, 100));
    EXPECT_EQ(f.LineTexts(), (Lines{"ab:)c", "defg"}));
    EXPECT_EQ(listener.Text, u"ab:\u00A0cdefg");  // the last paragraph's closing 0 is not counted
    // a, b, the image, the character it shares, c and the right edge.
    EXPECT_EQ(listener.CharX, (std::vector<float>{0, 200, 400, 0, 740, 940}));
    f.View->SetListener(nullptr);
}

TEST(GMvTextImageLayout, TheTallestImageSetsTheLineMetricsUntilItGoes)
{
    Field f(4000);
    f.View->SetText("a*b\nc");
    EXPECT_EQ(f.Line(0)->GetHeight(), 400);
    GPtr<GMvTextImageDesc> star = MakeImage(200, 1000, 20);
    Substitute(f, u"*", star);
    // 980 above the baseline, 20 below it: the font's 100 twips of descent stay.
    EXPECT_EQ(f.Line(0)->GetBaseline(), 980);
    EXPECT_EQ(f.Line(0)->GetHeight(), 1080);
    EXPECT_EQ(f.Line(1)->GetOffsetY(), 1080);
    EXPECT_EQ(f.Line(1)->GetHeight(), 400);

    f.View->RemoveImageSubstitution(star);
    f.View->InvalidateLayout();
    EXPECT_EQ(f.Line(0)->GetHeight(), 400);
    EXPECT_EQ(f.Line(1)->GetOffsetY(), 400);
}

TEST(GMvTextImageLayout, AnImageInTheFormatIsNeitherWhiteSpaceNorABreak)
{
    // The HTML reader's image is a space carrying the image in its format.
    Field f(1000);
    f.View->SetWordWrap(true);
    f.View->SetText("a b cd");
    GMvTextFormat withImage;
    GPtr<GMvTextImageDesc> pic = MakeImage(160, 400, 100);
    withImage.SetImageDesc(pic);
    f.View->SetTextFormat(withImage, 3, 4);
    // "d" does not fit: the line breaks at the space before "b", since no
    // break opens after the image.
    EXPECT_EQ(f.LineTexts(), (Lines{"a ", "b cd"}));
    const Glyph& g = f.Line(1)->GetGlyphs()[1];
    EXPECT_TRUE(g.Has(Glyph::Flag_Image));
    EXPECT_FALSE(g.Has(Glyph::Flag_Invisible));  // drawn, and counted in the visible width
    EXPECT_EQ(g.GetAdvance(), 200);
    EXPECT_EQ(f.Line(1)->GetWidth(), 200 + 200 + 200 + 200 + 100);
}

TEST(GMvTextImageLayout, HundredsOfSubstitutionsOverALongTextKeepEveryCharacter)
{
    Field f(3000);
    f.View->SetWordWrap(true);
    std::vector<GPtr<GMvTextImageDesc>> images;
    for (int i = 0; i < 400; ++i) {
        images.push_back(MakeImage(20 + (UInt32)i * 150, 100 + (UInt32)i * 150, 0));
        std::u16string key = {char16_t('a' + i % 26), char16_t('a' + (i / 26) % 26)};
        if (i % 3 == 0)
            key += u"0123456789abc";  // 15 characters
        f.View->AddImageSubstitution((const wchar16*)key.data(), key.size(), images.back());
    }
    EXPECT_EQ(f.View->GetImageSubstitutionCount(), 400u);
    std::string text;
    for (int i = 0; i < 6000; ++i)
        text += (i % 11 == 10) ? ' ' : char('a' + (i * 7) % 26);
    text += "aa0123456789abc";
    f.View->SetText(text.c_str());
    UPInt chars = 0, images15 = 0;
    for (UPInt i = 0; i < f.View->GetLinesCount(); ++i) {
        chars += f.Line(i)->GetTextLength();
        for (GMvTextLineBuffer::GlyphIterator it(*f.Line(i)); !it.IsFinished(); ++it)
            images15 += it.GetImage() && it.GetGlyph().GetLength() == 15;
    }
    EXPECT_EQ(chars, text.size());
    EXPECT_EQ(images15, 1u);  // the longest substitution wins at the end
}

TEST(GMvTextImageLayout, DescriptorsBeyondEveryLimitStayBounded)
{
    // Sizes and offsets no script can give, laid out three times over.
    Field f(4000);
    f.View->SetText("*\n*\n*");
    GPtr<GMvTextImageDesc> huge = MakeImage(0xFFFFFFFFu, 0xFFFFFFFFu, 0);
    huge->Matrix = GMatrix2D::Translation(0, -3.0e9f);
    Substitute(f, u"*", huge);
    ASSERT_EQ(f.View->GetLinesCount(), 3u);
    EXPECT_EQ(f.Line(0)->GetGlyphs()[0].GetAdvance(), 65535);
    EXPECT_EQ(f.Line(0)->GetBaseline(), 65535);
    EXPECT_EQ(f.Line(0)->GetHeight(), 65535 + 100);  // the font's descent below
    EXPECT_EQ(f.Line(2)->GetOffsetY(), 2 * (65535 + 100));
    EXPECT_GT(f.Line(2)->GetOffsetY(), f.Line(1)->GetOffsetY());
}

}  // namespace
