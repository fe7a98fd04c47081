/*
 * Lays out a styled document into a line buffer and keeps the view's scrolling, alignment and auto
 * sizing in step with it. Edits reach the view through the setters and the document callbacks,
 * which only set dirty flags. Format then does the work in one pass: it keeps the lines of
 * unchanged paragraphs, lays out changed ones (with the editor kit's composition shown inside its
 * paragraph) and measures the text. It then resizes the view for auto size, scales for auto-fit,
 * places the text rectangle for vertical alignment and clamps the scroll offsets. FormatCounter
 * moves with every pass and every size change, so the cached maximum vertical scroll is recomputed
 * only after one of those.
 */
#include "Gmv/Text/GMvTextDocView.h"

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Text/GMvFontManager.h"
#include "Gmv/Text/GMvTextParagraphLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The text area is the view rectangle shrunk by TextRectInset on each side.
GRectF Inset(const GRectF& r)
{
    const float i = (float)GMvTextDocView::TextRectInset;
    return GRectF(r.Left + i, r.Top + i, r.Right - i, r.Bottom - i);
}

// Whether the kept lines of paragraph id, from index on, can take the text
// positions from start on (a short line holds 24 bits of it).
bool KeptLinesHoldPositions(const GMvTextLineBuffer& lines, UPInt index, UInt32 id, UPInt start)
{
    // The loop stops at the first line of another paragraph. start advances by each line's length,
    // so every line is tested at the position it would take.
    for (; index < lines.GetLineCount() && lines.GetLine(index)->GetParagraphId() == id; ++index) {
        const GMvTextLineBuffer::Line* l = lines.GetLine(index);
        if (!l->CanHoldTextPos((SInt32)start))
            return false;
        start += l->GetTextLength();
    }
    return true;
}

} // namespace

GMvTextDocView::GMvTextDocView(GMvTextAllocator* allocator, GMvFontManager* fontManager, GMvLog* log)
    : pFontManager(fontManager), pLog(log)
{
    pDocument = GPtr<DocumentText>::Adopt(new DocumentText(this, allocator));
}

GMvTextDocView::~GMvTextDocView()
{
    // The line buffer lets go of the highlighter and the editor kit is detached from this view
    // before the lines are removed.
    Lines.SetHighlighter(nullptr);
    if (pEditorKit)
        pEditorKit->DetachView();
    Lines.RemoveAllLines();
}

// ---- document -------------------------------------------------------------------------

void GMvTextDocView::OnDocumentChanged(UInt32 mask)
{
    // Bit 0x100 of the mask asks for every line to be laid out again, and the set-text calls pass
    // 0x106. Any other mask reformats only the paragraphs whose lines no longer match. The cached
    // maximum vertical scroll is dropped either way.
    DirtyFlags |= (mask & 0x100) ? Dirty_ReformatAll : Dirty_ReformatChanged;
    MaxVScrollValid = false;
}

void GMvTextDocView::OnDocumentParagraphRemoving(GMvTextParagraph* paragraph)
{
    // The lines are not removed here. A text position of -1 marks them, and Format removes such
    // lines as it walks the paragraphs.
    const UInt32 id = paragraph->GetParagraphId();
    for (UPInt i = 0; i < Lines.GetLineCount(); ++i) {
        GMvTextLineBuffer::Line* l = Lines.GetLine(i);
        if (l->GetParagraphId() == id)
            l->SetTextPos(-1);
    }
    DirtyFlags |= Dirty_ReformatChanged;
}

void GMvTextDocView::SetText(const char* utf8, SPInt length)
{
    // The document is cleared first, so the new text replaces it rather than adding to it.
    pDocument->Clear();
    pDocument->SetText(utf8, length);
    OnDocumentChanged(0x106);
}

void GMvTextDocView::SetText(const wchar16* text, SPInt length)
{
    pDocument->Clear();
    pDocument->SetText(text, length);
    OnDocumentChanged(0x106);
}

void GMvTextDocView::SetHtml(const char* utf8, SPInt length, bool condenseWhite, GMvTextHTMLImageTagInfoArray* images,
                             const GMvTextStyleManager* styles)
{
    pDocument->Clear();
    UPInt n = length < 0 ? (utf8 ? std::strlen(utf8) : 0) : (UPInt)length;
    pDocument->ParseHtml(utf8, n, images, IsMultiline(), condenseWhite, styles);
    OnDocumentChanged(0x106);
}

void GMvTextDocView::SetHtml(const wchar16* text, SPInt length, bool condenseWhite,
                             GMvTextHTMLImageTagInfoArray* images, const GMvTextStyleManager* styles)
{
    pDocument->Clear();
    UPInt n = 0;
    if (length >= 0)
        n = (UPInt)length;
    else if (text)
        while (text[n])
            ++n;
    pDocument->ParseHtml(text, n, images, IsMultiline(), condenseWhite, styles);
    OnDocumentChanged(0x106);
}

void GMvTextDocView::AppendText(const char* utf8, SPInt length)
{
    GMvTextFormat* format = nullptr;
    GMvTextParagraphFormat* para = nullptr;
    // Appended text takes the formats of the last character, or the document defaults when the
    // document is empty, so it continues the style at the end.
    UPInt len = pDocument->GetLength();
    if (len > 0)
        pDocument->GetFormatPtrs(&format, &para, len - 1);
    else {
        format = pDocument->GetDefaultTextFormat();
        para = pDocument->GetDefaultParagraphFormat();
    }
    pDocument->AppendText(utf8, length, true, format, para);
    OnDocumentChanged(6);
}

void GMvTextDocView::AppendHtml(const char* utf8, SPInt length, bool condenseWhite)
{
    UPInt n = length < 0 ? (utf8 ? std::strlen(utf8) : 0) : (UPInt)length;
    pDocument->ParseHtml(utf8, n, nullptr, IsMultiline(), condenseWhite);
    OnDocumentChanged(6);
}

void GMvTextDocView::SetTextFormat(const GMvTextFormat& format, UPInt start, SPInt end)
{
    DirtyFlags &= ~Dirty_MissingLogged;
    pDocument->SetTextFormat(format, start, end);
    OnDocumentChanged(1);
}

void GMvTextDocView::SetParagraphFormat(const GMvTextParagraphFormat& format, UPInt start, SPInt end)
{
    pDocument->SetParagraphFormat(format, start, end);
    OnDocumentChanged(1);
}

// ---- options and geometry ---------------------------------------------------------------

void GMvTextDocView::SetOption(UByte bit, bool on)
{
    // A change to any option bit lays out every line again. Setting a bit that is already set does
    // nothing.
    UByte next = on ? (Options | bit) : (Options & ~bit);
    if (next != Options) {
        Options = next;
        DirtyFlags |= Dirty_ReformatAll;
    }
}

void GMvTextDocView::SetFontScaleFactor(float f)
{
    // The factor is kept in twentieths: 1.5 is stored as 30, and 1.0 as 20 with Dirty_FontScaled
    // cleared. Layout is redone only when the stored value or the flag changes.
    UByte before = DirtyFlags & Dirty_FontScaled;
    UInt16 old = FontScaleFactor;
    if (f != 1.0f) {
        DirtyFlags |= Dirty_FontScaled;
        FontScaleFactor = GSaturate<UInt16>(f * 20.0f);
    } else {
        DirtyFlags &= ~Dirty_FontScaled;
        FontScaleFactor = 20;
    }
    if (old != FontScaleFactor || before != (DirtyFlags & Dirty_FontScaled))
        DirtyFlags |= Dirty_ReformatAll;
}

// A paragraph aligned other than left depends on the width, so a width change must reformat.
bool GMvTextDocView::AnyParagraphAligned() const
{
    for (UPInt i = 0; i < pDocument->GetParagraphCount(); ++i) {
        const GMvTextParagraphFormat* f = pDocument->GetParagraph(i)->GetFormat();
        if (f && f->GetAlignment() != GMvTextParagraphFormat::Align_Left)
            return true;
    }
    return false;
}

void GMvTextDocView::SetViewRect(const GRectF& rect, int mode)
{
    if (rect == ViewRect)
        return;
    const GRectF old = ViewRect;
    const GRectF oldTextRect = GetTextRect();
    ViewRect = rect;
    Lines.SetVisibleRect(Inset(rect));
    // Any mode other than 1 only stores the rectangle. Format passes mode 0 when auto size moves
    // the view, so that call sets no dirty flags from inside its own pass.
    if (mode != 1)
        return;
    // With auto-fit every size change reformats, since the scale depends on both sides.
    if (GetAutoFit() != AutoFit_None) {
        DirtyFlags |= Dirty_ReformatAll;
        return;
    }
    // Whole twips compared; a script may set a size beyond the integers.
    const bool widthChanged = GSaturateToInt(old.Width()) != GSaturateToInt(rect.Width());
    if (widthChanged && (IsWordWrap() || GetAutoSizeAlign() != AutoSize_Left || AnyParagraphAligned())) {
        DirtyFlags |= Dirty_ReformatAll;
        return;
    }
    const bool heightChanged = GSaturateToInt(old.Height()) != GSaturateToInt(rect.Height());
    // A height change matters only for bottom or centred text. Otherwise the lines stay, and only
    // the scroll limits are checked again.
    if (!heightChanged || GetVAlign() == VAlign_None || GetVAlign() == VAlign_Top) {
        // No format pass follows: bottom or centred text keeps the offset
        // from the view's top that the vertical alignment gave it.
        if (!IsAutoHeight() && (GetVAlign() == VAlign_Bottom || GetVAlign() == VAlign_Center)) {
            GRectF tr = Inset(rect);
            tr.Top = oldTextRect.Top + (rect.Top - old.Top);
            Lines.SetVisibleRect(tr);
        }
        // Moving FormatCounter makes the vertical maximum be computed afresh for the new size.
        ++FormatCounter;
        MaxVScrollValid = false;
        // Offsets beyond the new maxima are pulled back, which also tells the listener.
        if (GetHScrollOffset() > GetMaxHScroll())
            SetHScrollOffset(GetMaxHScroll());
        if (GetVScrollOffset() > GetMaxVScroll())
            SetVScrollOffset(GetMaxVScroll());
        Lines.InvalidateCacheFlag();
    } else {
        DirtyFlags |= Dirty_ReformatAll;
    }
}

// ---- scrolling ----------------------------------------------------------------------------

UInt32 GMvTextDocView::LaidOutMaxHScroll()
{
    // Word-wrapped text never scrolls sideways.
    if (IsWordWrap())
        return 0;
    // The difference is taken before it is truncated (a 900.5-twip width
    // leaves 4.5 twips to scroll, 4); a width a script made infinite or
    // NaN leaves none.
    const double m = double(TextWidth) - double(GetTextRect().Width()) + (HasEditableKit() ? 1200 : 0);
    // An editable field gets 1200 extra twips: text 1000 wide in a text area 900 wide gives a
    // maximum of 1000 - 900 + 1200 = 1300.
    return GSaturate<UInt32>(m);
}

UInt32 GMvTextDocView::LaidOutMaxVScroll()
{
    // The cached value is reused until a format pass or a size change moves FormatCounter, or
    // until MaxVScrollValid is cleared.
    if (MaxVScrollValid && MaxVScrollCounter == FormatCounter)
        return MaxVScrollValue;
    UInt32 result = 0;
    const UPInt n = Lines.GetLineCount();
    if (n > 0) {
        UPInt start = n - 1;
        bool skipped = false;
        // Outside an editor, an empty last line is left out of the fit. The measure starts from
        // the line above, and the empty line is counted as fitting.
        if (!HasEditableKit() && Lines.GetLine(start)->GetTextLength() == 0 && start > 0) {
            --start;
            skipped = true;
        }
        const GMvTextLineBuffer::Line* s = Lines.GetLine(start);
        // bottom is the lowest twip the starting line takes, with its leading included only when
        // positive. top is the highest line top that still lets that bottom show.
        const SInt64 bottom = (SInt64)s->GetOffsetY() + s->GetHeight() + std::max<SInt32>(0, s->GetLeading());
        // Compared whole, in double: a float would round line tops far
        // down a long text onto the limit.
        const double top = double(bottom) - double(GetTextRect().Height());
        UPInt count = skipped ? 1 : 0;
        UPInt i = start + 1;
        if (!skipped) {
            ++count;  // the starting line counts without the test
            i = start;
        }
        while (i-- > 0) {
            if (double(Lines.GetLine(i)->GetOffsetY()) < top)
                break;
            ++count;
        }
        // The maximum is 0 when every line fits.
        result = count >= n ? 0 : (UInt32)(n - count);
    }
    MaxVScrollValue = result;
    MaxVScrollCounter = FormatCounter;
    MaxVScrollValid = true;
    return result;
}

bool GMvTextDocView::SetHScrollOffset(UInt32 offset)
{
    // The offset is clamped to the maximum. The listener hears only of a real change, and the
    // return value tells the caller whether one happened.
    offset = std::min(offset, GetMaxHScroll());
    if (offset == Lines.GetHScrollOffset())
        return false;
    Lines.SetHScrollOffset(offset);
    if (pListener)
        pListener->OnHScroll(this, offset);
    return true;
}

bool GMvTextDocView::SetVScrollOffset(UInt32 line)
{
    line = std::min(line, GetMaxVScroll());
    if (line == (UInt32)Lines.GetFirstVisibleLine())
        return false;
    Lines.SetFirstVisibleLine(line);
    if (pListener)
        pListener->OnVScroll(this, line);
    return true;
}

// ---- layout -------------------------------------------------------------------------------

void GMvTextDocView::PlaceLineX(GMvTextLineBuffer::Line* line, SInt32 areaWidth) const
{
    const GMvTextParagraph* p = nullptr;
    UPInt offset = 0;
    // A line whose text position is -1 is looked up at position 0.
    SPInt pi = pDocument->FindParagraphForInsert((UPInt)std::max<SInt32>(0, line->GetTextPos()), &offset);
    if (pi >= 0)
        p = pDocument->GetParagraph((UPInt)pi);
    const GMvTextParagraphFormat* f = p ? p->GetFormat() : nullptr;
    // Lines of paragraphs without an alignment keep their offset, and left-aligned lines are not
    // moved either.
    if (!f || !f->IsPresent(GMvTextParagraphFormat::Present_Alignment))
        return;
    // In a 1000-twip area, a 300-wide right-aligned line goes to 700. A 301-wide centred line goes
    // to 500 - 150 = 350 with integer halves. A line wider than the area is put at 0.
    SInt32 x;
    if (f->GetAlignment() == GMvTextParagraphFormat::Align_Right)
        x = areaWidth - line->GetWidth();
    else if (f->GetAlignment() == GMvTextParagraphFormat::Align_Center)
        x = areaWidth / 2 - line->GetWidth() / 2;
    else
        return;
    line->SetOffsetX(std::max<SInt32>(0, x));
}

void GMvTextDocView::LayoutParagraphWithComposition(GMvTextParagraph* p, UPInt* lineIndex, SInt32* y,
                                                    UInt32* maxWidth, bool* aligned)
{
    // The editor kit's composition is laid out inside the paragraph that
    // holds its position, and taken out again at once; the paragraph's
    // change count then differs from its lines', so it is laid out again
    // at the next format (the composition has changed or gone by then).
    const GMvTextEditorKitBase* kit = pEditorKit;
    const UPInt compLength = kit ? kit->GetCompositionLength() : 0;
    UInt32 at = 0;
    bool shown = false;
    if (compLength && kit->GetCompositionText()) {
        const UPInt pos = kit->GetCompositionPos();
        const SPInt index = pDocument->FindParagraphForInsert(pos);
        if (index >= 0 && pDocument->GetParagraph((UPInt)index) == p) {
            // at is the position inside the paragraph, clamped into it: for a paragraph starting
            // at 40 with 10 characters, a composition at 45 gives 5 and one at 60 gives 10.
            at = (UInt32)std::min<UPInt>(pos - std::min<UPInt>(pos, p->GetStartPos()), p->GetLength());
            const UInt32 before = p->GetSize();
            p->InsertText(kit->GetCompositionText(), at, (SPInt)compLength, kit->GetCompositionFormat());
            // The shown insertion and its removal apply only when the paragraph grew by exactly
            // the composition's length.
            shown = p->GetSize() == before + compLength;
        }
    }
    GMvTextParagraphLayout layout(this, p);
    if (shown)
        layout.SetShownInsertion(at, (UInt32)compLength);
    layout.Run(lineIndex, y, maxWidth, aligned);
    if (shown)
        p->Remove(at, (SPInt)(at + compLength));
}

void GMvTextDocView::Format()
{
    // The maxima of the lines as they were, before this pass.
    const UInt32 oldMaxH = LaidOutMaxHScroll();
    const UInt32 oldMaxV = LaidOutMaxVScroll();
    // Auto-fit always lays out from scratch, as Lines.Scale has changed the lines of the last
    // pass.
    const bool all = (DirtyFlags & Dirty_ReformatAll) || GetAutoFit() != AutoFit_None;
    if (all) {
        Lines.RemoveAllLines();
        Lines.SetVisibleRect(Inset(ViewRect));
    }

    // lineIndex walks the old lines in step with the paragraphs, and y is the top of the next
    // line.
    UPInt lineIndex = 0;
    SInt32 y = 0;
    UInt32 maxWidth = 0;
    bool aligned = false;
    const SInt32 areaWidth = GSaturateToInt(GetTextRect().Width());
    for (UPInt pi = 0; pi < pDocument->GetParagraphCount(); ++pi) {
        GMvTextParagraph* p = pDocument->GetParagraph(pi);
        // Lines of removed paragraphs go first.
        while (lineIndex < Lines.GetLineCount() && Lines.GetLine(lineIndex)->GetTextPos() == -1) {
            // All lines of one removed paragraph share its id, so they go in one run.
            const UInt32 id = Lines.GetLine(lineIndex)->GetParagraphId();
            UPInt end = lineIndex;
            while (end < Lines.GetLineCount() && Lines.GetLine(end)->GetParagraphId() == id)
                ++end;
            Lines.RemoveLines(lineIndex, end - lineIndex);
        }
        const UInt32 id = p->GetParagraphId();
        // A paragraph's lines are reused only when they come next in the buffer, carry its current
        // change count (kept in 16 bits) and can take the new positions.
        if (lineIndex < Lines.GetLineCount() && Lines.GetLine(lineIndex)->GetParagraphId() == id) {
            // Unchanged: the lines stay and only move (a short line that its
            // new position does not fit is laid out again, in the long form).
            if (Lines.GetLine(lineIndex)->GetParagraphModId() == (UInt16)p->GetChangeCount() &&
                KeptLinesHoldPositions(Lines, lineIndex, id, p->GetStartPos())) {
                UInt32 offset = 0;
                while (lineIndex < Lines.GetLineCount() && Lines.GetLine(lineIndex)->GetParagraphId() == id) {
                    GMvTextLineBuffer::Line* l = Lines.GetLine(lineIndex);
                    // Text positions are rewritten, as edits before the paragraph shift its start.
                    l->SetTextPos((SInt32)(p->GetStartPos() + offset));
                    offset += l->GetTextLength();
                    if (l->GetOffsetY() != y)
                        l->SetOffsetY(y);
                    // With auto width the area changes, so aligned lines are placed again here.
                    if (IsAutoWidth())
                        PlaceLineX(l, areaWidth);
                    y += l->GetHeight() + l->GetLeading();
                    maxWidth = std::max<UInt32>(maxWidth, (UInt32)std::max<SInt32>(0, l->GetWidth()));
                    ++lineIndex;
                }
                continue;
            }
            UPInt end = lineIndex;
            while (end < Lines.GetLineCount() && Lines.GetLine(end)->GetParagraphId() == id)
                ++end;
            // The stale lines of a changed paragraph are dropped, and the paragraph is laid out
            // afresh at lineIndex.
            Lines.RemoveLines(lineIndex, end - lineIndex);
        }
        LayoutParagraphWithComposition(p, &lineIndex, &y, &maxWidth, &aligned);
    }
    // Lines left after the last paragraph belong to paragraphs that no longer exist.
    if (lineIndex < Lines.GetLineCount())
        Lines.RemoveLines(lineIndex, Lines.GetLineCount() - lineIndex);

    // The text's height: to the last line that holds characters (an editor
    // counts the empty last line too).
    UInt32 height = 0;
    UPInt last = Lines.GetLineCount();
    const GMvTextParagraph* lastParagraph = pDocument->GetLastParagraph();
    if (last > 0 && !HasEditableKit() && lastParagraph && lastParagraph->GetLength() == 0)
        --last;  // the empty last paragraph's line holds no character
    if (last > 0) {
        const GMvTextLineBuffer::Line* l = Lines.GetLine(last - 1);
        // The height ends at the line's bottom, without its leading.
        height = (UInt32)std::max<SInt32>(0, l->GetOffsetY() + l->GetHeight());
    }
    // Every pass moves FormatCounter, so the vertical maximum computed before it is stale.
    ++FormatCounter;
    DirtyFlags &= ~(Dirty_ReformatChanged | Dirty_ReformatAll);
    TextWidth = maxWidth;
    TextHeight = height;
    MaxVScrollValid = false;
    Lines.InvalidateCacheFlag();

    // Auto size moves the view rectangle.
    if (IsAutoWidth() || IsAutoHeight()) {
        GRectF r = ViewRect;
        if (IsAutoWidth()) {
            // The view takes the text width plus the inset on both sides. It grows from the left
            // edge, the right edge or the centre, according to the auto-size alignment.
            float w = (float)TextWidth + 2 * TextRectInset;
            if (GetAutoSizeAlign() == AutoSize_Right)
                r.Left = r.Right - w;
            else if (GetAutoSizeAlign() == AutoSize_Center) {
                float c = (r.Left + r.Right) / 2;
                r.Left = c - w / 2;
                r.Right = c + w / 2;
            } else
                r.Right = r.Left + w;
        }
        if (IsAutoHeight()) {
            float h = (float)TextHeight + 2 * TextRectInset;
            if (GetVAlign() == VAlign_Bottom)
                r.Top = r.Bottom - h;
            else if (GetVAlign() == VAlign_Center) {
                float c = (r.Top + r.Bottom) / 2;
                r.Top = c - h / 2;
                r.Bottom = c + h / 2;
            } else
                r.Bottom = r.Top + h;
        }
        // Mode 0 only stores the rectangle, so this call does not mark the view dirty again.
        if (!(r == ViewRect))
            SetViewRect(r, 0);
    }

    // Auto-fit scales the lines into the rectangle.
    VAlign valign = GetVAlign();
    if (GetAutoFit() != AutoFit_None) {
        const GRectF area = Inset(ViewRect);
        // A single-line field with no vertical alignment is centred while fitting.
        if (!IsMultiline() && valign == VAlign_None)
            valign = VAlign_Center;
        float scale = 1.0f;
        bool any = false;
        auto take = [&](float ratio) {
            scale = any ? std::min(scale, ratio) : ratio;
            any = true;
        };
        // Shrink takes a ratio only for a side that overflows, so text that fits keeps scale 1.
        // The other mode takes both sides, once each is at least 20 twips, and can enlarge. The
        // smaller ratio wins: text 2000 wide in an area 1000 wide gives 0.5.
        if (GetAutoFit() == AutoFit_Shrink) {
            if ((float)TextWidth > area.Width() && TextWidth)
                take(area.Width() / (float)TextWidth);
            if ((float)TextHeight > area.Height() && TextHeight)
                take(area.Height() / (float)TextHeight);
        } else {
            if (TextWidth >= 20)
                take(area.Width() / (float)TextWidth);
            if (TextHeight >= 20)
                take(area.Height() / (float)TextHeight);
        }
        // An infinite area (a size a script gave) has no scale to fit.
        if (any && scale > 0 && scale != 1.0f && std::isfinite(scale)) {
            const SInt32 minHeight = Lines.GetMinLineHeight();
            // The smallest line is kept at least 120 twips high: a 200-twip line at 0.5 would be
            // 100, so the scale becomes 120 / 200 = 0.6.
            if (minHeight > 0 && minHeight * scale < 120.0f)
                scale = 120.0f / (float)minHeight;
            // In float, as the lines are scaled: the widest line and the
            // text width stay equal.
            TextWidth = GSaturate<UInt32>((float)TextWidth * scale);
            TextHeight = GSaturate<UInt32>((float)TextHeight * scale);
            Lines.Scale(scale);
            // aligned is set so that the lines are placed again against the scaled width.
            aligned = true;
        }
    }

    // Vertical alignment moves the text rectangle inside the view.
    if (!IsAutoHeight() && valign != VAlign_None) {
        const GRectF area = Inset(ViewRect);
        GRectF tr = area;
        // Text taller than the area stays at the top. An area 400 high with text 100 high puts the
        // text top 300 below the area top for bottom alignment, and 150 below it for centre.
        if ((float)TextHeight < area.Height()) {
            if (valign == VAlign_Bottom)
                tr.Top = area.Bottom - (float)TextHeight;
            else if (valign == VAlign_Center)
                tr.Top = area.Top + area.Height() / 2 - (float)TextHeight / 2;
        }
        Lines.SetVisibleRect(tr);
    }

    // Right and centre lines placed again against the final width.
    if (aligned && (IsAutoWidth() || GetAutoFit() != AutoFit_None)) {
        const SInt32 w = GSaturateToInt(GetTextRect().Width());
        for (UPInt i = 0; i < Lines.GetLineCount(); ++i)
            PlaceLineX(Lines.GetLine(i), w);
    }

    // Scroll positions stay within their new maxima.
    bool changed = false;
    // When an offset is clamped, the setter tells the listener. changed is set only when a maximum
    // moved while the offset stayed inside it, and then OnMaxScrollChanged follows if the listener
    // wants it.
    const UInt32 maxH = GetMaxHScroll();
    if (GetHScrollOffset() > maxH)
        SetHScrollOffset(maxH);
    else if (maxH != oldMaxH)
        changed = true;
    const UInt32 maxV = GetMaxVScroll();
    if (GetVScrollOffset() > maxV)
        SetVScrollOffset(maxV);
    else if (maxV != oldMaxV)
        changed = true;
    if (pListener) {
        if (changed && (pListener->HandlerMask & DocumentListener::Wants_MaxScroll))
            pListener->OnMaxScrollChanged(this);
        if (pListener->HandlerMask & DocumentListener::Wants_ViewChanged)
            pListener->OnViewChanged(this);
    }
    // Outside an editor, text no wider than the view is flagged as needing no clip.
    if (!HasEditableKit()) {
        if ((float)TextWidth <= ViewRect.Width())
            Lines.SetFlag(GMvTextLineBuffer::Flag_NoClip);
        else
            Lines.ClearFlag(GMvTextLineBuffer::Flag_NoClip);
    }
    // The lines now show the kit's composition where it is: the highlights
    // are shifted against it here, not only when they change.
    UpdateHighlightsForComposition();
}
