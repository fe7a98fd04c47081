// The document view's questions about its laid-out text: characters, lines
// and caret positions at points, line extents and metrics, character
// boxes, and scrolling a line into view. Each query formats first.
#include "Gmv/Text/GMvTextDocView.h"

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Loader/GMvFont.h"
#include "Gmv/Text/GMvFontHandle.h"
#include "Gmv/Text/GMvTextImageDesc.h"

#include <algorithm>

typedef GMvTextLineBuffer::Line Line;
typedef GMvTextLineBuffer::GlyphEntry Glyph;

namespace {

// Glyphs that stand for characters of the document (composition glyphs do not).
unsigned DocChars(const Glyph& g) { return g.Has(Glyph::Flag_Highlightable) ? 0 : g.GetLength(); }

}  // namespace

// Shifts a point relative to the view rectangle into one relative to the text rectangle. Example:
// text rectangle 40 right of the view rectangle maps x 100 to 60.
GPointF GMvTextDocView::ToTextRect(float x, float y) const
{
    const GRectF& tr = GetTextRect();
    return GPointF(x - (tr.Left - ViewRect.Left), y - (tr.Top - ViewRect.Top));
}

SPInt GMvTextDocView::LineAtTextY(float y)
{
    // Line offsets are measured from the top of the content, so the vertical scroll is added
    // first.
    return Lines.GetLineAtYOffset(y + Lines.GetVScrollOffsetInTwips());
}

// Gives the position of a glyph's first character: the line start, clamped to 0, plus the document
// characters of the glyphs before it.
UPInt GMvTextDocView::GlyphTextPos(const Line* line, unsigned glyph)
{
    UPInt pos = (UPInt)std::max<SInt32>(0, line->GetTextPos());
    const Glyph* g = line->GetGlyphs();
    for (unsigned i = 0; i < glyph && i < line->GetGlyphCount(); ++i)
        pos += DocChars(g[i]);
    return pos;
}

SPInt GMvTextDocView::GlyphAtTextPos(const Line* line, UPInt pos, SInt64* advanceBefore)
{
    const SInt32 start = line->GetTextPos();
    // Returns -1 for a line without text, or for a position before or after its glyphs.
    // Zero-length glyphs are skipped, but their advances still count toward advanceBefore.
    if (start < 0 || pos < (UPInt)start)
        return -1;
    UPInt at = (UPInt)start;
    SInt64 sum = 0;  // a line's advances may add up past an int
    const Glyph* g = line->GetGlyphs();
    for (unsigned i = 0; i < line->GetGlyphCount(); ++i) {
        const unsigned n = DocChars(g[i]);
        if (n && pos >= at && pos < at + n) {
            if (advanceBefore)
                *advanceBefore = sum;
            return (SPInt)i;
        }
        at += n;
        sum += g[i].GetAdvance();
    }
    return -1;
}

// ---- points ---------------------------------------------------------------------------

SPInt GMvTextDocView::GetCharIndexAtPoint(float x, float y)
{
    FormatIfNeeded();
    const GPointF p = ToTextRect(x, y);
    const SPInt li = LineAtTextY(p.y);
    if (li < 0)
        return -1;
    const Line* line = Lines.GetLine((UPInt)li);
    // Returns -1 for a point left of the line or right of its width. The later search adds the
    // horizontal scroll to the offset into the line.
    if (p.x < (float)line->GetOffsetX() || p.x > (float)(line->GetOffsetX() + line->GetWidth()))
        return -1;
    const float t = p.x - (float)line->GetOffsetX() + (float)GetHScrollOffset();
    const Glyph* g = line->GetGlyphs();
    SInt64 sum = 0;
    UPInt pos = (UPInt)std::max<SInt32>(0, line->GetTextPos());
    // The result is the first document glyph whose right edge passes the point; past every glyph
    // it is the position after the line's characters.
    for (unsigned i = 0; i < line->GetGlyphCount(); ++i) {
        sum += g[i].GetAdvance();
        if ((float)sum > t && DocChars(g[i]))
            return (SPInt)pos;
        pos += DocChars(g[i]);
    }
    return (SPInt)pos;
}

SPInt GMvTextDocView::GetCursorPosInLine(UPInt lineIndex, float x)
{
    FormatIfNeeded();
    const Line* line = Lines.GetLine(lineIndex);
    if (!line || line->GetTextPos() < 0)
        return -1;
    // A point far past the twips (a field scaled down from a huge size)
    // lies at their end.
    const SInt64 t = SInt64(GSaturate<SInt32>(x - (float)line->GetOffsetX())) + SInt64(GetHScrollOffset());
    const Glyph* g = line->GetGlyphs();
    SInt64 left = 0;
    UPInt count = 0;
    for (unsigned i = 0; i < line->GetGlyphCount(); ++i) {
        const SInt64 adv = g[i].GetAdvance();
        const unsigned n = DocChars(g[i]);
        // Rounds to the nearest boundary. Example: 200-wide glyphs with t 250 count only the first
        // glyph, while t 320 is more than 100 into the second glyph and counts it too.
        if (left + adv > t) {
            // More than half-way in counts the character, the paragraph's
            // end character too.
            if (t - left > adv / 2)
                count += n;
            break;
        }
        // A paragraph end fully passed is not counted, so a point beyond the line's end puts the
        // caret before the end character.
        if (!g[i].Has(Glyph::Flag_NewLine))
            count += n;
        left += adv;
    }
    return (SPInt)((UPInt)line->GetTextPos() + count);
}

SPInt GMvTextDocView::GetCursorPosAtPoint(float x, float y)
{
    FormatIfNeeded();
    if (Lines.GetLineCount() == 0)
        return -1;
    const GPointF p = ToTextRect(x, y);
    const float ty = p.y + Lines.GetVScrollOffsetInTwips();
    // The line is searched with the scrolled y, and the x passed on is relative to the text
    // rectangle.
    return GetCursorPosInLine(Lines.FindLineAtYOffset(ty), p.x);
}

bool GMvTextDocView::IsUrlAtPoint(float x, float y, GMvTextRange* range)
{
    const SPInt pos = GetCharIndexAtPoint(x, y);
    if (pos < 0)
        return false;
    const Line* line = Lines.GetLine(Lines.FindLineByTextPos((UPInt)pos));
    const SPInt gi = line ? GlyphAtTextPos(line, (UPInt)pos, nullptr) : -1;
    // The URL flag on the glyph decides; the paragraph formats only give the extent.
    if (gi < 0 || !line->GetGlyphs()[gi].Has(Glyph::Flag_Url))
        return false;
    if (!range)
        return true;
    // The runs around the character that carry the same URL.
    UPInt offset = 0;
    const SPInt pi = pDocument->FindParagraph((UPInt)pos, &offset);
    const GMvTextParagraph* para = pi >= 0 ? pDocument->GetParagraph((UPInt)pi) : nullptr;
    const GMvTextFormat* here = para ? para->GetTextFormatPtr((UInt32)offset) : nullptr;
    if (!here || !here->HasUrl()) {
        range->Start = (UPInt)pos;
        range->Length = 1;
        return true;
    }
    const GString url = here->GetUrl();
    UInt32 begin = (UInt32)offset, end = (UInt32)offset + 1;
    // Grows the range within the paragraph over neighbouring characters whose formats carry the
    // same URL string.
    auto same = [&](UInt32 i) {
        const GMvTextFormat* f = para->GetTextFormatPtr(i);
        return f && f->HasUrl() && f->GetUrl() == url;
    };
    while (begin > 0 && same(begin - 1))
        --begin;
    while (end < para->GetLength() && same(end))
        ++end;
    range->Start = para->GetStartPos() + begin;
    range->Length = end - begin;
    return true;
}

SPInt GMvTextDocView::GetLineIndexAtPoint(float x, float y)
{
    FormatIfNeeded();
    return LineAtTextY(ToTextRect(x, y).y);
}

// ---- lines ----------------------------------------------------------------------------

SPInt GMvTextDocView::GetLineIndexOfChar(UPInt pos)
{
    FormatIfNeeded();
    // The text's length itself is accepted, so the caret position at the end has a line.
    if (Lines.GetLineCount() == 0 || pos > pDocument->GetLength())
        return -1;
    return (SPInt)Lines.FindLineByTextPos(pos);
}

SPInt GMvTextDocView::GetLineOffset(UPInt line)
{
    FormatIfNeeded();
    const Line* l = Lines.GetLine(line);
    return l ? (SPInt)l->GetTextPos() : -1;
}

SPInt GMvTextDocView::GetLineLength(UPInt line, bool* endsWithEndChar)
{
    FormatIfNeeded();
    const Line* l = Lines.GetLine(line);
    if (!l)
        return -1;
    if (endsWithEndChar)
        *endsWithEndChar = l->EndsWithNewLine();
    // The length includes a trailing end character, which endsWithEndChar reports.
    return (SPInt)l->GetTextLength();
}

const wchar16* GMvTextDocView::GetLineText(UPInt line, UPInt* length)
{
    FormatIfNeeded();
    const Line* l = Lines.GetLine(line);
    if (!l || l->GetTextPos() < 0)
        return nullptr;
    UPInt offset = 0;
    const SPInt pi = pDocument->FindParagraph((UPInt)l->GetTextPos(), &offset);
    if (pi < 0)
        return nullptr;
    if (length)
        *length = l->GetTextLength();
    // Points into the paragraph's own text at the line's offset; length gives the line's character
    // count.
    return pDocument->GetParagraph((UPInt)pi)->GetText() + offset;
}

bool GMvTextDocView::GetLineMetrics(UPInt line, LineMetrics* out)
{
    FormatIfNeeded();
    const Line* l = Lines.GetLine(line);
    if (!l)
        return false;
    out->Width = l->GetWidth();
    out->Height = l->GetHeight();
    out->Ascent = l->GetBaseline();
    // Descent is what lies below the baseline. Example: height 300 and baseline 240 give 60.
    out->Descent = l->GetHeight() - l->GetBaseline();
    out->X = l->GetOffsetX();
    out->Leading = l->GetLeading();
    return true;
}

// ---- character boxes ------------------------------------------------------------------

bool GMvTextDocView::GetCharBoundaries(GRectF* out, UPInt pos)
{
    // The text's length has no character, so it fails here, unlike GetExactCharBoundaries.
    FormatIfNeeded();
    if (pos >= pDocument->GetLength() || Lines.GetLineCount() == 0)
        return false;
    const Line* line = Lines.GetLine(Lines.FindLineByTextPos(pos));
    SInt64 before = 0;
    const SPInt gi = GlyphAtTextPos(line, pos, &before);
    // End characters have no box.
    if (gi < 0 || line->GetGlyphs()[gi].Has(Glyph::Flag_NewLine))
        return false;
    const float inset = (float)TextRectInset;
    // The box is from the advances before the glyph and the line's top, shifted by TextRectInset.
    // Scrolling is not applied.
    out->Left = (float)before + inset;
    out->Right = out->Left + (float)line->GetGlyphs()[gi].GetAdvance();
    out->Top = (float)line->GetOffsetY() + inset;
    out->Bottom = out->Top + (float)line->GetHeight();
    return true;
}

// Gives the characters that share pos's glyph, such as the text an image substitution covers;
// SetCursorPos uses it to keep the caret out of that text.
bool GMvTextDocView::GetGlyphCharRange(UPInt pos, UPInt* first, UPInt* count)
{
    FormatIfNeeded();
    if (pos >= pDocument->GetLength() || Lines.GetLineCount() == 0)
        return false;
    const Line* line = Lines.GetLine(Lines.FindLineByTextPos(pos));
    const SPInt gi = line ? GlyphAtTextPos(line, pos, nullptr) : -1;
    if (gi < 0)
        return false;
    *first = GlyphTextPos(line, (unsigned)gi);
    *count = DocChars(line->GetGlyphs()[gi]);
    return true;
}

bool GMvTextDocView::GetExactCharBoundaries(GRectF* out, UPInt pos)
{
    FormatIfNeeded();
    if (pos > pDocument->GetLength() || Lines.GetLineCount() == 0)
        return false;
    const Line* line = Lines.GetLine(Lines.FindLineByTextPos(pos));
    // The glyph of pos, or the closing one when pos is the text's length.
    SInt64 before = 0;
    // When pos is the text's length, the line's last glyph is used and its advance sum is
    // recomputed.
    SPInt gi = GlyphAtTextPos(line, pos, &before);
    if (gi < 0) {
        if (pos != pDocument->GetLength() || line->GetGlyphCount() == 0)
            return false;
        gi = (SPInt)line->GetGlyphCount() - 1;
        before = 0;
        for (SPInt i = 0; i < gi; ++i)
            before += line->GetGlyphs()[i].GetAdvance();
    }
    const float inset = (float)TextRectInset;
    const float baseX = (float)before + inset;
    const float lineTop = (float)line->GetOffsetY() + inset;
    // The iterator is walked to the glyph because it, not the glyph entry, supplies the glyph's
    // image or font.
    GMvTextLineBuffer::GlyphIterator it(*line);
    while (!it.IsFinished() && it.GetIndex() < (unsigned)gi)
        ++it;
    if (it.IsFinished())
        return false;
    const Glyph& g = it.GetGlyph();
    if (g.Has(Glyph::Flag_Image) && it.GetImage()) {
        const GMvTextImageDesc* img = it.GetImage();
        out->Left = (float)-img->BaseLineX + baseX;
        out->Top = (float)-img->BaseLineY + lineTop;
        out->Right = out->Left + (float)img->ScreenWidth;
        out->Bottom = out->Top + (float)img->ScreenHeight;
        return true;
    }
    GMvFont* font = it.GetFont() ? it.GetFont()->GetFont() : nullptr;
    if (!font)
        return false;
    // Scales font units at 1024 per em to twips, 20 per point. Example: size 12 gives 0.234375.
    const float k = g.GetFontSize() * 20.0f / 1024.0f;
    const bool endChar = g.Has(Glyph::Flag_NewLine);
    GRectF bounds;
    font->GetGlyphBounds(endChar ? font->GetGlyphIndex(' ') : g.GetIndex(), &bounds);
    out->Left = bounds.Left * k + baseX;
    // An end character takes a third of a space's width. Height spans the font's ascent and
    // descent above and below the baseline, not the line's height.
    out->Right = endChar ? out->Left + bounds.Width() * k / 3.0f : bounds.Right * k + baseX;
    out->Top = lineTop + (float)line->GetBaseline() - font->GetAscent() * k;
    out->Bottom = out->Top + (font->GetAscent() + font->GetDescent()) * k;
    return true;
}

// ---- scrolling ------------------------------------------------------------------------

void GMvTextDocView::ScrollToLine(UPInt n)
{
    FormatIfNeeded();
    const UPInt count = Lines.GetLineCount();
    if (count == 0)
        return;
    // Indexes past the last line scroll to the last line.
    n = std::min(n, count - 1);
    const Line* target = Lines.GetLine(n);
    const float bottom = (float)(target->GetBottom() + std::max<SInt32>(0, target->GetLeading()));
    const float top = bottom - GetTextRect().Height();
    UPInt first = n;
    while (first > 0 && (float)Lines.GetLine(first - 1)->GetOffsetY() >= top)
        --first;
    SetVScrollOffset((UInt32)first);
}

UPInt GMvTextDocView::GetBottomVScroll()
{
    FormatIfNeeded();
    UPInt i = Lines.GetFirstVisibleLine();
    const UPInt count = Lines.GetLineCount();
    // Gives the last visible line, never less than the first visible one.
    while (i + 1 < count && Lines.IsLineVisible(i + 1))
        ++i;
    return i;
}
