/*
 * Keeps the text an input method is composing in a paragraph of its own, outside the document, and
 * shows its clauses through highlight records of the view. Each change to the text or to the
 * position marks the document paragraph at the composition position as changed and tells the view,
 * so the next format lays that paragraph out again with the composition inside it. The ten
 * highlight records are created with the string and reused: ClearClauses collapses them and Detach
 * frees them. Styles start from Defaults, and only the styles a caller sets are merged over them.
 */
#include "Gmv/Text/GMvTextCompositionString.h"

#include "Gmv/Kernel/GStd.h"
#include "Gmv/Text/GMvTextAllocator.h"
#include "Gmv/Text/GMvTextDocView.h"
#include "Gmv/Text/GMvTextEditorKit.h"
#include "Gmv/Text/GMvTextParagraph.h"

#include <cstring>

// ---- styles ---------------------------------------------------------------------------

GMvTextCompositionStyles GMvTextCompositionStyles::Defaults()
{
    GMvTextCompositionStyles s;
    s.Styles[CompositionSegment].SetUnderlineStyle(GMvTextHighlightStyle::Underline_Dotted);
    s.Styles[ClauseSegment].SetUnderlineStyle(GMvTextHighlightStyle::Underline_Thick);
    s.Styles[ConvertedSegment].SetUnderlineStyle(GMvTextHighlightStyle::Underline_Single);
    s.Styles[PhraseLengthAdj].SetBackground(0xFF000000u);
    s.Styles[PhraseLengthAdj].SetTextColor(0xFFFFFFFFu);
    s.Styles[LowConfSegment].SetUnderlineStyle(GMvTextHighlightStyle::Underline_Single);
    s.Styles[LowConfSegment].SetUnderlineColor(0x0000FF00u);
    // 0x1F marks all five segments as set, bits 0 to 4.
    s.Mask = 0x1F;
    return s;
}

void GMvTextCompositionStyles::Merge(const GMvTextCompositionStyles& source)
{
    // Styles not set in the source leave this object's styles as they are.
    for (unsigned i = 0; i < SegmentCount; ++i)
        if (source.Mask & (1u << i))
            Set(i, source.Styles[i]);
}

void GMvTextCompositionStyles::Set(unsigned index, const GMvTextHighlightStyle& style)
{
    if (index >= SegmentCount)
        return;
    Styles[index] = style;
    Mask |= (UByte)(1u << index);
}

const char* GMvTextCompositionStyles::SegmentName(unsigned index)
{
    static const char* const names[SegmentCount] = {"compositionSegment", "clauseSegment", "convertedSegment",
                                                     "phraseLengthAdj", "lowConfSegment"};
    return index < SegmentCount ? names[index] : "";
}

int GMvTextCompositionStyles::SegmentIndex(const char* name)
{
    // A null name matches nothing and gives -1.
    for (unsigned i = 0; name && i < SegmentCount; ++i)
        if (std::strcmp(name, SegmentName(i)) == 0)
            return (int)i;
    return -1;
}

// ---- the string -----------------------------------------------------------------------

GMvTextCompositionString::GMvTextCompositionString(GMvTextEditorKit* kit, GMvTextDocView* view)
    : pKit(kit), pView(view), Styles(GMvTextCompositionStyles::Defaults())
{
    GMvStyledText* doc = view->GetDocument();
    pAllocator = doc->GetAllocator();
    GMvTextFormat base;
    // The default format is the document's own, or the built-in defaults when the document has
    // none. It is interned through the document's allocator, so it is the same object as an equal
    // format in the document's runs.
    if (doc->GetDefaultTextFormat())
        base = *doc->GetDefaultTextFormat();
    else
        base.InitByDefaultValues();
    pDefaultFormat = pAllocator->AllocateTextFormat(base);
    pParagraph.reset(new GMvTextParagraph(pAllocator));
    GMvTextHighlighter* h = view->GetHighlighter();
    GMvTextHighlightRecord empty;
    empty.Start = 0;
    // All ten clause records are created now, empty at position 0, and HighlightClause reuses
    // them. A failed creation leaves id 0, which Detach skips.
    for (SInt32& id : ClauseIds) {
        const GMvTextHighlightRecord* r = h->CreateNewHighlight(empty);
        id = r ? r->Id : 0;
    }
}

GMvTextCompositionString::~GMvTextCompositionString() { Detach(); }

void GMvTextCompositionString::Detach()
{
    if (pView && pView->HasHighlighter())
        for (SInt32 id : ClauseIds)
            if (id)
                pView->GetHighlighter()->FreeHighlight(id);
    // The ids are set to 0 so that a second Detach, such as the destructor's after the kit's,
    // frees nothing again.
    for (SInt32& id : ClauseIds)
        id = 0;
    ClauseCount = 0;
    pKit = nullptr;
    pView = nullptr;
}

UPInt GMvTextCompositionString::GetPosition() const { return pParagraph->GetStartPos(); }
UPInt GMvTextCompositionString::GetLength() const { return pParagraph->GetLength(); }
const wchar16* GMvTextCompositionString::GetText() const
{
    return pParagraph->GetText() ? pParagraph->GetText() : u"";
}

void GMvTextCompositionString::MarkDocumentParagraphChanged()
{
    if (!pView)
        return;
    GMvStyledText* doc = pView->GetDocument();
    // The document paragraph that holds the composition position is the one the view lays the
    // composition into. Marking it changed makes the next format redo its lines, and mask 1 asks
    // for changed paragraphs only.
    const SPInt pi = doc->FindParagraphForInsert(GetPosition());
    if (GMvTextParagraph* p = pi >= 0 ? doc->GetParagraph((UPInt)pi) : nullptr)
        p->MarkChanged();
    pView->OnDocumentChanged(1);
    pView->OnHighlightChanged();
}

void GMvTextCompositionString::SetText(const wchar16* text, SPInt length)
{
    ClearClauses();
    UPInt n = 0;
    if (text)
        while ((length < 0 || n < (UPInt)length) && text[n])
            ++n;
    // The whole paragraph is replaced, so a null or empty text leaves it empty.
    pParagraph->Remove(0, -1);
    if (n)
        pParagraph->InsertText(text, 0, (SPInt)n, pDefaultFormat);
    // The cursor is clamped to the new length.
    if (CursorOffset > n)
        CursorOffset = n;
    MarkDocumentParagraphChanged();
}

void GMvTextCompositionString::SetPosition(UPInt pos)
{
    // The paragraph is marked both before and after the move, so the paragraph left and the
    // paragraph entered are both laid out again.
    MarkDocumentParagraphChanged();
    pParagraph->SetStartPos((UInt32)pos);
    MarkDocumentParagraphChanged();
}

void GMvTextCompositionString::SetCursorPos(UPInt offset)
{
    // The offset is clamped: with 4 characters, an offset of 9 gives 4. Without a kit, as after
    // Detach, only the offset is kept.
    CursorOffset = offset > GetLength() ? GetLength() : offset;
    if (!pKit)
        return;
    pKit->InvalidateCaret();
    pKit->ShowCaret(true, false);
    pKit->ScrollToPosition(GetPosition() + CursorOffset, false, pKit->IsWideCursor());
}

void GMvTextCompositionString::HighlightClause(UPInt offset, UPInt length, unsigned styleIndex)
{
    if (ClauseCount >= MaxClauses || styleIndex >= GMvTextCompositionStyles::SegmentCount || !pView)
        return;
    // Clauses take the preallocated records in order. The count moves on even when a record is
    // missing, so the clause slot is used either way.
    GMvTextHighlightRecord* r = pView->GetHighlighter()->GetHighlight(ClauseIds[ClauseCount]);
    ++ClauseCount;
    if (!r)
        return;
    // The record is placed at the composition's position, with the clause at the given offset
    // inside it.
    r->Start = (UInt32)GetPosition();
    r->Offset = (SInt32)offset;
    r->Length = (UInt32)length;
    r->Style = Styles.Styles[styleIndex];
    pView->OnHighlightChanged();
    if (length && pKit) {
        // The view scrolls to the clause's end and then to its start, so the start is the last
        // position scrolled to.
        pKit->ScrollToPosition(GetPosition() + offset + length, false, false);
        pKit->ScrollToPosition(GetPosition() + offset, false, false);
    }
}

void GMvTextCompositionString::ClearClauses()
{
    if (pView && pView->HasHighlighter())
        for (unsigned i = 0; i < ClauseCount; ++i)
            if (GMvTextHighlightRecord* r = pView->GetHighlighter()->GetHighlight(ClauseIds[i])) {
                // Records are collapsed rather than freed, so HighlightClause can take them again
                // from the first one.
                r->Start = 0;
                r->Length = 0;
                pView->OnHighlightChanged();
            }
    ClauseCount = 0;
}
