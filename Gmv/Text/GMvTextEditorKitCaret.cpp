// The editor kit's geometry: where the character at a position lies, how
// the view scrolls to keep the cursor visible, the overwrite block at the
// cursor, and the caret drawn over the text as one pixel-snapped quad.
#include "Gmv/Text/GMvTextEditorKit.h"

#include "Gmv/Kernel/GRenderer.h"
#include "Gmv/Text/GMvTextCompositionString.h"
#include "Gmv/Text/GMvTextDisplay.h"

#include <algorithm>
#include <cmath>

typedef GMvTextLineBuffer::Line Line;
typedef GMvTextLineBuffer::GlyphEntry Glyph;

namespace {

// Answers true only when r lies wholly within outer, with touching edges counting as inside; the
// scroll and caret-drawing code both use it to decide whether anything needs doing.
bool Inside(const GRectF& r, const GRectF& outer)
{
    return r.Left >= outer.Left && r.Right <= outer.Right && r.Top >= outer.Top && r.Bottom <= outer.Bottom;
}

}  // namespace

// Formats the view first, maps the displayed position back to a document position, finds its line,
// then walks that line's glyphs summing advances up to the position. Answers false when there are
// no lines or the position falls outside its line.
bool GMvTextEditorKit::CalcCharRect(UPInt pos, GRectF* rect, UPInt* lineOut, UPInt* glyphOut, bool docPosOnly,
                                    int* alignment)
{
    if (!pView)
        return false;
    pView->FormatIfNeeded();
    GMvTextLineBuffer& lines = pView->GetLineBuffer();
    if (lines.GetLineCount() == 0)
        return false;
    // Displayed positions count the composition's characters after its position.
    const UPInt compPos = GetCompositionPos(), compLen = docPosOnly ? 0 : GetCompositionLength();
    UPInt docPos = pos;
    // Characters of the composition lying after compPos are taken off; with compPos 5 and compLen
    // 3, pos 7 gives docPos 5 and pos 10 gives docPos 7.
    if (compLen && pos > compPos)
        docPos = pos - std::min(compLen, pos - compPos);
    if (docPos > TextLength())
        return false;
    const UPInt li = lines.FindLineByTextPos(docPos);
    const Line* line = lines.GetLine(li);
    if (!line || line->GetTextPos() < 0 || docPos < (UPInt)line->GetTextPos() ||
        docPos > (UPInt)line->GetTextPos() + line->GetTextLength())
        return false;
    UPInt lineStart = (UPInt)line->GetTextPos();
    // A line starting after the composition is shifted by compLen, so that offset counts displayed
    // characters like pos does.
    if (compLen && lineStart > compPos)
        lineStart += compLen;
    const UPInt offset = pos >= lineStart ? pos - lineStart : 0;

    const Glyph* g = line->GetGlyphs();
    const unsigned count = line->GetGlyphCount();
    SInt32 sum = 0;
    unsigned i = 0;
    // Leading glyphs with no characters that are not newlines add their width but count no
    // characters, so the box starts after them.
    while (i < count && g[i].GetLength() == 0 && !g[i].Has(Glyph::Flag_NewLine))
        sum += g[i++].GetAdvance();
    if (offset > 0) {
        UPInt chars = 0;
        // The loop stops at the first glyph at which chars reaches offset. An image glyph standing
        // for n characters adds all n at once, so an offset inside it lands after the image.
        while (i < count && chars < offset) {
            // With docPosOnly, highlightable glyphs still add their width but count no characters.
            if (!(docPosOnly && g[i].Has(Glyph::Flag_Highlightable)))
                chars += g[i].GetLength();
            sum += g[i++].GetAdvance();
        }
    }
    if (rect) {
        rect->Left = (float)(line->GetOffsetX() + sum);
        rect->Top = (float)line->GetOffsetY();
        // At the line's end (i == count) the box has no width.
        rect->Right = rect->Left + (i < count ? (float)g[i].GetAdvance() : 0.0f);
        rect->Bottom = rect->Top + (float)line->GetHeight();
    }
    if (lineOut)
        *lineOut = li;
    if (glyphOut)
        *glyphOut = i;
    if (alignment) {
        *alignment = 0;
        // The alignment comes from the paragraph holding the line's first character; it stays 0
        // when there is no paragraph or format.
        const SPInt pi = pView->GetDocument()->FindParagraph((UPInt)line->GetTextPos());
        const GMvTextParagraph* para = pi >= 0 ? pView->GetDocument()->GetParagraph((UPInt)pi) : nullptr;
        if (para && para->GetFormat())
            *alignment = (int)para->GetFormat()->GetAlignment();
    }
    return true;
}

// Moves the box by the text rect's origin less the scroll offsets; with tr.Left 40 and a
// horizontal scroll of 200, dx is -160.
bool GMvTextEditorKit::CalcCharRectInView(UPInt pos, GRectF* rect, UPInt* line, UPInt* glyph, bool docPosOnly,
                                          int* alignment)
{
    GRectF r;
    if (!CalcCharRect(pos, &r, line, glyph, docPosOnly, alignment))
        return false;
    const GRectF& tr = pView->GetTextRect();
    const float dx = tr.Left - (float)pView->GetHScrollOffset();
    const float dy = tr.Top - pView->GetLineBuffer().GetVScrollOffsetInTwips();
    if (rect)
        *rect = GRectF(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
    return true;
}

// Answers true only when a scroll offset actually changed. It answers false when the box is
// already in view or the field auto-fits.
bool GMvTextEditorKit::ScrollToPosition(UPInt pos, bool docPosOnly, bool wide)
{
    GRectF r;
    UPInt line = 0;
    int alignment = 0;
    if (!CalcCharRectInView(pos, &r, &line, nullptr, docPosOnly, &alignment))
        return false;
    // A box that is not wide is measured as the caret's width, 20 twips.
    if (!wide)
        r.Right = r.Left + CaretWidth;
    const GRectF& view = pView->GetTextRect();
    if (Inside(r, view) || pView->GetAutoFit() != GMvTextDocView::AutoFit_None)
        return false;
    bool scrolled = false;

    // Only an alignment of 0 gets the margin; with view.Right 4000, r.Right 4300 and oldH 0, newH
    // is 300 + 1200 = 1500, then capped at the previous character's left edge less the inset.
    const SInt64 margin = alignment != 0 ? 0 : HScrollMargin;
    const SInt64 oldH = (SInt64)pView->GetHScrollOffset();
    SInt64 newH = oldH;
    if (r.Right > view.Right) {
        newH = oldH + (SInt64)(r.Right - view.Right) + margin;
        GRectF before;
        if (pos > 0 && pView->GetCharBoundaries(&before, pos - 1))
            newH = std::min(newH, (SInt64)(before.Left - GMvTextDocView::TextRectInset));
    } else if (r.Left < view.Left) {
        newH = oldH - ((SInt64)(view.Left - r.Left) + margin);
    }
    // Clamped into the UInt32 range SetHScrollOffset takes.
    newH = std::max<SInt64>(0, std::min<SInt64>(newH, 0xFFFFFFFFll));
    // Under word wrap the view only scrolls back left, never further right.
    if (newH != oldH && (!pView->IsWordWrap() || newH < oldH))
        scrolled |= pView->SetHScrollOffset((UInt32)newH);

    // A line above the first visible one becomes the first; a line below the bottom goes through
    // ScrollToLine, whose effect is found by comparing offsets.
    const UPInt first = pView->GetVScrollOffset();
    if (line < first)
        scrolled |= pView->SetVScrollOffset((UInt32)line);
    else if (line > pView->GetBottomVScroll()) {
        const UPInt before = pView->GetVScrollOffset();
        pView->ScrollToLine(line);
        scrolled |= pView->GetVScrollOffset() != before;
    }
    return scrolled;
}

// ---- the overwrite block --------------------------------------------------------------

void GMvTextEditorKit::UpdateWideCursor()
{
    // The block highlight is created once, black behind white text. Its length follows the caret
    // phase, so blinking turns it on and off, and a cursor at NoPos sits at 0.
    if (!pView || IsReadOnly() || !IsWideCursor())
        return;
    GMvTextHighlighter* h = pView->GetHighlighter();
    GMvTextHighlightRecord* r = h->GetHighlight(WideCursorId);
    if (!r) {
        GMvTextHighlightRecord block;
        block.Start = 0;
        block.Length = 0;
        block.Offset = 0;
        block.Id = WideCursorId;
        block.Style.SetBackground(0xFF000000u);
        block.Style.SetTextColor(0xFFFFFFFFu);
        r = h->AddHighlight(block);
        if (!r)
            return;
    }
    const UInt32 start = (UInt32)(CursorPos == NoPos ? 0 : CursorPos);
    const UInt32 length = IsCaretPhaseOn() ? 1 : 0;
    // The view is told only when start or length really changed.
    if (r->Start != start || r->Length != length) {
        r->Start = start;
        r->Length = length;
        pView->OnHighlightChanged();
    }
}

void GMvTextEditorKit::ClearWideCursor()
{
    // The flag is cleared even without a view. The record is kept with a length of 0 rather than
    // removed.
    SetWideCursor(false);
    if (!pView || !pView->HasHighlighter())
        return;
    GMvTextHighlightRecord* r = pView->GetHighlighter()->GetHighlight(WideCursorId);
    if (r && r->Length) {
        r->Length = 0;
        pView->OnHighlightChanged();
    }
}

// ---- the caret ------------------------------------------------------------------------

void GMvTextEditorKit::DrawCursor(const GMvTextDisplayEnv& env, const GMatrix2D& matrix, const GCxform& cxform)
{
    // The caret is drawn only in the visible blink phase, in an editable field, and not while the
    // wide cursor shows.
    if (!pView || !IsCaretPhaseOn() || IsReadOnly() || IsWideCursor() || CursorPos == NoPos)
        return;
    ValidatePositions();
    pView->FormatIfNeeded();
    // Rect, line and colour are recomputed only after the view reformats; InvalidateCaret moves
    // CaretStamp off the counter to force a recompute.
    if (CaretStamp != pView->GetFormatCounter()) {
        UPInt pos = CursorPos;
        // During composition the caret follows the composition's own cursor.
        if (pComposition && pComposition->GetLength())
            pos = pComposition->GetPosition() + pComposition->GetCursorPos();
        GRectF r;
        UPInt line = 0;
        if (CalcCharRect(pos, &r, &line, nullptr, false))
            r.Right = r.Left;
        else
            r = GRectF(0, 0, 0, 0);
        CaretRect = r;
        CaretLine = line;
        const GMvTextFormat* def = pView->GetDocument()->GetDefaultTextFormat();
        if (def && def->IsColorPresent())
            CursorColor = def->GetColor32();
        // A highlight's text colour at the caret overrides the default format's colour.
        if (pView->HasHighlighter()) {
            const GMvTextHighlightPosIterator it = pView->GetHighlighter()->GetPosIterator((UInt32)pos, (UInt32)pos + 1);
            if (it.GetCurrent().Style.HasTextColor())
                CursorColor = it.GetCurrent().Style.TextColor;
        }
        CaretStamp = pView->GetFormatCounter();
    }
    if (CaretRect.Left == 0 && CaretRect.Right == 0 && CaretRect.Top == 0 && CaretRect.Bottom == 0)
        return;

    const GRectF& view = pView->GetTextRect();
    GRectF r = CaretRect;
    const float dx = view.Left - (float)pView->GetHScrollOffset();
    const float dy = view.Top - pView->GetLineBuffer().GetVScrollOffsetInTwips();
    r = GRectF(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
    // On a visible line cut off by the view's bottom, the caret is clipped to the view rather than
    // hidden.
    if (r.Bottom > view.Bottom && pView->GetLineBuffer().IsLineVisible(CaretLine))
        r.Bottom = view.Bottom;
    if (!Inside(r, view))
        return;
    // The width is set only after the Inside test, so that test uses the zero-width rect.
    r.Right = r.Left + CaretWidth;

    GRenderer* renderer = env.pRenderer;
    if (!renderer)
        return;
    GMatrix2D m = matrix;
    GRectF box;
    // The quad is drawn in 16-bit coordinates, so the matrix and box are first fitted into that
    // range.
    GMvTextLineBuffer::FitRectTo16Bit(&m, r, &box);
    // Snap the left edge to a whole device pixel, one pixel wide.
    GMatrix2D toScreen = env.ViewportMatrix;
    toScreen.Prepend(m);
    const GMatrix2D fromScreen = toScreen.GetInverse();
    // The origin is mapped to the screen, its x rounded to a whole pixel and mapped back; right
    // lies one pixel further, and x1 is kept at least x0 + 1 so the caret never vanishes.
    GPointF screen = toScreen.Transform(GPointF(0, 0));
    screen.x = std::floor(screen.x + 0.5f);
    const GPointF left = fromScreen.Transform(screen);
    const GPointF right = fromScreen.Transform(GPointF(screen.x + 1.0f, screen.y));
    // Rounds to the nearest integer and saturates to the SInt16 range.
    auto clamp16 = [](float v) { return (SInt16)std::max(-32768.0f, std::min(32767.0f, std::floor(v + 0.5f))); };
    const SInt16 x0 = clamp16(left.x), x1 = std::max<SInt16>(clamp16(right.x), (SInt16)(x0 + 1));
    renderer->SetMatrix(m);
    renderer->SetCxform(cxform);
    renderer->LineStyleDisable();
    renderer->FillStyleColor(GColor(CursorColor));
    GMvTextLineBuffer::FillQuad16(renderer, x0, 0, x1, clamp16(box.Bottom));
    renderer->FillStyleDisable();
}
