/*
 * Tests how a GMvTranslator proposes word-wrap points. Each test fills a GMvLineFormatDesc through
 * a Line, calls OnWordWrapping and checks three things: the returned flag, ProposedWordWrapPoint
 * and UseHyphenation. The mode passed to the constructor picks the behaviour: mode 0 proposes
 * nothing, and the single bits 0x1, 0x2, 0x4 and 0x8 give the cases checked below. The last test
 * calls the static prohibition lookups directly.
 */
#include "Gmv/Kernel/GMvTranslator.h"
#include "Gmv/Kernel/GPtr.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Desc points into this object's own Text and Widths buffers, so a Line must stay where it was
// built while Desc is used.
struct Line
{
    std::u16string Text;
    std::vector<float> Widths;
    GMvLineFormatDesc Desc{};

    Line(std::u16string text, UPInt n, UPInt proposed = 0, float available = 100, float perChar = 10)
        : Text(std::move(text))
    {
        // Widths are cumulative. With perChar 10, "abc" gives 10, 20 and 30, so Widths[i] is where
        // character i ends.
        for (size_t i = 0; i < Text.size(); ++i)
            Widths.push_back(perChar * (float)(i + 1)); // width up to and including character i
        Desc.pParaText = reinterpret_cast<const wchar16*>(Text.c_str());
        Desc.ParaTextLen = Text.size();
        Desc.pWidths = Widths.data();
        Desc.LineStartPos = 0;
        Desc.NumCharsInLine = n;
        Desc.VisibleRectWidth = available;
        Desc.DashSymbolWidth = 5;
        Desc.ProposedWordWrapPoint = proposed;
    }
};

// Adopt takes the new object's only reference, so the temporary returned here frees the translator
// at the end of each full expression.
GPtr<GMvTranslator> Make(unsigned mode) { return GPtr<GMvTranslator>::Adopt(new GMvTranslator(mode)); }

TEST(GMvTranslator, DefaultModeNeverProposes)
{
    Line l(u"some text here", 8, 3);
    // In mode 0 the call returns false and leaves the proposed point of 3 untouched.
    EXPECT_FALSE(Make(0)->OnWordWrapping(&l.Desc));
    EXPECT_EQ(3u, l.Desc.ProposedWordWrapPoint);
    EXPECT_FALSE(l.Desc.UseHyphenation);
}

TEST(GMvTranslator, IdeographicBreaks)
{
    struct Case { unsigned Mode; std::u16string Text; UPInt N; UPInt Expected; const char* Why; } cases[] = {
        {0x2, std::u16string(8, u'\u4E00'), 5, 4, "break before the last ideograph that fits"},
        {0x2, u"abc def", 6, 4, "start of the second word"},
        {0x4, u"\u4E00\u4E00\u4E00\u3002\u4E00\u4E00", 4, 2, "no break before an ideographic full stop"},
        {0x2, u"\u4E00\u4E00\u4E00\u3002\u4E00\u4E00", 4, 3, "without the table the full stop may start a line"},
        {0x4, u"\u4E00\u4E00\u300C\u4E00\u4E00", 4, 2, "no break after an opening bracket"},
        {0x8, u"\uD55C\uAD6D\uC5B4\uD55C\uAD6D\uC5B4", 5, 4, "Hangul without spaces: n - 1"},
        {0x8, u"\uD55C\uAD6D \uC5B4\uD55C\uAD6D", 5, 3, "Hangul breaks at the space"},
        {0x2, u"     ", 4, 3, "spaces up to the end: n - 1"},
        {0x2, u"abcdefgh", 6, 5, "no break opportunity: n - 1"},
        {0x2, u"well-known", 8, 5, "break after a hyphen"},
    };
    // Each case gets a fresh translator and a fresh Line with proposed point 0. Why labels any
    // failed expectation.
    for (const Case& c : cases) {
        Line l(c.Text, c.N);
        EXPECT_TRUE(Make(c.Mode)->OnWordWrapping(&l.Desc)) << c.Why;
        EXPECT_EQ(c.Expected, l.Desc.ProposedWordWrapPoint) << c.Why;
    }
}

TEST(GMvTranslator, HyphenationAfterAVowelThatFits)
{
    // "computer" overflowing after its sixth letter; each letter 10 wide, dash 5.
    Line l(u"computer", 8, 6, 60);
    EXPECT_TRUE(Make(0x1)->OnWordWrapping(&l.Desc));
    EXPECT_EQ(5u, l.Desc.ProposedWordWrapPoint); // "compu-": u at index 4, 50 + 5 < 60
    EXPECT_TRUE(l.Desc.UseHyphenation);

    // "rhythm" offers no vowel to break after, so nothing is proposed.
    Line none(u"rhythm", 6, 4, 100);
    EXPECT_FALSE(Make(0x1)->OnWordWrapping(&none.Desc));
    // With proposed point 0 there is no overflow position to search back from, so no hyphenation
    // is offered.
    Line zero(u"computer", 8, 0, 60);
    EXPECT_FALSE(Make(0x1)->OnWordWrapping(&zero.Desc));
}

TEST(GMvTranslator, ProhibitionTable)
{
    EXPECT_TRUE(GMvTranslator::IsProhibitedAtLineStart(0x3002));
    EXPECT_TRUE(GMvTranslator::IsProhibitedAtLineEnd(0x300C));
    // The same code can sit in both the line-start table and the line-end table.
    EXPECT_TRUE(GMvTranslator::IsProhibitedAtLineStart(0x0022));
    EXPECT_TRUE(GMvTranslator::IsProhibitedAtLineEnd(0x0022));
    EXPECT_FALSE(GMvTranslator::IsProhibitedAtLineStart(0x4E00));
    EXPECT_FALSE(GMvTranslator::IsProhibitedAtLineEnd(0xFFE6 + 1));
}

} // namespace
