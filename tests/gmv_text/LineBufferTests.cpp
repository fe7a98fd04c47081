/*
 * Unit tests for GMvTextLineBuffer build lines with InsertNewLine, fill their fields and glyph
 * entries, then check what the buffer reads back. They cover how the short and long line forms
 * pack and clamp values, how glyph entries encode font sizes and advances, how Scale rounds, and
 * how lines are found by text position or y offset and judged visible. The last two tests write
 * glyphs and format data through a GlyphInserter, call SetInitialized, and only then read them
 * back with a GlyphIterator, optionally through a GMvTextHighlighter. One test tracks the font
 * handle's reference count across inserts, rollbacks and line removal.
 */
#include "Gmv/Text/GMvFontHandle.h"
#include "Gmv/Text/GMvTextHighlighter.h"
#include "Gmv/Text/GMvTextLineBuffer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

typedef GMvTextLineBuffer LB;
typedef LB::GlyphEntry GE;

// Inserts a line with no glyphs and no format slots, and sets only its text range and vertical
// extent, which is all the search and visibility tests read.
LB::Line* AddLine(LB& lb, UPInt index, SInt32 textPos, unsigned textLen, SInt32 y, SInt32 height, bool longForm = false)
{
    LB::Line* l = lb.InsertNewLine(index, 0, 0, longForm);
    l->SetTextPos(textPos);
    l->SetTextLength(textLen);
    l->SetOffsetY(y);
    l->SetHeight(height);
    return l;
}

TEST(GMvTextLineBuffer, LineFormsHoldTheirFields)
{
    EXPECT_EQ(LB::Line::GetAllocSize(0, 0, false), 32u);
    EXPECT_EQ(LB::Line::GetAllocSize(3, 0, true), 72u);  // 42 + 24 rounded to a slot
    // Each format slot adds exactly sizeof(FormatSlot) to a line's size, whatever its glyph count.
    EXPECT_EQ(LB::Line::GetAllocSize(1, 2, false) - LB::Line::GetAllocSize(1, 0, false), 2 * sizeof(LB::FormatSlot));

    // Every field must round-trip in both forms. Setting the text position to -1 must leave the
    // text length beside it intact.
    for (bool longForm : {false, true}) {
        LB lb;
        LB::Line* l = lb.InsertNewLine(0, 2, 1, longForm);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->IsShortForm(), !longForm);
        EXPECT_EQ(l->GetGlyphCount(), 2u);
        EXPECT_EQ(l->GetFormatSlotCount(), 1u);
        l->SetTextPos(1234);
        l->SetTextLength(200);
        l->SetOffsetX(-7);
        l->SetOffsetY(99999);
        l->SetWidth(40000);
        l->SetHeight(300);
        l->SetBaseline(240);
        l->SetLeading(-100);
        l->SetParagraphId(77);
        l->SetParagraphModId(0xBEEF);
        EXPECT_EQ(l->GetTextPos(), 1234);
        EXPECT_EQ(l->GetTextLength(), 200u);
        EXPECT_EQ(l->GetOffsetX(), -7);
        EXPECT_EQ(l->GetOffsetY(), 99999);
        EXPECT_EQ(l->GetWidth(), 40000);
        EXPECT_EQ(l->GetHeight(), 300);
        EXPECT_EQ(l->GetBaseline(), 240);
        EXPECT_EQ(l->GetLeading(), -100);
        EXPECT_EQ(l->GetParagraphId(), 77u);
        EXPECT_EQ(l->GetParagraphModId(), 0xBEEF);
        l->SetTextPos(-1);
        EXPECT_EQ(l->GetTextPos(), -1);
        EXPECT_EQ(l->GetTextLength(), 200u);
        // The glyph entries do not overlap the header.
        l->GetGlyphs()[0].Clear();
        l->GetGlyphs()[1].Clear();
        EXPECT_EQ(l->GetParagraphModId(), 0xBEEF);
        EXPECT_EQ(l->GetLeading(), -100);
    }
    // The short form cuts what does not fit it; 300 glyphs force the long form.
    LB lb;
    LB::Line* s = lb.InsertNewLine(0, 0, 0, false);
    s->SetLeading(500);
    s->SetWidth(70000);
    // The short form saturates rather than wraps: a leading of 500 reads back as 127, and a width
    // of 70000 reads back as 65535.
    EXPECT_EQ(s->GetLeading(), 127);
    EXPECT_EQ(s->GetWidth(), 65535);
    // Asking for the short form with 300 glyphs still yields a long line.
    EXPECT_FALSE(lb.InsertNewLine(1, 300, 0, false)->IsShortForm());
    // 256 in the first argument fails where 255 passes. The second call pairs 255 with the
    // extremes -128 and 65535 that the short form still holds.
    EXPECT_FALSE(LB::Line::FitsShortForm(256, 0, 10, 0, 100, 100));
    EXPECT_TRUE(LB::Line::FitsShortForm(255, 0, 255, -128, 65535, 65535));
}

// The short form keeps 24 bits of the text position, all ones meaning none:
// a line further into the text takes the long form, and a short line cannot
// be moved there.
TEST(GMvTextLineBuffer, FarTextPositionsNeedTheLongForm)
{
    // 0xFFFFFE is the largest position the short form keeps. 0xFFFFFF is its none marker, so a
    // real position with that value needs the long form.
    struct Case { SInt32 pos; bool fitsShort; } cases[] = {
        {0, true}, {0xFFFFFE, true}, {0xFFFFFF, false}, {0x1000000, false}, {0x1000010, false}, {0x7FFFFFFF, false},
    };
    LB lb;
    LB::Line* shortLine = lb.InsertNewLine(0, 0, 0, false);
    LB::Line* longLine = lb.InsertNewLine(1, 0, 0, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(LB::Line::FitsShortForm(1, c.pos, 1, 0, 100, 100), c.fitsShort);
        EXPECT_EQ(shortLine->CanHoldTextPos(c.pos), c.fitsShort);
        EXPECT_TRUE(longLine->CanHoldTextPos(c.pos));
        longLine->SetTextPos(c.pos);
        EXPECT_EQ(longLine->GetTextPos(), c.pos);
    }
    // -1 is the none value, which a short line can hold.
    EXPECT_TRUE(shortLine->CanHoldTextPos(-1));
}

TEST(GMvTextLineBuffer, GlyphSizesAndAdvances)
{
    // Fractional sizes are stored times 16 when that fits the 12-bit field: 10.5 gives 168 and
    // 12.5 gives 200. 300.5 × 16 = 4808 exceeds 4095, so only the whole part 300 is kept and the
    // flag stays clear. Whole sizes are stored as they are.
    struct Case { float size; UInt16 stored; bool fractional; } cases[] = {
        {10.5f, 168, true}, {10.0f, 10, false}, {300.5f, 300, false}, {12.5f, 200, true}, {0, 0, false},
    };
    for (const Case& c : cases) {
        GE g;
        g.Clear();
        g.SetFontSize(c.size);
        EXPECT_EQ(g.SizeAndLength & 0xFFF, c.stored) << c.size;
        EXPECT_EQ(g.Has(GE::Flag_FractionalSize), c.fractional) << c.size;
        // SetLength shares SizeAndLength with the size but must leave its low 12 bits untouched.
        g.SetLength(3);
        EXPECT_EQ(g.GetLength(), 3u);
        EXPECT_EQ(g.SizeAndLength & 0xFFF, c.stored);
    }
    GE g;
    g.Clear();
    // -33.9 truncates toward zero to -33, with the sign kept as a flag. 1e9 saturates at 65535.
    g.SetAdvance(-33.9f);
    EXPECT_EQ(g.GetAdvance(), -33);
    EXPECT_TRUE(g.Has(GE::Flag_NegativeAdvance));
    g.SetAdvance(1e9f);
    EXPECT_EQ(g.GetAdvance(), 65535);
}

TEST(GMvTextLineBuffer, ScaleTruncatesTowardZero)
{
    LB lb;
    LB::Line* l = lb.InsertNewLine(0, 2, 0, false);
    GE* g = l->GetGlyphs();
    g[0].Clear();
    g[0].SetAdvance(3);
    g[0].SetFontSize(21);
    g[1].Clear();
    g[1].SetAdvance(-3);
    l->SetHeight(301);
    l->SetOffsetX(-5);
    // Halving truncates toward zero: advance 3 gives 1 and -3 gives -1. Height 301 gives 150 and
    // offset -5 gives -2. Font size 21 becomes the fractional 10.5.
    lb.Scale(0.5f);
    EXPECT_EQ(g[0].GetAdvance(), 1);
    EXPECT_EQ(g[1].GetAdvance(), -1);
    EXPECT_TRUE(g[1].Has(GE::Flag_NegativeAdvance));
    EXPECT_FLOAT_EQ(g[0].GetFontSize(), 10.5f);
    EXPECT_EQ(l->GetHeight(), 150);
    EXPECT_EQ(l->GetOffsetX(), -2);
}

TEST(GMvTextLineBuffer, SearchesAndVisibility)
{
    LB lb;
    EXPECT_EQ(lb.FindLineByTextPos(5), 0u);
    AddLine(lb, 0, 0, 4, 0, 100);
    AddLine(lb, 1, 4, 3, 100, 100);
    AddLine(lb, 2, 7, 0, 200, 100);  // empty last line
    // Positions past the end, such as 50, fall to the last line, even when it is empty.
    struct Case { UPInt pos; UPInt line; } byPos[] = {{0, 0}, {3, 0}, {4, 1}, {6, 1}, {7, 2}, {50, 2}};
    for (const Case& c : byPos)
        EXPECT_EQ(lb.FindLineByTextPos(c.pos), c.line) << c.pos;
    // FindLineAtYOffset clamps to the first or last line. GetLineAtYOffset returns -1 when no line
    // spans y.
    struct YCase { float y; UPInt line; SPInt exact; } byY[] = {
        {-10, 0, -1}, {0, 0, 0}, {99, 0, 0}, {100, 1, 1}, {250, 2, 2}, {400, 2, -1}};
    for (const YCase& c : byY) {
        EXPECT_EQ(lb.FindLineAtYOffset(c.y), c.line) << c.y;
        EXPECT_EQ(lb.GetLineAtYOffset(c.y), c.exact) << c.y;
    }
    // A gap between lines belongs to the line below it.
    LB gaps;
    AddLine(gaps, 0, 0, 4, 0, 100);
    AddLine(gaps, 1, 4, 3, 150, 100);
    for (const YCase& c : {YCase{120, 1, -1}, YCase{99, 0, 0}, YCase{150, 1, 1}}) {
        EXPECT_EQ(gaps.FindLineAtYOffset(c.y), c.line) << c.y;
        EXPECT_EQ(gaps.GetLineAtYOffset(c.y), c.exact) << c.y;
    }

    lb.SetVisibleRect(GRectF(0, 0, 1000, 179));
    EXPECT_TRUE(lb.IsLineVisible(0, 0));
    EXPECT_FALSE(lb.IsLineVisible(1, 0));   // bottom 200 is 21 twips below the view
    lb.SetVisibleRect(GRectF(0, 0, 1000, 180));
    EXPECT_TRUE(lb.IsLineVisible(1, 0));    // 20 twips of slack below the view
    lb.SetFirstVisibleLine(1);
    EXPECT_FALSE(lb.IsLineVisible(0, 0));
    EXPECT_EQ(lb.GetVScrollOffsetInTwips(), 100.0f);
    EXPECT_TRUE(lb.IsLineVisible(1, -100));
    EXPECT_EQ(lb.GetMinLineHeight(), 100);
}

TEST(GMvTextLineBuffer, FormatDataReferencesFollowTheLines)
{
    // The handle starts with one reference, which the test owns and releases at the end.
    GMvFontHandle* font = new GMvFontHandle(nullptr, nullptr, "F");
    {
        LB lb;
        LB::Line* l = lb.InsertNewLine(0, 4, 4, false);
        // The inserter writes into the line's own glyph array and format slots, with capacity 4
        // each.
        LB::GlyphInserter ins(l->GetGlyphs(), 4, l->GetFormatData(), 4);
        ins.AddGlyph()->SetIndex(1);
        EXPECT_TRUE(ins.AddFormatData(GE::Flag_Font | GE::Flag_Color, font, 0xFF112233, nullptr));
        EXPECT_FALSE(ins.AddFormatData(GE::Flag_Color, nullptr, 0, nullptr));  // written once
        // A copy of the inserter marks a rollback point. ResetTo releases any font references
        // taken after it.
        LB::GlyphInserter mark = ins;
        ins.AddGlyph()->SetIndex(2);
        ins.AddFormatData(GE::Flag_Font | GE::Flag_Color, font, 0xFF445566, nullptr);
        // Three references: the test's own plus one per written slot.
        EXPECT_EQ(font->GetRefCount(), 3);
        ins.ResetTo(mark);  // a word-wrap rollback gives the second reference back
        EXPECT_EQ(font->GetRefCount(), 2);
        ins.AddGlyph()->SetIndex(3);
        ins.AddGlyph()->SetIndex(4);
        // This slot sets only the colour, so glyph 4 keeps the font from the first slot. Glyph 3
        // has no slot and inherits everything from glyph 1.
        ins.AddFormatData(GE::Flag_Color, nullptr, 0xFF000001, nullptr);
        l->SetInitialized();

        struct Seen { int index; GMvFontHandle* font; UInt32 color; } expected[] = {
            {1, font, 0xFF112233}, {3, font, 0xFF112233}, {4, font, 0xFF000001}};
        int i = 0;
        for (LB::GlyphIterator it(*l); !it.IsFinished() && i < 3; ++it, ++i) {
            EXPECT_EQ(it.GetGlyph().GetIndex(), expected[i].index);
            EXPECT_EQ(it.GetFont(), expected[i].font);
            EXPECT_EQ(it.GetColor(), expected[i].color);
        }
        // Iterating takes no lasting references.
        EXPECT_EQ(font->GetRefCount(), 2);
    }
    EXPECT_EQ(font->GetRefCount(), 1);  // removing the line released its slot
    font->Release();
}

// A highlighted glyph's underline takes the highlight's underline colour when
// it has one, else the glyph's highlighted colour, whether or not the
// highlight has an underline style: selected underlined text keeps a visible
// underline on the selection's background.
TEST(GMvTextLineBuffer, HighlightedUnderlinesTakeTheHighlightsColour)
{
    const UInt32 blue = 0xFF0000FF, white = 0xFFFFFFFF, green = 0xFF00FF00, red = 0xFFFF0000;
    // Each case sets a highlight style and gives the underline style and colour the middle glyph
    // must report.
    struct Case
    {
        const char* what;
        UInt32 text, underlineColour, background;  // 0: not set
        unsigned underlineStyle;
        unsigned underline;  // the highlighted glyph's underline style
        UInt32 colour;       // and its colour
    } cases[] = {
        {"the selection: a text colour, no underline style", white, 0, 0xFF000000, 0, 1, white},
        {"an underline colour without a style", 0, green, 0, 0, 1, green},
        {"a style without a colour: the highlighted text colour", red, 0, 0, 3, 3, red},
        {"a style and a colour", white, green, 0, 2, 2, green},
        {"a background only: the format's colour", 0, 0, 0xFF000000, 0, 1, blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Three underlined characters of a blue link; the middle one highlighted.
        LB lb;
        LB::Line* l = lb.InsertNewLine(0, 3, 1, false);
        l->SetTextPos(0);
        l->SetTextLength(3);
        LB::GlyphInserter ins(l->GetGlyphs(), 3, l->GetFormatData(), 1);
        for (int i = 0; i < 3; ++i) {
            GE* g = ins.AddGlyph();
            g->SetLength(1);
            g->Set(GE::Flag_Underline);
            if (i == 0)
                ins.AddFormatData(GE::Flag_Color, nullptr, blue, nullptr);
        }
        l->SetInitialized();
        GMvTextHighlighter h;
        GMvTextHighlightRecord r;
        r.Start = 1;
        r.Length = 1;
        if (c.text)
            r.Style.SetTextColor(c.text);
        if (c.underlineColour)
            r.Style.SetUnderlineColor(c.underlineColour);
        if (c.background)
            r.Style.SetBackground(c.background);
        r.Style.SetUnderlineStyle(c.underlineStyle);
        h.CreateNewHighlight(r);
        // Called after the record is added and before iteration reads the highlight.
        h.UpdateAdjustedPositions(0, 0);

        std::vector<std::pair<unsigned, UInt32>> seen;
        for (LB::GlyphIterator it(*l, &h); !it.IsFinished(); ++it)
            seen.emplace_back(it.GetUnderlineStyle(), it.GetUnderlineColor());
        // The unhighlighted glyphs keep style 1 in blue. A style of 0 in the highlight leaves the
        // glyph's own style 1.
        EXPECT_EQ(seen, (std::vector<std::pair<unsigned, UInt32>>{{1, blue}, {c.underline, c.colour}, {1, blue}}));
    }
}

} // namespace
