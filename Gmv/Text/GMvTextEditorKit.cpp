/*
 * Turns key, character, mouse, focus and time events into caret moves, selection changes and edit
 * commands on the attached document view. The caret position lives in the kit, while the selection
 * lives in the view and is read back from it. Most handlers start with ValidatePositions, so caret
 * and selection are clamped to the current text length before they are used. Text changes go
 * through the view's EditCommand, which applies the field's maximal length. SetCursorPos then
 * moves the caret, scrolls to it, picks up default formats and collapses or extends the selection.
 * Clipboard transfers pass through Sanitize and the listener's input filter, and a composition
 * string is created and released through this kit.
 */
#include "Gmv/Text/GMvTextEditorKit.h"

#include "Gmv/Text/GMvTextClipboard.h"
#include "Gmv/Text/GMvTextCompositionString.h"
#include "Gmv/Text/GMvTextKeyMap.h"

#include <algorithm>

typedef GMvTextKeyMap KM;

GMvTextEditorKit::GMvTextEditorKit(GMvTextDocView* view) : pView(view) {}

// Detaches the composition string, which was built with this kit and its view, before the kit goes
// away.
GMvTextEditorKit::~GMvTextEditorKit()
{
    if (pComposition)
        pComposition->Detach();
}

// After this, each method that checks pView returns at once, and TextLength reports 0.
void GMvTextEditorKit::DetachView()
{
    if (pComposition)
        pComposition->Detach();
    pComposition = nullptr;
    pView = nullptr;
}

void GMvTextEditorKit::SetClipboard(GMvTextClipboard* clipboard) { pClipboard = clipboard; }
void GMvTextEditorKit::SetKeyMap(GMvTextKeyMap* keyMap) { pKeyMap = keyMap; }

UPInt GMvTextEditorKit::TextLength() const { return pView ? pView->GetDocument()->GetLength() : 0; }

void GMvTextEditorKit::NotifyEditorChanged()
{
    if (GMvTextDocView::DocumentListener* l = Listener())
        l->OnEditorChanged(pView);
}

// ---- cursor and selection -------------------------------------------------------------

void GMvTextEditorKit::ValidatePositions()
{
    // Clamps the caret and selection to the text length, for example after the document shrank
    // outside the kit's own edits.
    if (!pView)
        return;
    const UPInt n = TextLength();
    // NoPos means no caret position and is left as is; CaretStamp changes here and in SetCursorPos
    // whenever the caret position is set.
    if (CursorPos != NoPos && CursorPos > n) {
        CursorPos = n;
        --CaretStamp;
    }
    if (pView->GetBeginSelection() > n || pView->GetEndSelection() > n)
        pView->SetSelection(std::min(pView->GetBeginSelection(), n), std::min(pView->GetEndSelection(), n));
}

// A read-only field never turns the caret phase on. Resetting BlinkTime restarts the blink period,
// and hold makes Advance skip one toggle.
void GMvTextEditorKit::ShowCaret(bool on, bool hold)
{
    SetFlag(Flag_CaretPhase, on && !IsReadOnly());
    SetFlag(Flag_Hold, hold);
    BlinkTime = 0;
}

void GMvTextEditorKit::SetCursorPos(UPInt pos, bool updateSelection)
{
    if (!pView)
        return;
    if (pos != NoPos) {
        pos = std::min(pos, TextLength());
        ShowCaret(true, false);
        // Never inside the characters a substituted image stands for: before
        // it when moving back, after it otherwise.
        UPInt first = 0, count = 1;
        // Example: a substituted image covering characters 5 to 7 gives first 5 and count 3. Pos 6
        // with the cursor at 8 becomes 5, and pos 6 with the cursor at 4 becomes 8.
        if (pView->GetImageSubstitutionCount() && pView->GetGlyphCharRange(pos, &first, &count) && count != 1 &&
            pos != first)
            pos = pos < CursorPos ? first : first + count;
    }
    CursorPos = pos;
    --CaretStamp;
    // A negative remembered x makes VerticalTarget use the caret's own x on the next up or down
    // move.
    RememberedX = -1.0f;
    if (pos != NoPos) {
        ScrollToPosition(pos, true, IsWideCursor());
        pView->SetDefaultFormatsFromPos(pos);
    }
    if (!IsSelectable())
        return;
    // A NoPos caret collapses the selection at 0.
    const UPInt p = pos == NoPos ? 0 : pos;
    // Without an active keyboard or mouse selection, the selection collapses at the caret.
    // Otherwise its begin is kept as the anchor and its end follows the caret.
    if (!updateSelection || !(Flags & (Flag_KeyboardSelecting | Flag_MouseSelecting))) {
        if (pView->GetBeginSelection() != p || pView->GetEndSelection() != p)
            pView->SetSelection(p, p);
    } else if (pView->GetEndSelection() != p) {
        pView->SetSelection(pView->GetBeginSelection(), p);
    }
}

void GMvTextEditorKit::SetSelection(UPInt begin, UPInt end)
{
    if (!pView)
        return;
    const UPInt n = TextLength();
    begin = std::min(begin, n);
    end = std::min(end, n);
    // The caret moves to end only when the field is editable or selectable. The exact range is set
    // after SetCursorPos because that call may collapse the selection.
    if (!IsReadOnly() || IsSelectable())
        SetCursorPos(end, IsSelectable());
    pView->SetSelection(begin, end);
}

void GMvTextEditorKit::OnDocumentChanged(UInt32 mask)
{
    if (!pView)
        return;
    // Bits 0x002 and 0x100 reset the caret to the start, unless the field is read-only and not
    // selectable. Any other change only clamps positions.
    if (mask & (0x002 | 0x100)) {
        if (IsReadOnly() && !IsSelectable())
            return;
        SetCursorPos(0, false);
        return;
    }
    ValidatePositions();
}

// ---- keys -----------------------------------------------------------------------------

UPInt GMvTextEditorKit::PosInLineNearX(UPInt line, float x)
{
    // GetCursorPosInLine takes x relative to the text rectangle, so the text rectangle's left is
    // subtracted from the given x. If no position is found, the caret stays where it is.
    const SPInt p = pView->GetCursorPosInLine(line, x - pView->GetTextRect().Left);
    return p < 0 ? CursorPos : (UPInt)p;
}

UPInt GMvTextEditorKit::LineEndPos(UPInt line)
{
    bool endsWithBreak = false;
    const SPInt start = pView->GetLineOffset(line);
    const SPInt len = pView->GetLineLength(line, &endsWithBreak);
    if (start < 0 || len < 0)
        return CursorPos;
    // The trailing line break is left out, so the caret stops before it. Example: start 10, length
    // 6, ending in a break gives 15.
    return (UPInt)start + (UPInt)len - (endsWithBreak && len > 0 ? 1 : 0);
}

bool GMvTextEditorKit::VerticalTarget(SPInt lineDelta, UPInt* out, float* rememberX)
{
    GRectF rect;
    UPInt line = 0;
    if (!CalcCharRectInView(CursorPos == NoPos ? TextLength() : CursorPos, &rect, &line, nullptr, true))
        return false;
    // Consecutive vertical moves keep the first move's x, so a short line in between does not pull
    // the caret sideways.
    const float x = RememberedX >= 0 ? RememberedX : rect.Left;
    *rememberX = x;
    const SPInt target = (SPInt)line + lineDelta;
    const UPInt count = pView->GetLinesCount();
    if (target < 0)
        *out = 0;
    else if ((UPInt)target >= count)
        *out = TextLength();
    else
        *out = PosInLineNearX((UPInt)target, x);
    return true;
}

// An empty range inserts, and any other range is replaced. Either way EditCommand cuts the text to
// the room left.
UPInt GMvTextEditorKit::InsertOrReplace(UPInt b, UPInt e, const wchar16* text, UPInt length)
{
    GMvTextDocView::EditParams p;
    p.Pos = b;
    p.End = e;
    p.Text = text;
    p.Length = (SPInt)length;
    return pView->EditCommand(b == e ? GMvTextDocView::Edit_InsertText : GMvTextDocView::Edit_ReplaceWithText, p);
}

bool GMvTextEditorKit::OnKeyDown(unsigned keyCode, unsigned modifiers)
{
    if (!pView)
        return false;
    ValidatePositions();
    if (GMvTextDocView::DocumentListener* l = Listener())
        keyCode = l->FilterKeyCode(keyCode);
    const KM::KeyMapEntry* entry = pKeyMap ? pKeyMap->Find((int)keyCode, modifiers, KM::Event_KeyDown) : nullptr;
    if (!entry)
        return false;
    const UPInt b = pView->GetBeginSelection(), e = pView->GetEndSelection();
    const UPInt lo = std::min(b, e), hi = std::max(b, e);
    const UPInt c = CursorPos, n = TextLength();
    // The keyboard-selecting flag is cleared only for this call by edits that must collapse the
    // selection. It is set again at the end, because Shift is still down until KA_ShiftReleased
    // clears it.
    const bool wasKeyboardSelecting = (Flags & Flag_KeyboardSelecting) != 0;
    bool kbSel = wasKeyboardSelecting;
    auto keyboardSelectionOff = [&]() {
        kbSel = false;
        SetFlag(Flag_KeyboardSelecting, false);
    };
    const bool rich = (Flags & Flag_UseRichClipboard) != 0;
    bool result = false, changed = false;
    float rememberX = -1.0f;
    UPInt next = c;
    switch (entry->Action) {
    case KM::KA_ShiftPressed:
        if (IsSelectable())
            SetFlag(Flag_KeyboardSelecting, true);
        return false;
    case KM::KA_MoveLeft:
        // With no caret, left and right move from the text's end. With a selection and no Shift,
        // the arrows collapse the selection to its near edge.
        next = c == NoPos ? n : (c > 0 ? c - 1 : 0);
        if (!kbSel && lo != hi)
            next = lo;
        break;
    case KM::KA_MoveRight:
        next = c == NoPos ? n : std::min(c + 1, n);
        if (!kbSel && lo != hi)
            next = hi;
        break;
    case KM::KA_MoveUp:
    case KM::KA_MoveDown:
        if (!kbSel && lo != hi)
            next = entry->Action == KM::KA_MoveUp ? lo : hi;
        else
            VerticalTarget(entry->Action == KM::KA_MoveUp ? -1 : 1, &next, &rememberX);
        break;
    case KM::KA_PageUp:
    case KM::KA_PageDown: {
        const SPInt page = (SPInt)pView->GetBottomVScroll() - (SPInt)pView->GetVScrollOffset() + 1;
        VerticalTarget(entry->Action == KM::KA_PageUp ? -page : page, &next, &rememberX);
        break;
    }
    case KM::KA_LineHome:
    case KM::KA_LineEnd: {
        const SPInt line = pView->GetLineIndexOfChar(c == NoPos ? n : c);
        if (line >= 0)
            next = entry->Action == KM::KA_LineHome ? (UPInt)pView->GetLineOffset((UPInt)line) : LineEndPos((UPInt)line);
        break;
    }
    case KM::KA_PageHome: {
        const SPInt start = pView->GetLineOffset(pView->GetVScrollOffset());
        if (start >= 0)
            next = (UPInt)start;
        break;
    }
    case KM::KA_PageEnd:
        if (pView->GetLinesCount())
            next = LineEndPos(pView->GetBottomVScroll());
        break;
    case KM::KA_DocHome:
        next = 0;
        break;
    case KM::KA_DocEnd:
        next = n;
        break;
    case KM::KA_Backspace:
        if (IsReadOnly())
            break;
        if (lo == hi) {
            GMvTextDocView::EditParams p;
            p.Pos = c;
            const UPInt removed = pView->EditCommand(GMvTextDocView::Edit_Backspace, p);
            // When the view's Backspace only clears a bullet or indent, it removes nothing and
            // returns 0, so the caret stays where it is.
            next = c - std::min(c, removed);
        } else {
            GMvTextDocView::EditParams p;
            p.Pos = lo;
            p.End = hi;
            pView->EditCommand(GMvTextDocView::Edit_Remove, p);
            next = lo;
        }
        changed = true;
        break;
    case KM::KA_Delete:
        if (IsReadOnly())
            break;
        if (lo == hi) {
            if (c >= n)
                break;
            GMvTextDocView::EditParams p;
            p.Pos = c;
            pView->EditCommand(GMvTextDocView::Edit_Delete, p);
            next = c;
        } else {
            GMvTextDocView::EditParams p;
            p.Pos = lo;
            p.End = hi;
            pView->EditCommand(GMvTextDocView::Edit_Remove, p);
            next = lo;
        }
        changed = true;
        break;
    case KM::KA_Return: {
        if (IsReadOnly() || !pView->IsMultiline())
            break;
        keyboardSelectionOff();
        // The break character follows the document's end-character setting, either 13 or 10. If
        // the field is full, inserted is 0 and the caret does not move.
        const wchar16 brk = pView->GetDocument()->IsCREndChar() ? 13 : 10;
        GMvTextDocView::EditParams p;
        p.Pos = lo == hi ? c : lo;
        p.End = hi;
        p.Char = brk;
        const UPInt inserted = pView->EditCommand(
            lo == hi ? GMvTextDocView::Edit_InsertChar : GMvTextDocView::Edit_ReplaceWithChar, p);
        next = p.Pos + inserted;
        changed = true;
        break;
    }
    case KM::KA_Copy:
        keyboardSelectionOff();
        CopyToClipboard(b, e, rich);
        // Copy never moves the caret and returns false; only the Shift state is restored.
        if (wasKeyboardSelecting)
            SetFlag(Flag_KeyboardSelecting, true);
        return false;
    case KM::KA_Cut:
        keyboardSelectionOff();
        if (IsReadOnly()) {
            CopyToClipboard(b, e, rich);
            if (wasKeyboardSelecting)
                SetFlag(Flag_KeyboardSelecting, true);
            return false;
        }
        CutToClipboard(b, e, rich);
        next = lo;
        changed = true;
        break;
    case KM::KA_Paste: {
        // PasteFromClipboard returns -1 when nothing was pasted, and the caret and flags are then
        // left alone.
        const SPInt at = PasteFromClipboard(b, e, rich);
        if (at >= 0) {
            keyboardSelectionOff();
            next = (UPInt)at;
            changed = true;
        }
        break;
    }
    case KM::KA_SelectAll:
        // SetCursorPos runs first because it may collapse the selection; the whole range is set
        // after it.
        SetCursorPos(n, IsSelectable());
        pView->SetSelection(0, n);
        return false;
    default:
        break;
    }

    if (next != c) {
        SetCursorPos(next, IsSelectable());
        RememberedX = rememberX;
        result = true;
    } else if (!kbSel && pView->GetBeginSelection() != pView->GetEndSelection()) {
        SetCursorPos(next, IsSelectable());
        result = true;
    }
    if (changed) {
        // If the caret did not move, SetCursorPos may not have run, so the default formats are
        // refreshed here for the edited text.
        if (next == c)
            pView->SetDefaultFormatsFromPos(CursorPos == NoPos ? 0 : CursorPos);
        NotifyEditorChanged();
    }
    if (wasKeyboardSelecting)
        SetFlag(Flag_KeyboardSelecting, true);
    return result;
}

void GMvTextEditorKit::OnKeyUp(unsigned keyCode, unsigned modifiers)
{
    if (GMvTextDocView::DocumentListener* l = Listener())
        keyCode = l->FilterKeyCode(keyCode);
    // Only the Shift release matters on key up; it ends keyboard selection.
    const KM::KeyMapEntry* entry = pKeyMap ? pKeyMap->Find((int)keyCode, modifiers, KM::Event_KeyUp) : nullptr;
    if (entry && entry->Action == KM::KA_ShiftReleased && IsSelectable())
        SetFlag(Flag_KeyboardSelecting, false);
}

bool GMvTextEditorKit::OnChar(UInt32 ch)
{
    // Control characters below 0x20 (0 included) are refused, and so is typing while a mouse drag
    // is selecting.
    if (!pView || ch == 0 || ch < 0x20 || (Flags & Flag_MouseSelecting) || IsReadOnly())
        return false;
    ValidatePositions();
    wchar16 c16 = (wchar16)ch;
    // The listener's filter returns how many characters it keeps; 0 rejects the key.
    if (GMvTextDocView::DocumentListener* l = Listener())
        if (l->FilterInput(&c16, 1) == 0)
            return false;
    const UPInt b = pView->GetBeginSelection(), e = pView->GetEndSelection();
    UPInt lo = std::min(b, e), hi = std::max(b, e);
    const bool overwrite = (Flags & Flag_Overwrite) != 0;
    UPInt pos;
    GMvTextDocView::EditParams p;
    p.Char = c16;
    if (lo == hi && !overwrite) {
        p.Pos = CursorPos == NoPos ? TextLength() : CursorPos;
        pos = p.Pos + pView->EditCommand(GMvTextDocView::Edit_InsertChar, p);
    } else {
        // In overwrite mode the character under the caret is replaced. At the text's end hi stays
        // equal to lo, so the character is inserted there.
        if (lo == hi) {
            lo = hi = CursorPos == NoPos ? TextLength() : CursorPos;
            hi = std::min(hi + 1, TextLength());
        }
        p.Pos = lo;
        p.End = hi;
        pos = lo + pView->EditCommand(GMvTextDocView::Edit_ReplaceWithChar, p);
    }
    bool moved = false;
    if (pos != CursorPos || pView->GetBeginSelection() != pos || pView->GetEndSelection() != pos) {
        SetCursorPos(pos, false);
        moved = true;
    }
    // The listener is told about an edit even when the field was full and nothing was inserted.
    // The return value only says whether the caret or selection changed.
    NotifyEditorChanged();
    return moved;
}

// ---- mouse ----------------------------------------------------------------------------

SPInt GMvTextEditorKit::TakeMousePoint(float x, float y)
{
    // The point is stored relative to the text rectangle for Advance's drag scrolling. The cursor
    // lookup takes it relative to the view rectangle.
    ValidatePositions();
    const GRectF& tr = pView->GetTextRect();
    LastMouseX = x - tr.Left;
    LastMouseY = y - tr.Top;
    const GRectF& vr = pView->GetViewRect();
    return pView->GetCursorPosAtPoint(x - vr.Left, y - vr.Top);
}

void GMvTextEditorKit::OnMouseDown(float x, float y, unsigned buttons)
{
    // Only bit 1 of buttons, the primary button, starts anything.
    if (!pView || !(buttons & 1))
        return;
    const SPInt pos = TakeMousePoint(x, y);
    if (pos < 0)
        return;
    SetCursorPos((UPInt)pos, IsSelectable());
    if (IsSelectable() && !(Flags & Flag_MouseSelecting)) {
        SetFlag(Flag_MouseSelecting, true);
        // While Shift-selecting, the existing anchor is kept, so the click extends the selection.
        if (!(Flags & Flag_KeyboardSelecting))
            pView->SetSelection((UPInt)pos, (UPInt)pos);
    }
}

void GMvTextEditorKit::OnMouseMove(float x, float y)
{
    if (!pView || !(Flags & Flag_MouseSelecting))
        return;
    const SPInt pos = TakeMousePoint(x, y);
    if (pos < 0)
        return;
    SetCursorPos((UPInt)pos, IsSelectable());
    if (IsSelectable())
        pView->SetSelection(pView->GetBeginSelection(), (UPInt)pos);
}

void GMvTextEditorKit::OnMouseUp(float, float, unsigned buttons)
{
    // Mouse selection ends once the primary button bit is clear.
    if (!(buttons & 1) && IsSelectable())
        SetFlag(Flag_MouseSelecting, false);
}

// ---- focus and time -------------------------------------------------------------------

void GMvTextEditorKit::OnSetFocus()
{
    SetFlag(Flag_Focused, true);
    ApplySelectionColors();
}

void GMvTextEditorKit::OnKillFocus()
{
    // Selecting flags are cleared so a drag or held Shift does not carry over to the next focus.
    SetFlag(Flag_Focused, false);
    SetFlag(Flag_MouseSelecting, false);
    SetFlag(Flag_KeyboardSelecting, false);
    ApplySelectionColors();
}

void GMvTextEditorKit::ApplySelectionColors()
{
    if (!pView)
        return;
    const bool focused = IsFocused();
    // Focused and unfocused fields use separate selection color pairs; the view invalidates
    // highlights only when a color changes.
    pView->SetSelectionBackgroundColor(focused ? ActiveSelectionBkColor : InactiveSelectionBkColor);
    pView->SetSelectionTextColor(focused ? ActiveSelectionTextColor : InactiveSelectionTextColor);
}

void GMvTextEditorKit::Advance(float t)
{
    const float dt = t - LastTime;
    LastTime = t;
    if (!IsReadOnly()) {
        BlinkTime += dt;
        // The caret flips phase every half unit of accumulated time, and only in editable fields.
        // A pending hold uses up one flip instead.
        if (BlinkTime > 0.5f) {
            BlinkTime = 0;
            if (Flags & Flag_Hold)
                SetFlag(Flag_Hold, false);
            else
                SetFlag(Flag_CaretPhase, !IsCaretPhaseOn());
        }
    }
    if (!pView || !(Flags & Flag_MouseSelecting))
        return;
    ValidatePositions();
    // The remembered point is relative to the text rectangle.
    const float height = pView->GetTextRect().Height();
    const UPInt first = pView->GetVScrollOffset();
    UPInt pos = NoPos;
    if (LastMouseY <= 0 && first > 0)
        pos = PosInLineNearX(first - 1, LastMouseX + pView->GetTextRect().Left);
    else if (LastMouseY >= height) {
        const UPInt last = pView->GetBottomVScroll();
        if (last + 1 < pView->GetLinesCount())
            pos = PosInLineNearX(last + 1, LastMouseX + pView->GetTextRect().Left);
    }
    if (pos != NoPos && pos != CursorPos) {
        SetCursorPos(pos, IsSelectable());
        if (IsSelectable())
            pView->SetSelection(pView->GetBeginSelection(), pos);
    }
}

// ---- clipboard ------------------------------------------------------------------------

void GMvTextEditorKit::CopyToClipboard(UPInt begin, UPInt end, bool rich)
{
    // Password fields never reach the clipboard. Both ends are clamped to the text length.
    if (!pClipboard || !pView || pView->IsPassword())
        return;
    const UPInt n = TextLength();
    const UPInt lo = std::min(std::min(begin, end), n), hi = std::min(std::max(begin, end), n);
    garray<wchar16> text;
    pView->GetDocument()->GetText(&text, lo, (SPInt)hi);
    const UPInt len = hi - lo;
    if (rich) {
        GPtr<GMvStyledText> styled = pView->GetDocument()->CopyRange(lo, (SPInt)hi);
        // An empty range hands the clipboard an empty literal, because the array then has no data.
        pClipboard->SetTextAndStyledText(text.GetSize() ? text.GetDataPtr() : u"", (SPInt)len, styled);
    } else {
        pClipboard->SetText(text.GetSize() ? text.GetDataPtr() : u"", (SPInt)len);
    }
}

void GMvTextEditorKit::CutToClipboard(UPInt begin, UPInt end, bool rich)
{
    if (!pClipboard || !pView)
        return;
    const UPInt lo = std::min(begin, end), hi = std::max(begin, end);
    CopyToClipboard(lo, hi, rich);
    // A read-only field only copies.
    if (IsReadOnly())
        return;
    GMvTextDocView::EditParams p;
    p.Pos = lo;
    p.End = hi;
    pView->EditCommand(GMvTextDocView::Edit_Remove, p);
}

SPInt GMvTextEditorKit::PasteFromClipboard(UPInt begin, UPInt end, bool rich)
{
    if (IsReadOnly() || !pClipboard || !pView)
        return -1;
    const UPInt n = TextLength();
    const UPInt lo = std::min(std::min(begin, end), n), hi = std::min(std::max(begin, end), n);
    GMvTextDocView::DocumentListener* listener = Listener();
    // Plain text, with what the field refuses (restrict) taken out.
    garray<wchar16> plain;
    const UPInt plainLength = pClipboard->GetTextLength();
    // One extra slot holds the terminator written after filtering.
    plain.Resize(plainLength + 1);
    std::copy(pClipboard->GetText(), pClipboard->GetText() + plainLength, plain.GetDataPtr());
    UPInt kept = GMvTextClipboard::Sanitize(plain.GetDataPtr(), plainLength);
    if (listener)
        kept = listener->FilterInput(plain.GetDataPtr(), kept);
    plain[kept] = 0;

    GMvStyledText* styled = pClipboard->GetStyledText();
    // An empty styled clip pastes nothing and does not fall back to plain text.
    if (rich && styled) {
        if (styled->GetLength() == 0)
            return -1;
        // Styled text goes in whole only when the field takes all of its characters.
        garray<wchar16> chars;
        styled->GetText(&chars);
        UPInt styledLength = styled->GetLength();
        UPInt styledKept = GMvTextClipboard::Sanitize(chars.GetDataPtr(), styledLength);
        if (listener && styledKept == styledLength)
            styledKept = listener->FilterInput(chars.GetDataPtr(), styledKept);
        // Styled text is used only if Sanitize and the listener's filter both keep every
        // character. Otherwise the plain, filtered text below is pasted.
        if (styledKept == styledLength) {
            SetFlag(Flag_KeyboardSelecting, false);
            GMvTextDocView::EditParams p;
            p.Pos = lo;
            p.End = hi;
            p.Styled = styled;
            const UPInt inserted = pView->EditCommand(
                lo == hi ? GMvTextDocView::Edit_InsertStyled : GMvTextDocView::Edit_ReplaceWithStyled, p);
            return (SPInt)(lo + inserted);
        }
    }
    // Returns the position after the inserted text, or -1 when nothing survived filtering.
    if (kept == 0)
        return -1;
    SetFlag(Flag_KeyboardSelecting, false);
    return (SPInt)(lo + InsertOrReplace(lo, hi, plain.GetDataPtr(), kept));
}

// ---- composition ----------------------------------------------------------------------

GMvTextCompositionString* GMvTextEditorKit::CreateCompositionString()
{
    if (!pView)
        return nullptr;
    // An existing composition string is detached and replaced, and the new one is owned through
    // the adopted reference.
    if (pComposition)
        pComposition->Detach();
    pComposition = GPtr<GMvTextCompositionString>::Adopt(new GMvTextCompositionString(this, pView));
    return pComposition;
}

void GMvTextEditorKit::ReleaseCompositionString()
{
    if (!pComposition)
        return;
    // keep holds its own reference, so the string stays alive through the emptying SetText and
    // Detach while pComposition is cleared.
    GPtr<GMvTextCompositionString> keep = pComposition;
    keep->SetText(u"", 0);
    keep->Detach();
    pComposition = nullptr;
}

UPInt GMvTextEditorKit::GetCompositionPos() const { return pComposition ? pComposition->GetPosition() : 0; }
UPInt GMvTextEditorKit::GetCompositionLength() const { return pComposition ? pComposition->GetLength() : 0; }
const wchar16* GMvTextEditorKit::GetCompositionText() const { return pComposition ? pComposition->GetText() : nullptr; }
GMvTextFormat* GMvTextEditorKit::GetCompositionFormat() const
{
    return pComposition ? pComposition->GetDefaultFormat() : nullptr;
}

// Positions after the composition start shift by its length. Example: composition at 5 with length
// 3 maps 8 to 11, and 5 stays 5.
UPInt GMvTextEditorKit::DocPosToDisplayPos(UPInt pos) const
{
    if (pComposition && pComposition->GetLength() && pos > pComposition->GetPosition())
        return pos + pComposition->GetLength();
    return pos;
}
