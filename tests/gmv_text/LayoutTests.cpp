// Document view layout over the fixed-pitch test font (TextFieldFixture.h).
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GMvTranslator.h"
#include "Gmv/Kernel/GStd.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Text/GMvFontHandle.h"
#include "Gmv/Text/GMvFontManager.h"
#include "Gmv/Text/GMvTextDocView.h"
#include "Gmv/Text/GMvTextWordWrap.h"
#include "TextFieldFixture.h"
#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TextTest;

namespace {

// A listener that hands line breaking to a translator, as a text field does.
class TranslatorListener : public GMvTextDocView::DocumentListener
{
public:
    explicit TranslatorListener(unsigned mode) : TranslatorListener(new GMvTranslator(mode)) {}
    explicit TranslatorListener(GMvTranslator* adopted) : Translator(GPtr<GMvTranslator>::Adopt(adopted))
    {
        HandlerMask |= Wants_WordWrapping;
    }
    bool OnTranslatorWordWrapping(GMvTextDocView*, GMvTextWrapQuery* q) override
    {
        return GMv_TranslatorWordWrap(Translator, q);
    }
    GPtr<GMvTranslator> Translator;
};

// A host's translator that keeps what each word-wrap query gave it and
// lets the layout break by its own rule.
class RecordingTranslator : public GMvTranslator
{
public:
    RecordingTranslator() : GMvTranslator(WWT_Default) {}
    bool OnWordWrapping(GMvLineFormatDesc* desc) override
    {
        Queries.push_back(*desc);
        Widths.emplace_back(desc->pWidths, desc->pWidths + desc->NumCharsInLine + 1);
        Texts.emplace_back(desc->pParaText, desc->pParaText + desc->ParaTextLen);
        Queries.back().pWidths = nullptr;  // the layout's buffers, gone after the call
        Queries.back().pParaText = nullptr;
        return false;
    }
    std::vector<GMvLineFormatDesc> Queries;
    std::vector<std::vector<float>> Widths;
    std::vector<std::u16string> Texts;  // the paragraph text of each query, as long as it was said to be
};

typedef std::vector<std::string> Lines;

TEST(GMvTextLayout, BreaksLinesAtSeveralWidths)
{
    struct Case { const char* what; const char* text; float width; bool wrap; bool password; Lines lines; } cases[] = {
        {"no wrap", "The quick brown fox", 2000, false, false, {"The quick brown fox"}},
        {"wrap at a space", "The quick brown fox", 2000, true, false, {"The quick ", "brown fox"}},
        {"spaces stay on the upper line", "ab   cd", 600, true, false, {"ab   ", "cd"}},
        {"after a dash", "a-b", 500, true, false, {"a-", "b"}},
        {"a long word breaks where it stops fitting", "abcdefghij", 1000, true, false, {"abcde", "fghij"}},
        {"zero width keeps one character a line", "abc", 0, true, false, {"a", "b", "c"}},
        {"negative width", "ab", -500, true, false, {"a", "b"}},
        {"password has no break point", "ab cd", 600, true, true, {"ab ", "cd"}},
        {"paragraph breaks", "ab\ncd\n", 2000, false, false, {"ab|", "cd|", ""}},
        {"empty field has one line", "", 2000, true, false, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field f(c.width);
        f.View->SetWordWrap(c.wrap);
        f.View->SetPassword(c.password);
        f.View->SetText(c.text);
        EXPECT_EQ(f.LineTexts(), c.lines);
        UPInt chars = 0;
        for (UPInt i = 0; i < f.View->GetLinesCount(); ++i)
            chars += f.Line(i)->GetTextLength();
        EXPECT_EQ(chars, std::strlen(c.text));  // every character is kept
    }
}

TEST(GMvTextLayout, LineMetrics)
{
    Field f(4000);
    f.View->SetText("ab\ncd");
    const GMvTextLineBuffer::Line* l0 = f.Line(0);
    EXPECT_EQ(l0->GetHeight(), 400);
    EXPECT_EQ(l0->GetBaseline(), 300);
    EXPECT_EQ(l0->GetOffsetY(), 0);
    EXPECT_EQ(f.Line(1)->GetOffsetY(), 400);
    // The end character lays out as half a space; it is white space.
    EXPECT_EQ(l0->GetWidth(), 2 * 200 + 100);
    const GMvTextLineBuffer::GlyphEntry* g = l0->GetGlyphs();
    EXPECT_EQ(g[0].GetIndex(), 'a');
    EXPECT_FLOAT_EQ(g[0].GetFontSize(), 20);
    EXPECT_TRUE(g[2].Has(GMvTextLineBuffer::GlyphEntry::Flag_NewLine));
    EXPECT_EQ(f.View->GetTextHeight(), 800u);
    EXPECT_EQ(f.View->GetTextWidth(), 500u);

    GMvTextParagraphFormat leading;
    leading.SetLeading(3);
    f.View->SetParagraphFormat(leading, 0, -1);
    EXPECT_EQ(f.Line(0)->GetLeading(), 60);
    EXPECT_EQ(f.Line(1)->GetOffsetY(), 460);

    // A font without ascent or descent: 960 and 64 of the em.
    Field zero(4000, 4000, new FixedFont(0, 0));
    zero.View->SetText("x");
    EXPECT_EQ(zero.Line(0)->GetBaseline(), 375);
    EXPECT_EQ(zero.Line(0)->GetHeight(), 400);
}

TEST(GMvTextLayout, AlignmentAndJustification)
{
    struct Case { GMvTextParagraphFormat::AlignType align; bool wrap; SInt32 x0; SInt32 width0; } cases[] = {
        {GMvTextParagraphFormat::Align_Left, false, 0, 3900},
        {GMvTextParagraphFormat::Align_Right, false, 5000 - 3800, 3800},
        {GMvTextParagraphFormat::Align_Center, false, 2500 - 1900, 3800},
    };
    for (const Case& c : cases) {
        Field f(5000);
        f.View->SetWordWrap(c.wrap);
        f.View->SetText("The quick brown fox");
        GMvTextParagraphFormat p;
        p.SetAlignment(c.align);
        f.View->SetParagraphFormat(p, 0, -1);
        EXPECT_EQ(f.Line(0)->GetOffsetX(), c.x0) << c.align;
        EXPECT_EQ(f.Line(0)->GetWidth(), c.width0) << c.align;
    }

    // Justified: the inner space of "The quick " takes the rest of the line.
    Field j(2000);
    j.View->SetWordWrap(true);
    j.View->SetText("The quick brown fox");
    GMvTextParagraphFormat p;
    p.SetAlignment(GMvTextParagraphFormat::Align_Justify);
    j.View->SetParagraphFormat(p, 0, -1);
    const GMvTextLineBuffer::GlyphEntry* g = j.Line(0)->GetGlyphs();
    const SInt32 h = (2000 - 30) - 1800;
    EXPECT_EQ(g[3].GetAdvance(), 200 + h);
    EXPECT_EQ(g[0].GetAdvance(), 200);
    EXPECT_EQ(j.Line(0)->GetWidth(), 2000 + h);
    // The last line of the paragraph is not widened.
    EXPECT_EQ(j.Line(1)->GetGlyphs()[5].GetAdvance(), 200);
}

TEST(GMvTextLayout, BulletsIndentsAndTabs)
{
    Field f(1500);
    f.View->SetWordWrap(true);
    f.View->SetText("aaa bbb");
    GMvTextParagraphFormat p;
    p.SetBullet(true);
    p.SetLeftMargin(5);
    f.View->SetParagraphFormat(p, 0, -1);
    const GMvTextLineBuffer::Line* first = f.Line(0);
    EXPECT_EQ(first->GetOffsetX(), 100 + 400);
    EXPECT_EQ(first->GetGlyphs()[0].GetIndex(), 0x2022);
    EXPECT_EQ(first->GetGlyphs()[0].GetAdvance(), 300);
    EXPECT_EQ(first->GetGlyphs()[0].GetLength(), 0u);
    EXPECT_NEAR(first->GetGlyphs()[0].GetFontSize(), 20.0f * 2 / 3, 1.0f / 16);
    EXPECT_EQ(f.LineTexts(), (Lines{"aaa ", "bbb"}));
    EXPECT_EQ(f.Line(1)->GetOffsetX(), 100);

    // Tabs: to the stops while they last, then to multiples of the interval.
    Field t(8000);
    t.View->SetText("a\tb\tc\td");
    GMvTextParagraphFormat stops;
    const UInt32 positions[] = {30};
    stops.SetTabStops(positions, 1);
    t.View->SetParagraphFormat(stops, 0, -1);
    const GMvTextLineBuffer::GlyphEntry* g = t.Line(0)->GetGlyphs();
    EXPECT_EQ(g[1].GetAdvance(), 600 - 200);         // to the stop at 30 px
    const SInt32 interval = 8 * ((2 * 20 + 8) / 8) * 20;  // 48 px
    EXPECT_EQ(g[3].GetAdvance(), interval - 800);    // pen 800: to 960
    EXPECT_EQ(g[5].GetAdvance(), 2 * interval - 1160);
}

TEST(GMvTextLayout, KerningAndLetterSpacing)
{
    Field f(8000);
    f.View->SetText("AVA");
    GMvTextFormat k;
    k.SetKerning(true);
    f.View->SetTextFormat(k, 0, -1);
    const GMvTextLineBuffer::GlyphEntry* g = f.Line(0)->GetGlyphs();
    EXPECT_EQ(g[0].GetAdvance(), 200 - 100);  // A before V: -256 units at 20 px
    EXPECT_EQ(g[1].GetAdvance(), 200);
    GMvTextFormat spacing;
    spacing.SetLetterSpacing(2);
    f.View->SetTextFormat(spacing, 0, -1);
    EXPECT_EQ(f.Line(0)->GetGlyphs()[1].GetAdvance(), 240);

    // The kerned advance is truncated as a whole: at 251 twips "A" advances
    // 125.5 and the pair takes 62.75 off, which leaves 62 (not 125 - 62).
    Field odd(8000);
    odd.View->SetText("AV");
    GMvTextFormat sized;
    sized.SetKerning(true);
    sized.SetFontSize(12.55f);
    odd.View->SetTextFormat(sized, 0, -1);
    EXPECT_EQ(odd.Line(0)->GetGlyphs()[0].GetAdvance(), 62);
    EXPECT_EQ(odd.Line(0)->GetGlyphs()[1].GetAdvance(), 125);
}

TEST(GMvTextLayout, KerningMovesThePenWithTheAdvance)
{
    GMvTextFormat kerning;
    kerning.SetKerning(true);

    // Right-aligned "AVA": its advances add up to 500 twips, and the line ends
    // at the right edge; the text's width is its pen width (with the NUL's 100).
    Field right(8000);
    right.View->SetText("AVA");
    right.View->SetTextFormat(kerning, 0, -1);
    GMvTextParagraphFormat p;
    p.SetAlignment(GMvTextParagraphFormat::Align_Right);
    right.View->SetParagraphFormat(p, 0, -1);
    EXPECT_EQ(right.Line(0)->GetOffsetX(), 8000 - 500);
    EXPECT_EQ(right.Line(0)->GetWidth(), 500);
    EXPECT_EQ(right.View->GetTextWidth(), 600u);

    // A tab after the kerned pair ends exactly at its stop (30 px).
    Field tab(8000);
    tab.View->SetText("AV\tx");
    tab.View->SetTextFormat(kerning, 0, -1);
    GMvTextParagraphFormat stops;
    const UInt32 positions[] = {30};
    stops.SetTabStops(positions, 1);
    tab.View->SetParagraphFormat(stops, 0, -1);
    const GMvTextLineBuffer::GlyphEntry* g = tab.Line(0)->GetGlyphs();
    EXPECT_EQ(g[0].GetAdvance() + g[1].GetAdvance() + g[2].GetAdvance(), 600);

    // Word wrap tests the kerned pen; a line that ends before the kerned
    // character takes its pair's kerning back.
    struct Case { const char* what; const char* text; float width; Lines lines; SInt32 width0; } cases[] = {
        {"a kerned pair that fits stays on the line", "AV", 300, {"AV"}, 400},
        {"the kerning of a wrapped pair is taken back", "AAV", 400, {"AA", "V"}, 400},
        {"the wrap at a space keeps its line's kerning", "AV AV", 500, {"AV ", "AV"}, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field f(c.width);
        f.View->SetWordWrap(true);
        f.View->SetText(c.text);
        f.View->SetTextFormat(kerning, 0, -1);
        EXPECT_EQ(f.LineTexts(), c.lines);
        SInt32 sum = 0;
        for (unsigned i = 0; i < f.Line(0)->GetGlyphCount(); ++i)
            sum += f.Line(0)->GetGlyphs()[i].GetAdvance();
        EXPECT_EQ(f.Line(0)->GetWidth(), c.width0);
        EXPECT_EQ(sum, c.width0) << "the width is the sum of the stored advances";
    }

    // The translator is given the kerned positions: "AVAA" in 25 px fits "AVA".
    Field wrapped(500);
    auto* translator = new RecordingTranslator();
    TranslatorListener listener(translator);
    wrapped.View->SetListener(&listener);
    wrapped.View->SetWordWrap(true);
    wrapped.View->SetText("AVAA");
    wrapped.View->SetTextFormat(kerning, 0, -1);
    EXPECT_EQ(wrapped.LineTexts(), (Lines{"AVA", "A"}));
    ASSERT_EQ(translator->Queries.size(), 1u);
    EXPECT_EQ(translator->Widths[0], (std::vector<float>{0, 5, 15, 25}));
}

TEST(GMvTextLayout, AutoSizeAndAutoFit)
{
    Field f(1000);
    f.View->SetAutoWidth(true);
    f.View->SetAutoHeight(true);
    f.View->SetAutoSizeAlign(GMvTextDocView::AutoSize_Right);
    f.View->SetText("abcdefgh");
    f.View->Format();
    const GRectF r = f.View->GetViewRect();
    EXPECT_FLOAT_EQ(r.Right, 1080);  // the right edge stays
    EXPECT_FLOAT_EQ(r.Width(), 8 * 200 + 100 + 80);
    EXPECT_FLOAT_EQ(r.Height(), 400 + 80);
    f.View->SetText("abcdefghijkl");
    f.View->Format();
    EXPECT_LT(f.View->GetViewRect().Left, r.Left);  // grows leftward

    // Shrink: twice too wide, drawn at half size.
    Field s(1000, 4000);
    s.View->SetAutoFit(GMvTextDocView::AutoFit_Shrink);
    s.View->SetText("abcdefghij");  // 2100 twips
    s.View->Format();
    EXPECT_LE(s.View->GetTextWidth(), 1000u);
    EXPECT_NEAR(s.Line(0)->GetGlyphs()[0].GetFontSize(), 20.0f * 1000 / 2100, 0.1f);
    // Never below six pixels a line.
    Field tiny(100, 4000);
    tiny.View->SetAutoFit(GMvTextDocView::AutoFit_Shrink);
    tiny.View->SetText("abcdefghijklmnopqrstuvwxyz");
    tiny.View->Format();
    EXPECT_GE(tiny.Line(0)->GetHeight(), 119);

    // Vertical alignment moves the text rectangle inside the view.
    Field v(1000, 1000);
    v.View->SetVAlign(GMvTextDocView::VAlign_Bottom);
    v.View->SetText("x");
    v.View->Format();
    EXPECT_FLOAT_EQ(v.View->GetTextRect().Top, 40 + 1000 - 400);
}

// Auto-fit scales the text width as it scales the lines, in float: the
// text width is its widest line's (a double product would end a twip short
// of the area it was fitted to).
TEST(GMvTextLayout, AutoFitScalesTheTextWidthAsItsLines)
{
    for (float width : {104.0f, 113.0f, 141.0f}) {
        SCOPED_TRACE(width);
        Field f(width);
        f.View->SetAutoFit(GMvTextDocView::AutoFit_Shrink);
        f.View->SetText("a");  // 300 twips
        f.View->Format();
        EXPECT_EQ(f.View->GetTextWidth(), UInt32(width));
        EXPECT_EQ(f.Line(0)->GetWidth(), SInt32(width));
    }
}

// The scroll limits take the text rectangle's size off before they cut to
// whole twips: 900 twips of text in a 895.5-twip field scroll 4.5 twips,
// so 4. Far down a long text (line tops past 2^25 twips, where floats step
// by 4) a line one twip above the last page is still above it.
TEST(GMvTextLayout, ScrollLimitsSubtractTheExactSizeBeforeTruncating)
{
    Field wide(895.5f);
    wide.View->SetText("abcd");
    EXPECT_EQ(wide.View->GetTextWidth(), 900u);
    EXPECT_EQ(wide.View->GetMaxHScroll(), 4u);

    // 602 lines of 65535 twips; a page of two lines less a twip shows the
    // last line and all but one twip of the line above it.
    Field tall(100, 2 * 65535 - 1);
    tall.View->SetWordWrap(true);
    GMvTextFormat big;
    big.SetFontSize(100000);
    tall.View->SetDefaultTextFormat(tall.View->GetDocument()->GetDefaultTextFormat()->Merge(big));
    tall.View->SetText(std::string(602, 'w').c_str());
    ASSERT_EQ(tall.View->GetLinesCount(), 602u);
    ASSERT_EQ(tall.Line(600)->GetOffsetY(), 600 * 65535);
    EXPECT_EQ(tall.View->GetMaxVScroll(), 601u);
}

// A resize that keeps the height does not lay the text out again; the text
// keeps the place its vertical alignment gave it (moved with the view).
TEST(GMvTextLayout, VerticalAlignmentSurvivesAResizeThatKeepsTheHeight)
{
    struct Case { const char* what; GMvTextDocView::VAlign align; GRectF rect; float top; } cases[] = {
        {"bottom, wider", GMvTextDocView::VAlign_Bottom, GRectF(0, 0, 3080, 2080), 40 + 2000 - 400},
        {"center, narrower", GMvTextDocView::VAlign_Center, GRectF(0, 0, 500, 2080), 40 + 1000 - 200},
        {"bottom, moved down", GMvTextDocView::VAlign_Bottom, GRectF(0, 300, 1080, 2380), 340 + 2000 - 400},
        {"top, wider", GMvTextDocView::VAlign_Top, GRectF(0, 0, 3080, 2080), 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field f(1000, 2000);
        f.View->SetVAlign(c.align);
        f.View->SetText("x");
        f.View->Format();
        f.View->SetViewRect(c.rect);
        EXPECT_FALSE(f.View->IsFormatPending());
        EXPECT_FLOAT_EQ(f.View->GetTextRect().Top, c.top);
        EXPECT_FLOAT_EQ(f.View->GetTextRect().Left, c.rect.Left + 40);
        EXPECT_FLOAT_EQ(f.View->GetTextRect().Right, c.rect.Right - 40);
        // A later format pass puts it at the same place.
        f.View->InvalidateLayout();
        f.View->Format();
        EXPECT_FLOAT_EQ(f.View->GetTextRect().Top, c.top);
    }
}

TEST(GMvTextLayout, OnlyChangedParagraphsAreLaidOutAgain)
{
    Field f(4000);
    f.View->SetText("one\ntwo\nthree\nfour\nfive");
    f.View->Format();
    std::vector<const GMvTextLineBuffer::Line*> before;
    for (UPInt i = 0; i < 5; ++i)
        before.push_back(f.Line(i));
    const wchar16 x[] = {'X', '\n', 'Y', 0};
    f.View->GetDocument()->InsertText(x, 10, -1, true);  // into "three": one line more
    f.View->Format();
    ASSERT_EQ(f.View->GetLinesCount(), 6u);
    EXPECT_EQ(f.Line(0), before[0]);
    EXPECT_EQ(f.Line(1), before[1]);
    EXPECT_EQ(f.Line(4), before[3]);  // kept, moved down
    EXPECT_EQ(f.Line(5), before[4]);
    EXPECT_EQ(f.Line(5)->GetOffsetY(), 5 * 400);
    EXPECT_EQ(f.LineTexts(), (Lines{"one|", "two|", "thX|", "Yree|", "four|", "five"}));
    f.View->GetDocument()->Remove(4, 4);  // "two\n" goes
    EXPECT_EQ(f.LineTexts().size(), 5u);
    EXPECT_EQ(f.LineTexts()[1], "thX|");
}

TEST(GMvTextLayout, HugeSizesEndAndKeepEveryCharacter)
{
    Field f(100);
    f.View->SetWordWrap(true);
    GMvTextFormat big;
    big.SetFontSize(100000);  // the ceiling: 65535 twips
    f.View->SetDefaultTextFormat(f.View->GetDocument()->GetDefaultTextFormat()->Merge(big));
    std::string word(3000, 'w');
    f.View->SetText(word.c_str());
    f.View->Format();
    EXPECT_EQ(f.View->GetLinesCount(), 3000u);
    EXPECT_EQ(f.Line(0)->GetHeight(), 65535);
    EXPECT_EQ(f.Line(1)->GetOffsetY(), 65535);
}

// One line of 70000 glyphs of 32767 twips: the advances before the last
// ones add up past what an int holds, and their boxes stay where the
// glyphs are.
TEST(GMvTextLayout, BoxesFarAlongALineKeepTheirPlaces)
{
    Field f(100);
    GMvTextFormat big;
    big.SetFontSize(100000);  // the ceiling: 65535 twips, glyphs of 32767
    f.View->SetDefaultTextFormat(f.View->GetDocument()->GetDefaultTextFormat()->Merge(big));
    f.View->SetText(std::string(70000, 'w').c_str());
    ASSERT_EQ(f.View->GetLinesCount(), 1u);
    const float left = 69999.0f * 32767 + 40;
    GRectF r;
    ASSERT_TRUE(f.View->GetCharBoundaries(&r, 69999));
    EXPECT_FLOAT_EQ(r.Left, left);
    ASSERT_TRUE(f.View->GetExactCharBoundaries(&r, 69999));
    EXPECT_FLOAT_EQ(r.Left, left);
}

// Lines whose text position passes 24 bits keep it, whether laid out there
// or moved there by an insertion before them.
TEST(GMvTextLayout, LinesFarIntoTheTextKeepTheirPositions)
{
    Field f(4000);
    // One image stands for fifteen characters: few glyphs for a long text.
    GPtr<GMvTextImageDesc> image = GPtr<GMvTextImageDesc>::Adopt(new GMvTextImageDesc());
    f.View->AddImageSubstitution(u"aaaaaaaaaaaaaaa", 15, image);
    const UPInt paragraphs = 16, paragraphLength = 1 << 20;  // the end character included
    std::u16string text(paragraphs * paragraphLength - 2, u'a');
    for (UPInt i = 1; i <= paragraphs; ++i)
        text[i * paragraphLength - 3] = u'\n';
    text += u"b";
    f.View->SetText(text.data(), (SPInt)text.size());
    ASSERT_EQ(f.View->GetLinesCount(), paragraphs + 1);
    EXPECT_EQ(f.View->GetLineOffset(paragraphs), 0xFFFFFE);  // the last that a short line holds

    const wchar16 two[] = {'x', 'y'};
    f.View->GetDocument()->InsertText(two, 0, 2, true);
    EXPECT_EQ(f.View->GetLineOffset(paragraphs), 0x1000000);
    EXPECT_EQ(f.View->GetLineIndexOfChar(0x1000000), (SPInt)paragraphs);
}

TEST(GMvTextLayout, MissingFontsAndGlyphsAreLoggedOnce)
{
    Field f(4000);
    GMvTextFormat other;
    other.SetFontList("Nowhere");
    f.View->SetDefaultTextFormat(other);  // no handle: looked up by name
    f.View->SetText("ab#");
    f.View->Format();
    EXPECT_EQ(f.Log->Count("Missing font \"Nowhere\""), 1);
    f.View->SetText("cd");
    f.View->Format();
    EXPECT_EQ(f.Log->Count("Missing font"), 1);
    f.View->SetTextFormat(other, 0, -1);
    f.View->Format();
    EXPECT_EQ(f.Log->Count("Missing font"), 2);

    Field g(4000);
    g.View->SetText("a#b#");
    g.View->Format();
    EXPECT_EQ(g.Log->Count("glyph '#' (0x23)"), 1);
    EXPECT_EQ(g.Line(0)->GetGlyphs()[1].GetIndex(), -1);
}

TEST(GMvTextLayout, APasswordShowsItsParagraphEndAsAStar)
{
    // The end character of "ab": half a space, or a whole "*" in a password.
    struct Case { bool password; int index; SInt32 advance; } cases[] = {{false, ' ', 100}, {true, '*', 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        Field f(4000);
        f.View->SetPassword(c.password);
        f.View->SetText("ab\ncd");
        const GMvTextLineBuffer::Line* l = f.Line(0);
        ASSERT_EQ(l->GetGlyphCount(), 3u);
        EXPECT_EQ(l->GetGlyphs()[2].GetIndex(), c.index);
        EXPECT_EQ(l->GetGlyphs()[2].GetAdvance(), c.advance);
        EXPECT_EQ(f.LineTexts(), (Lines{"ab|", "cd"}));
    }
}

TEST(GMvTextLayout, TranslatorTakesPartInLineBreaking)
{
    // Hyphenation: "computer" overflowing after "comput" (60 pixels) breaks
    // after the last vowel that fits with a dash. The dash is given in font
    // units (512 of the fixed font, read as 25.6 pixels), so "compu" + 25.6
    // does not fit and the word breaks after "co".
    Field f(1200);
    TranslatorListener hyphen(GMvTranslator::WWT_Hyphenation);
    f.View->SetListener(&hyphen);
    f.View->SetWordWrap(true);
    f.View->SetText("computer");
    EXPECT_EQ(f.LineTexts(), (Lines{"co", "mputer"}));
    const GMvTextLineBuffer::Line* l = f.Line(0);
    ASSERT_EQ(l->GetGlyphCount(), 3u);
    EXPECT_EQ(l->GetGlyphs()[2].GetIndex(), '-');
    // Its bounds' right edge, 512 units (200 twips at 20 pixels), plus 20 twips.
    EXPECT_EQ(l->GetGlyphs()[2].GetAdvance(), 220);

    // Going back to the start of a bulleted first line keeps the bullet's
    // 15 pixels: "co" then follows it.
    Field bulleted(1500);
    TranslatorListener bulletHyphen(GMvTranslator::WWT_Hyphenation);
    bulleted.View->SetListener(&bulletHyphen);
    bulleted.View->SetWordWrap(true);
    bulleted.View->SetText("computer");
    GMvTextParagraphFormat bullet;
    bullet.SetBullet(true);
    bulleted.View->SetParagraphFormat(bullet, 0, -1);
    EXPECT_EQ(bulleted.LineTexts(), (Lines{"co", "mputer"}));
    EXPECT_EQ(bulleted.Line(0)->GetGlyphs()[0].GetAdvance(), 300);
    EXPECT_EQ(bulleted.Line(0)->GetWidth(), 300 + 2 * 200 + 220);

    // Mode 0 never breaks: the layout's own rule applies.
    Field plain(1200);
    TranslatorListener none(GMvTranslator::WWT_Default);
    plain.View->SetListener(&none);
    plain.View->SetWordWrap(true);
    plain.View->SetText("computer");
    EXPECT_EQ(plain.LineTexts(), (Lines{"comput", "er"}));
}

// The paragraph given to the translator is as long as its text: the end
// character of a paragraph counts, the closing 0 of the last one does not.
TEST(GMvTextLayout, TheTranslatorIsGivenTheParagraphsTextLength)
{
    Field f(500);
    auto* translator = new RecordingTranslator();
    TranslatorListener listener(translator);
    f.View->SetListener(&listener);
    f.View->SetWordWrap(true);
    f.View->SetText("aa bb\ncc dd");
    EXPECT_EQ(f.LineTexts(), (Lines{"aa ", "bb|", "cc ", "dd"}));
    ASSERT_EQ(translator->Texts.size(), 2u);
    EXPECT_EQ(translator->Texts[0], u"aa bb\n");
    EXPECT_EQ(translator->Texts[1], u"cc dd");
}

TEST(GMvTextLayout, TheTranslatorIsGivenTheRectanglesWidthLessTheBulletAndTheDashInFontUnits)
{
    // A 75-pixel text rectangle, margins of 3 and 4 pixels, an indent of 2,
    // a bullet: neither margins nor indent are taken from the width the
    // translator is given, only the bullet's 15 pixels on the first line.
    Field f(1500);
    auto* translator = new RecordingTranslator();
    TranslatorListener listener(translator);
    f.View->SetListener(&listener);
    f.View->SetWordWrap(true);
    f.View->SetText("aa bb cc dd ee");
    GMvTextParagraphFormat p;
    p.SetBullet(true);
    p.SetLeftMargin(3);
    p.SetRightMargin(4);
    p.SetIndent(2);
    f.View->SetParagraphFormat(p, 0, -1);
    EXPECT_EQ(f.LineTexts(), (Lines{"aa ", "bb cc ", "dd ee"}));
    ASSERT_EQ(translator->Queries.size(), 2u);
    const GMvLineFormatDesc& first = translator->Queries[0];
    EXPECT_FLOAT_EQ(first.VisibleRectWidth, 75.0f - 15.0f);
    EXPECT_FLOAT_EQ(first.DashSymbolWidth, 512.0f / 20.0f) << "the fixed font's dash, 512 of 1024 units";
    EXPECT_EQ(first.NumCharsInLine, 3u);
    EXPECT_EQ(translator->Widths[0], (std::vector<float>{0, 10, 20, 30})) << "widths start after the bullet";
    const GMvLineFormatDesc& second = translator->Queries[1];
    EXPECT_FLOAT_EQ(second.VisibleRectWidth, 75.0f);
    EXPECT_FLOAT_EQ(second.DashSymbolWidth, 512.0f / 20.0f);
    EXPECT_EQ(second.LineStartPos, 3u);
}

// An editor kit that shows a composition inside the text, changed without
// telling the view (as a host's input method may).
class CompositionKit : public GMvTextEditorKitBase
{
public:
    explicit CompositionKit(GMvTextFormat* format) : Format(format) {}
    bool IsReadOnly() const override { return false; }
    UPInt GetCompositionPos() const override { return Pos; }
    UPInt GetCompositionLength() const override { return Text.size(); }
    const wchar16* GetCompositionText() const override { return Text.c_str(); }
    GMvTextFormat* GetCompositionFormat() const override { return Format; }
    UPInt Pos = 0;
    std::u16string Text;
    GMvTextFormat* Format;
};

// The characters of line 0 drawn in the selection's text colour.
std::string SelectedGlyphs(Field& f)
{
    f.View->FormatIfNeeded();
    std::string out;
    for (GMvTextLineBuffer::GlyphIterator it(*f.Line(0), f.View->GetHighlighter()); !it.IsFinished(); ++it)
        if (it.GetColor() == 0xFFFFFFFFu)
            out += (char)it.GetGlyph().GetIndex();
    return out;
}

TEST(GMvTextLayout, EveryFormatPassPlacesTheHighlightsAroundTheComposition)
{
    Field f(8000);
    f.View->SetText("abcdefghij");
    GPtr<CompositionKit> kit =
        GPtr<CompositionKit>::Adopt(new CompositionKit(f.View->GetDocument()->GetDefaultTextFormat()));
    f.View->SetEditorKit(kit);
    f.View->SetSelection(6, 8);
    EXPECT_EQ(SelectedGlyphs(f), "gh");
    f.View->GetHighlighter()->SetValid();  // as a display leaves it

    // "xyz" composed at 2, then an edit: the selection still covers "gh".
    kit->Pos = 2;
    kit->Text = u"xyz";
    GMvTextFormat underline;
    underline.SetUnderline(true);
    f.View->SetTextFormat(underline, 0, 1);
    EXPECT_EQ(SelectedGlyphs(f), "gh");
    const GMvTextHighlightRecord* sel = f.View->GetHighlighter()->GetHighlight(GMvTextHighlightRecord::SelectionId);
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->AdjStart, 9u);
    f.View->GetHighlighter()->SetValid();

    // The composition gone, the next pass puts the selection back.
    kit->Text.clear();
    f.View->SetTextFormat(underline, 1, 2);
    EXPECT_EQ(SelectedGlyphs(f), "gh");
    EXPECT_EQ(sel->AdjStart, 6u);
}

} // namespace
