// The document view's editing side: the selection and the other
// highlighted ranges with their background geometry, the formats new text
// takes, and the editing commands the editor kit gives, within the field's
// maximal length.
//
// The highlight backgrounds are drawn as solid quads through the renderer,
// one rectangle per run of glyphs, clipped to the text rectangle.
#include "Gmv/Text/GMvTextDocView.h"

#include "Gmv/Kernel/GRenderer.h"
#include "Gmv/Text/GMvTextDisplay.h"

#include <algorithm>

typedef GMvTextLineBuffer::Line Line;
typedef GMvTextLineBuffer::GlyphEntry Glyph;

namespace {

// A negative length means the text runs to its terminator; otherwise counting stops at length or
// at a terminator, whichever comes first. A null text gives 0.
UPInt WideLength(const wchar16* text, SPInt length)
{
    if (!text)
        return 0;
    UPInt n = 0;
    const UPInt limit = length < 0 ? ~(UPInt)0 : (UPInt)length;
    while (n < limit && text[n])
        ++n;
    return n;
}

// A cut that would split a surrogate pair keeps the pair out.
UPInt CutAtCharacter(const wchar16* text, UPInt total, UPInt n)
{
    // A high surrogate (0xD800–0xDBFF) just before the cut moves the cut back by one. Example: a
    // cut at 3 with a high surrogate at index 2 becomes 2.
    if (n > 0 && n < total && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;
    return n;
}

}  // namespace

// ---- selection and highlights ---------------------------------------------------------

GMvTextHighlighter* GMvTextDocView::GetHighlighter()
{
    // Created on first use together with the selection record, which starts empty with black
    // background and white text.
    if (!pHighlighter) {
        pHighlighter.reset(new GMvTextHighlighter());
        Lines.SetHighlighter(pHighlighter.get());
        GMvTextHighlightRecord sel;
        sel.Start = 0;
        sel.Length = 0;
        sel.Offset = -1;
        sel.Id = SelectionHighlightId;
        sel.Style.SetBackground(0xFF000000u);
        sel.Style.SetTextColor(0xFFFFFFFFu);
        pHighlighter->AddHighlight(sel);
    }
    return pHighlighter.get();
}

// The raw begin and end are kept, with direction. The highlight gets them ordered: start 7, end 3
// gives Start 3, Length 4.
void GMvTextDocView::SetSelection(UPInt start, UPInt end)
{
    BeginSelection = start;
    EndSelection = end;
    GMvTextHighlightRecord* sel = GetHighlighter()->GetHighlight(SelectionHighlightId);
    if (!sel)
        return;
    const UInt32 s = (UInt32)std::min(start, end), len = (UInt32)(std::max(start, end) - std::min(start, end));
    // Invalidation happens only on an actual change, so the cached background rectangles are
    // rebuilt only when needed.
    if (sel->Start != s || sel->Length != len) {
        sel->Start = s;
        sel->Length = len;
        pHighlighter->Invalidate();
    }
}

void GMvTextDocView::SetSelectionBackgroundColor(UInt32 color)
{
    GMvTextHighlightRecord* sel = GetHighlighter()->GetHighlight(SelectionHighlightId);
    if (sel && (!sel->Style.HasBackground() || sel->Style.BackgroundColor != color)) {
        sel->Style.SetBackground(color);
        pHighlighter->Invalidate();
    }
}

void GMvTextDocView::SetSelectionTextColor(UInt32 color)
{
    GMvTextHighlightRecord* sel = GetHighlighter()->GetHighlight(SelectionHighlightId);
    if (sel && (!sel->Style.HasTextColor() || sel->Style.TextColor != color)) {
        sel->Style.SetTextColor(color);
        pHighlighter->Invalidate();
    }
}

// Highlight positions are shifted past the composition text; with no editor kit there is no shift.
void GMvTextDocView::UpdateHighlightsForComposition()
{
    if (!pHighlighter)
        return;
    const GMvTextEditorKitBase* kit = pEditorKit;
    pHighlighter->UpdateAdjustedPositions(kit ? (UInt32)kit->GetCompositionPos() : 0,
                                          kit ? (UInt32)kit->GetCompositionLength() : 0);
}

void GMvTextDocView::SetDefaultFormatsFromPos(UPInt pos)
{
    UPInt offset = 0;
    const SPInt pi = pDocument->FindParagraph(pos, &offset);
    if (pi < 0)
        return;
    GMvTextFormat* format = nullptr;
    GMvTextParagraphFormat* para = nullptr;
    // At a paragraph's start the format at pos is used; elsewhere it is the character before pos.
    // Example: pos 5 at offset 2 uses character 4, so typing continues that character's format.
    if (!pDocument->GetFormatPtrs(&format, &para, offset == 0 ? pos : pos - 1))
        return;
    if (format)
        pDocument->SetDefaultTextFormatPtr(format);
    if (para)
        pDocument->SetDefaultParagraphFormatPtr(para);
}

// ---- editing --------------------------------------------------------------------------

UPInt GMvTextDocView::RoomLeft(UPInt lengthAfterRemoval) const
{
    // A MaxLength of 0 means no limit. Example: MaxLength 10 with 8 characters left gives 2, and
    // with 12 characters left gives 0.
    if (MaxLength == 0)
        return ~(UPInt)0;
    return MaxLength > lengthAfterRemoval ? MaxLength - lengthAfterRemoval : 0;
}

UPInt GMvTextDocView::InsertPlain(UPInt pos, const wchar16* text, UPInt length, bool separateCRLF)
{
    // Nothing is inserted for zero length. Otherwise the result is whatever count the document's
    // InsertText returns.
    if (length == 0)
        return 0;
    return pDocument->InsertText(text, pos, (SPInt)length, separateCRLF, pDocument->GetDefaultTextFormat(),
                                 pDocument->GetDefaultParagraphFormat());
}

UPInt GMvTextDocView::Backspace(UPInt pos)
{
    UPInt offset = 0;
    const SPInt pi = pDocument->FindParagraph(pos, &offset);
    GMvTextParagraph* para = pi >= 0 ? pDocument->GetParagraph((UPInt)pi) : nullptr;
    // At a paragraph start, backspace first clears a bullet, or, if there is none, clears the
    // indents. Only one of these happens per press, and it removes no character.
    if (para && offset == 0 && para->GetFormat()) {
        const GMvTextParagraphFormat& f = *para->GetFormat();
        GMvTextParagraphFormat change;
        if (f.IsBullet())
            change.SetBullet(false);
        else if (f.GetIndent() != 0 || f.GetBlockIndent() != 0) {
            change.SetIndent(0);
            change.SetBlockIndent(0);
        }
        if (change.GetPresentMask()) {
            para->SetFormat(change);
            para->MarkChanged();
            // Returns 0 so the caller's caret stays at pos.
            OnDocumentChanged(2);
            return 0;
        }
    }
    if (pos == 0)
        return 0;
    // Removes the character before pos; at position 0 there is none.
    pDocument->Remove(pos - 1, 1);
    return 1;
}

UPInt GMvTextDocView::EditCommand(EditKind kind, const EditParams& p)
{
    const UPInt length = pDocument->GetLength();
    // lo is not clamped but hi is. Example: Pos 8, End 3, length 5 gives lo 3, hi 5; a lo past the
    // length makes lo > hi.
    const UPInt lo = std::min(p.Pos, p.End), hi = std::min(std::max(p.Pos, p.End), length);
    switch (kind) {
    case Edit_InsertChar:
        if (RoomLeft(length) < 1)
            return 0;
        return InsertPlain(p.Pos, &p.Char, 1, true);
    case Edit_InsertText: {
        // Text is cut to the room left, never between a surrogate pair.
        const UPInt n = WideLength(p.Text, p.Length);
        return InsertPlain(p.Pos, p.Text, CutAtCharacter(p.Text, n, std::min(n, RoomLeft(length))), false);
    }
    case Edit_InsertStyled: {
        if (!p.Styled)
            return 0;
        const UPInt n = std::min(p.Styled->GetLength(), RoomLeft(length));
        return n ? pDocument->InsertStyled(*p.Styled, p.Pos, (SPInt)n) : 0;
    }
    case Edit_Delete:
        // Removes the character at Pos and returns 1, or returns 0 at or past the text's end.
        if (p.Pos >= length)
            return 0;
        pDocument->Remove(p.Pos, 1);
        return 1;
    case Edit_Remove:
        if (lo >= hi)
            return 0;
        pDocument->Remove(lo, (SPInt)(hi - lo));
        return hi - lo;
    case Edit_ReplaceWithChar: {
        // Room is measured as if the replaced range were already gone, so replacing within a full
        // field still works.
        if (lo > hi || RoomLeft(length - (hi - lo)) < 1)
            return 0;
        const UPInt n = InsertPlain(lo, &p.Char, 1, true);
        // The removal starts after the inserted characters, at lo + n, so it takes the original
        // range.
        if (hi > lo)
            pDocument->Remove(lo + n, (SPInt)(hi - lo));
        return n;
    }
    case Edit_ReplaceWithText:
    case Edit_ReplaceWithStyled: {
        const UPInt removed = lo < hi ? hi - lo : 0;
        // Room is measured after removal here too. Styled text is cut to room without regard to
        // surrogates.
        const UPInt room = RoomLeft(length - removed);
        UPInt n = 0;
        if (kind == Edit_ReplaceWithText) {
            const UPInt total = WideLength(p.Text, p.Length);
            n = InsertPlain(lo, p.Text, CutAtCharacter(p.Text, total, std::min(total, room)), false);
        } else if (p.Styled) {
            const UPInt want = std::min(p.Styled->GetLength(), room);
            n = want ? pDocument->InsertStyled(*p.Styled, lo, (SPInt)want) : 0;
        }
        if (removed)
            pDocument->Remove(lo + n, (SPInt)removed);
        return n;
    }
    case Edit_Backspace:
        return Backspace(std::min(p.Pos, length));
    }
    return 0;
}

// ---- image substitutions --------------------------------------------------------------

namespace {

// Orders texts as their characters do; a text before its own extensions.
int CompareTexts(const wchar16* a, UPInt na, const wchar16* b, UPInt nb)
{
    // Code units are compared one by one; on a tie the shorter text sorts first. Example: "ab" <
    // "abc" < "ac".
    const UPInt n = na < nb ? na : nb;
    for (UPInt i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

}  // namespace

void GMvTextDocView::AddImageSubstitution(const wchar16* text, UPInt length, GMvTextImageDesc* image)
{
    // Texts longer than ImageSubstitution::MaxLength are refused, so the length fits the UByte
    // field.
    if (!text || length == 0 || length > ImageSubstitution::MaxLength)
        return;
    auto at = std::lower_bound(ImageSubstitutions.begin(), ImageSubstitutions.end(), 0,
                               [&](const ImageSubstitution& s, int) {
                                   return CompareTexts(s.Text, s.Length, text, length) < 0;
                               });
    // The list stays sorted by CompareTexts; an existing text is not replaced.
    if (at != ImageSubstitutions.end() && CompareTexts(at->Text, at->Length, text, length) == 0)
        return;  // the first one stays
    ImageSubstitution s;
    std::copy(text, text + length, s.Text);
    s.Length = (UByte)length;
    s.pImage = image;
    ImageSubstitutions.insert(at, s);
}

GMvTextImageDesc* GMvTextDocView::FindImageSubstitution(const wchar16* text, UPInt length, UPInt* matched) const
{
    // The longest substitution that is a prefix of the text: its place is at
    // or before where the text itself would stand.
    auto end = std::upper_bound(ImageSubstitutions.begin(), ImageSubstitutions.end(), 0,
                                [&](int, const ImageSubstitution& s) {
                                    return CompareTexts(text, length, s.Text, s.Length) < 0;
                                });
    for (auto it = end; it != ImageSubstitutions.begin();) {
        --it;
        if (it->Length <= length && CompareTexts(it->Text, it->Length, text, it->Length) == 0) {
            if (matched)
                *matched = it->Length;
            return it->pImage;
        }
        // Every prefix of the text shares its first character and sorts between that point and the
        // text itself, so the search stops at the first entry with a different first character.
        if (it->Text[0] != (length ? text[0] : 0))
            break;
    }
    // With no match, matched is set to 0.
    if (matched)
        *matched = 0;
    return nullptr;
}

void GMvTextDocView::RemoveImageSubstitution(const GMvTextImageDesc* image)
{
    // Removes every entry with this image; the remaining entries keep their sorted order.
    ImageSubstitutions.erase(std::remove_if(ImageSubstitutions.begin(), ImageSubstitutions.end(),
                                            [image](const ImageSubstitution& s) { return s.pImage == image; }),
                             ImageSubstitutions.end());
}

// ---- highlight backgrounds ------------------------------------------------------------

void GMvTextDocView::DrawHighlightBackground(const GMvTextDisplayEnv& env, const GMatrix2D& matrix,
                                             const GCxform& cxform)
{
    if (!pHighlighter || pHighlighter->GetCount() == 0 || !env.pRenderer)
        return;
    FormatIfNeeded();
    const GRectF& tr = GetTextRect();
    const float hscroll = (float)GetHScrollOffset();
    const float vscroll = Lines.GetVScrollOffsetInTwips();
    // Cached rectangles are rebuilt when highlights are invalid, the scroll changed, or the text
    // was formatted again since the last build.
    if (!pHighlighter->IsValid() || hscroll != HighlightHScroll || vscroll != HighlightVScroll ||
        FormatCounter != HighlightFormatStamp) {
        if (!pHighlighter->IsValid())
            UpdateHighlightsForComposition();
        HighlightRects.clear();
        HighlightHScroll = hscroll;
        HighlightVScroll = vscroll;
        HighlightFormatStamp = FormatCounter;
        // Only records with a background add rectangles; each record is checked against each
        // visible line from the first visible one.
        for (GMvTextHighlightRangeIterator it = pHighlighter->GetRangeIterator(0); !it.IsFinished(); it.Next()) {
            const GMvTextHighlightRecord r = it.GetCurrent();
            if (!r.Style.HasBackground())
                continue;
            const UPInt start = r.AdjStart, end = r.AdjEnd();
            for (UPInt li = Lines.GetFirstVisibleLine(); li < Lines.GetLineCount(); ++li) {
                if (!Lines.IsLineVisible(li))
                    break;
                const Line* line = Lines.GetLine(li);
                if (line->GetTextPos() < 0)
                    continue;
                // Displayed positions: composition glyphs count here.
                UPInt pos = (UPInt)line->GetTextPos();
                // Glyph positions include composition glyphs, so line positions after the
                // correction point move by its length, matching the adjusted highlight ranges.
                if (pHighlighter->GetCorrectionLength() && pos > pHighlighter->GetCorrectionPos())
                    pos += pHighlighter->GetCorrectionLength();
                const Glyph* g = line->GetGlyphs();
                float x = 0, runLeft = 0, runRight = 0;
                bool inRun = false;
                // Closes the current run into a rectangle in text-rectangle coordinates: line
                // offsets plus the text rectangle's origin, minus the scroll. The rectangle spans
                // the line's height plus leading, is clipped to the text rectangle, and is dropped
                // if empty.
                auto flush = [&]() {
                    if (!inRun)
                        return;
                    inRun = false;
                    const float dx = (float)line->GetOffsetX() + tr.Left - hscroll;
                    const float top = (float)line->GetOffsetY() + tr.Top - vscroll;
                    GRectF rect(runLeft + dx, top, runRight + dx,
                                top + (float)(line->GetHeight() + line->GetLeading()));
                    rect.Left = std::max(rect.Left, tr.Left);
                    rect.Top = std::max(rect.Top, tr.Top);
                    rect.Right = std::min(rect.Right, tr.Right);
                    rect.Bottom = std::min(rect.Bottom, tr.Bottom);
                    if (rect.Right > rect.Left && rect.Bottom > rect.Top)
                        HighlightRects.push_back({rect, r.Style.BackgroundColor});
                };
                for (unsigned i = 0; i < line->GetGlyphCount(); ++i) {
                    const unsigned n = g[i].GetLength();
                    const float adv = (float)g[i].GetAdvance();
                    // Zero-length glyphs neither start nor break a run but still move x. Example:
                    // line at 10, one-character glyphs 100 wide, highlight 11 to 13 gives a run
                    // from 100 to 300.
                    const bool inside = n && pos < end && pos + n > start;
                    if (inside) {
                        if (!inRun) {
                            inRun = true;
                            runLeft = x;
                        }
                        runRight = x + adv;
                    } else if (n) {
                        flush();
                    }
                    pos += n;
                    x += adv;
                }
                flush();
            }
        }
    }
    if (HighlightRects.empty())
        return;
    GRenderer* renderer = env.pRenderer;
    // The colour transform is set once, and line style is off while the quads are filled.
    renderer->SetCxform(cxform);
    renderer->LineStyleDisable();
    for (const HighlightRect& h : HighlightRects)
        GMvTextLineBuffer::FillRect(renderer, matrix, h.Rect, GColor(h.Color));
    renderer->FillStyleDisable();
}
