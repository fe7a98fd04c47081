// How a text field takes input: its editor kit, keys and characters queued
// for after the frame's scripts, the mouse and the wheel, focus and tabbing,
// "asfunction:" links, the selection and caret queries, and the operations
// through which an input method composes.
#include "Gmv/Player/Text/GMvEditTextCharacter.h"

#include "Gmv/Player/GMvExternalInterface.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Player/Text/GASStyleSheetObject.h"
#include "Gmv/Player/Text/GASTextFieldObject.h"
#include "Gmv/Player/Text/GMvTextLinkStates.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GMvKeyboardState.h"
#include "Gmv/Text/GMvTextClipboard.h"
#include "Gmv/Text/GMvTextCompositionString.h"
#include "Gmv/Text/GMvTextEditorKit.h"
#include "Gmv/Text/GMvTextKeyMap.h"
#include "Gmv/Text/GMvTextRestrict.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// The kind stored in each queued entry; RunInput treats 0 and 1 as key down and key up, and any
// other value as a character.
enum QueuedKind { Queued_KeyDown = 0, Queued_KeyUp = 1, Queued_Char = 2 };
// KeyHandledBit is set in the caller's key state once a focused field takes a key, and a key state
// that already carries it is refused. KeyShift and KeyControl are the key codes that OnKeyEvent
// looks up in the keyboard state to set the Shift and Ctrl modifiers.
enum { KeyHandledBit = 0x20, KeyShift = 16, KeyControl = 17 };

// Fetches a movie-root state and returns it only when its type matches the one asked for, so the
// static_cast is never applied to a state of another type. There is no state when there is no
// root, no state, or a mismatched type, and a null pointer is returned in each of those cases.
template <class T>
GPtr<T> RootState(GMvMovieRoot* root, GMvState::StateType type)
{
    if (!root)
        return nullptr;
    GMvState* s = root->GetStateAddRef(type);
    if (!s)
        return nullptr;
    GPtr<T> out = (s->GetStateType() == type) ? GPtr<T>(static_cast<T*>(s)) : GPtr<T>();
    // Drops the reference that GetStateAddRef took, on every path that found a state.
    s->Release();
    return out;
}

}  // namespace

// ---- the editor kit -------------------------------------------------------------------

GMvTextEditorKit* GMvEditTextCharacter::CreateEditorKit()
{
    // Calling this a second time returns the existing kit, so callers may call it freely before
    // touching pEditorKit.
    if (pEditorKit)
        return pEditorKit;
    pEditorKit = GPtr<GMvTextEditorKit>::Adopt(new GMvTextEditorKit(pDocument));
    GMvMovieRoot* root = GetMovieRoot();
    // The clipboard and the key map come from the movie root. Either may be null when the root is
    // missing or holds no state of that type.
    pEditorKit->SetClipboard(RootState<GMvTextClipboard>(root, GMvState::State_TextClipboard));
    pEditorKit->SetKeyMap(RootState<GMvTextKeyMap>(root, GMvState::State_TextKeyMap));
    pDocument->SetEditorKit(pEditorKit);
    // pEditorKit is already set at this point, so UpdateEditorKitFlags copies the flags instead of
    // calling back into CreateEditorKit.
    UpdateEditorKitFlags();
    // A new kit starts with its caret at position 0.
    pEditorKit->SetCursorPos(0, false);
    return pEditorKit;
}

void GMvEditTextCharacter::UpdateEditorKitFlags()
{
    // Without a kit, one is built only for a field that is editable or selectable. Building it
    // calls back here through CreateEditorKit, which then applies the flags. A read-only field
    // that cannot be selected stays without a kit.
    if (!pEditorKit) {
        if (!IsReadOnly() || IsSelectable())
            CreateEditorKit();
        return;
    }
    pEditorKit->SetReadOnly(IsReadOnly());
    pEditorKit->SetSelectable(IsSelectable());
    pEditorKit->SetUseRichClipboard((Flags & Flag_RichClipboard) != 0);
    pDocument->SetPassword(IsPassword());
}

void GMvEditTextCharacter::SetRestrict(const GString* pattern)
{
    // A null pattern removes the restriction, so FilterInput then lets every character through.
    pRestrict.reset(pattern ? new GMvTextRestrict(*pattern) : nullptr);
}

UPInt GMvEditTextCharacter::TextDocumentListener::FilterInput(wchar16* text, UPInt length)
{
    // Returns the number of characters kept after filtering, or the unchanged length when the
    // field has no restriction.
    return pField->pRestrict ? pField->pRestrict->Filter(text, length) : length;
}

// ---- keys and characters --------------------------------------------------------------

// One entry per event on the frame's level of the action queue, so that
// the keys and characters of every field run in the order they came, after
// the frame's scripts: the kind (0 key down, 1 key up, 2 character) and
// the code (a key with the modifiers in bits 16-23, or the character).
void GMvEditTextCharacter::QueueInput(int kind, UInt32 code)
{
    GMvMovieRoot* root = GetMovieRoot();
    // Without a root or a free queue entry, the event is dropped without notice.
    if (!root)
        return;
    GMvActionEntry* e = root->GetActionQueue().InsertEntry(GMvActionPriority::AP_Frame);
    if (!e)
        return;
    e->Type = GMvActionEntry::Entry_CFunction;
    // The entry targets the field's character handle, and RunQueuedInput receives whatever
    // character the handle names when the queue runs.
    e->SetTarget(GetCharacterHandle());
    e->pNativeCall = RunQueuedInput;
    e->Arguments.push_back(GASValue(kind));
    // Clearing the top bit keeps the code a non-negative int. For example, 0x80010041 is queued as
    // 0x00010041: key 0x41 with modifier bits 0x01.
    e->Arguments.push_back(GASValue(int(code & 0x7FFFFFFF)));
}

void GMvEditTextCharacter::RunQueuedInput(GMvASCharacter* target, const GASValue* args, unsigned argCount)
{
    // Checks that the target is still a text field and that both arguments are integers before the
    // static_cast and the reads.
    if (target->GetObjectType() != Object_TextField || argCount < 2 || args[0].GetType() != GASValue::INTEGER ||
        args[1].GetType() != GASValue::INTEGER)
        return;
    static_cast<GMvEditTextCharacter*>(target)->RunInput(args[0].GetIntRaw(), (UInt32)args[1].GetIntRaw());
}

void GMvEditTextCharacter::RunInput(int kind, UInt32 code)
{
    // The field may have lost its kit or become read-only since the event came.
    if (!CanEdit())
        return;
    // These local references keep the field and this kit alive until the call returns.
    GPtr<GMvEditTextCharacter> keep(this);
    GPtr<GMvTextEditorKit> kit = pEditorKit;
    // The key is the low 16 bits, and the state is the modifier byte from bits 16-23 with 0x80
    // added. For example, code 0x00030025 gives key 0x25 and state 0x83.
    const unsigned key = code & 0xFFFF, state = ((code >> 16) & 0xFF) | 0x80;
    switch (kind) {
    case Queued_KeyDown:
        kit->OnKeyDown(key, state);
        break;
    case Queued_KeyUp:
        kit->OnKeyUp(key, state);
        break;
    default:
        // Only the low 16 bits of a character reach the kit.
        kit->OnChar(code & 0xFFFF);
        break;
    }
    SetRedrawFlag();
}

bool GMvEditTextCharacter::OnKeyEvent(const GMvEventId& id, int* keyState)
{
    // A key that an earlier handler already marked as taken is left to others.
    if (keyState && (*keyState & KeyHandledBit))
        return false;
    if (!KeyboardFocus || (id.Id != GMvEventId::Event_KeyDown && id.Id != GMvEventId::Event_KeyUp))
        return false;
    // A focused field takes the key and marks it handled even when it cannot edit, so a focused
    // read-only field still swallows keys. Only an editable field queues the key.
    if (CanEdit()) {
        // The modifiers gathered here are moved into bits 16-23 of the queued code, and RunInput
        // takes them back out.
        unsigned mods = 0;
        if (GMvMovieRoot* root = GetMovieRoot())
            if (GMvKeyboardState* keys = root->GetKeyboardState()) {
                if (keys->IsKeyDown(KeyShift))
                    mods |= GMvTextKeyMap::SpecKey_Shift;
                if (keys->IsKeyDown(KeyControl))
                    mods |= GMvTextKeyMap::SpecKey_Ctrl;
            }
        QueueInput(id.Id == GMvEventId::Event_KeyDown ? Queued_KeyDown : Queued_KeyUp,
                   (UInt32)id.KeyCode | (mods << 16));
    }
    if (keyState)
        *keyState |= KeyHandledBit;
    return true;
}

bool GMvEditTextCharacter::OnCharEvent(UInt32 wcharCode)
{
    if (GetMovieRoot() && CanEdit())
        QueueInput(Queued_Char, wcharCode);
    // Always reports the character as taken, whether or not anything was queued.
    return true;
}

// ---- mouse ----------------------------------------------------------------------------

GPointF GMvEditTextCharacter::MouseToLocal(unsigned mouse) const
{
    GMvMovieRoot* root = GetMovieRoot();
    // With no root, the origin is transformed instead of a mouse position. The inverse world
    // matrix maps the stage point into the field's own space.
    const GPointF p = root ? root->GetMousePosition(mouse) : GPointF(0, 0);
    return GetWorldMatrix().GetInverse().Transform(p);
}

bool GMvEditTextCharacter::HasLinks() const
{
    // Only an HTML field whose document has seen a URL has links.
    return (Flags & Flag_Html) && pDocument->GetDocument()->IsUrlSeen();
}

unsigned GMvEditTextCharacter::GetCursorType() const
{
    // Cursor type 1 is used over a link, 2 in a selectable field elsewhere, and 0 otherwise. These
    // values go to ChangeMouseCursorType.
    if (Flags & Flag_OverLink)
        return 1;
    return IsSelectable() ? 2 : 0;
}

const GMvTextStyleTable* GMvEditTextCharacter::GetLinkStyleSheet() const
{
    // A null result turns off link-state styling in PropagateMouseEvent. That happens when there
    // is no sheet, no link states, or no links.
    return (pStyleSheet && pLinkStates && HasLinks()) ? &pStyleSheet->GetTable() : nullptr;
}

void GMvEditTextCharacter::OnStyleSheetChanged()
{
    // Link states are created with the first style sheet and kept after it is removed. Removing
    // the sheet re-applies the link styles with a null table.
    if (pStyleSheet && !pLinkStates)
        pLinkStates.reset(new GMvTextLinkStates());
    if (!pLinkStates)
        return;
    pLinkStates->Collect(pDocument->GetDocument());
    pLinkStates->ApplyLinkStyles(pDocument, pStyleSheet ? &pStyleSheet->GetTable() : nullptr);
    SetRedrawFlag();
}

void GMvEditTextCharacter::PropagateMouseEvent(const GMvEventId& id)
{
    GMvMovieRoot* root = GetMovieRoot();
    if (!root)
        return;
    // A negative mouse index is treated as mouse 0.
    const unsigned mouse = id.MouseIndex < 0 ? 0u : (unsigned)id.MouseIndex;
    GPtr<GMvEditTextCharacter> keep(this);
    // Across every level: a field of a loaded level takes clicks, and one
    // covered by another level's content does not.
    GMvCharacter* top = root->GetTopMostEntity(root->GetMousePosition(mouse), false);
    const GMvTextStyleTable* sheet = GetLinkStyleSheet();
    // When another character is on top, every link of this mouse is released and its hover is
    // ended. A kit that holds the mouse capture still gets the event below, so it keeps tracking
    // the mouse off the field. Otherwise the over-link flag is cleared and the base class handles
    // the event.
    if (top != this) {
        if (sheet) {
            pLinkStates->Change(pDocument, sheet, GMvTextLinkStates::Released, mouse, nullptr);
            pLinkStates->Change(pDocument, sheet, GMvTextLinkStates::HoverEnded, mouse, nullptr);
        }
        if (!pEditorKit || !pEditorKit->IsMouseCaptured()) {
            if (Flags & Flag_OverLink)
                Flags &= ~Flag_OverLink;
            GMvASCharacter::PropagateMouseEvent(id);
            return;
        }
    }
    // A hidden field ignores the rest of the event.
    if (!GetVisible())
        return;
    const GPointF local = MouseToLocal(mouse);
    const GRectF& vr = pDocument->GetViewRect();
    const UInt32 buttons = root->GetMouseButtonState(mouse);
    GMvTextRange link;
    // The hit test uses coordinates relative to the view rect. For example, local (130, 40) with a
    // view rect at left 100, top 20 tests (30, 20).
    const bool overLink = HasLinks() && pDocument->IsUrlAtPoint(local.x - vr.Left, local.y - vr.Top, &link);
    switch (id.Id) {
    case GMvEventId::Event_MouseMove:
        if (pEditorKit)
            pEditorKit->OnMouseMove(local.x, local.y);
        if (sheet) {
            if (overLink) {
                const unsigned current = pLinkStates->GetMouseLink(mouse);
                // Moving straight from one link onto another ends the old link's press and hover
                // before the new link gets its state. A current value of 0 means no link.
                if (current && current != pLinkStates->FindLink(link)) {
                    pLinkStates->Change(pDocument, sheet, GMvTextLinkStates::Released, mouse, nullptr);
                    pLinkStates->Change(pDocument, sheet, GMvTextLinkStates::HoverEnded, mouse, nullptr);
                }
                // The link shows as Pressed while button bit 1 is held during the move, and as
                // Hover otherwise.
                pLinkStates->Change(pDocument, sheet, (buttons & 1) ? GMvTextLinkStates::Pressed : GMvTextLinkStates::Hover,
                                    mouse, &link);
            } else {
                pLinkStates->Change(pDocument, sheet, GMvTextLinkStates::Released, mouse, nullptr);
                pLinkStates->Change(pDocument, sheet, GMvTextLinkStates::HoverEnded, mouse, nullptr);
            }
        }
        // The hand over a link, the field's own cursor elsewhere: the movie
        // root only asks again when the mouse enters another character.
        if (HasLinks() || (Flags & Flag_OverLink)) {
            // Sets the flag first, so that GetCursorType reads the new flag.
            SetTextFlag(Flag_OverLink, overLink);
            root->ChangeMouseCursorType(mouse, GetCursorType());
        }
        break;
    case GMvEventId::Event_MouseDown:
        if (sheet && overLink && (buttons & 1))
            pLinkStates->Change(pDocument, sheet, GMvTextLinkStates::Pressed, mouse, &link);
        if (pEditorKit)
            pEditorKit->OnMouseDown(local.x, local.y, buttons | 1);
        break;
    case GMvEventId::Event_MouseUp:
        if (sheet && overLink && !(buttons & 1))
            pLinkStates->Change(pDocument, sheet, GMvTextLinkStates::Released, mouse, &link);
        // After any release, every link of this mouse is released, whether or not the pointer is
        // over one.
        if (sheet)
            pLinkStates->Change(pDocument, sheet, GMvTextLinkStates::Released, mouse, nullptr);
        if (pEditorKit)
            pEditorKit->OnMouseUp(local.x, local.y, buttons & ~1u);
        break;
    default:
        break;
    }
    SetRedrawFlag();
    // The field's own event handlers run only when the event reached this point, not when it was
    // passed to the base class above.
    OnEvent(id);
}

bool GMvEditTextCharacter::OnMouseWheelEvent(int delta)
{
    // The wheel scrolls only a selectable field with the wheel enabled. Otherwise the event is
    // returned unused.
    if (!(Flags & Flag_MouseWheelEnabled) || !IsSelectable())
        return false;
    // A positive delta scrolls toward the top. Signed 64-bit arithmetic avoids wrapping below
    // zero. For example, offset 3 with delta 5 gives -2, which is clamped to 0. Offset 8 with
    // delta -4 and a maximum of 10 gives 12, which is clamped to 10.
    const SInt64 line = (SInt64)pDocument->GetVScrollOffset() - delta;
    const SInt64 maxLine = (SInt64)pDocument->GetMaxVScroll();
    pDocument->SetVScrollOffset((UInt32)std::max<SInt64>(0, std::min(line, maxLine)));
    SetRedrawFlag();
    return true;
}

// ---- links ----------------------------------------------------------------------------

bool GMvEditTextCharacter::OnButtonEvent(const GMvEventId& id)
{
    // Only a release is handled. Any release returns true, even when no link is run.
    if (id.Id != GMvEventId::Event_Release)
        return false;
    GMvMovieRoot* root = GetMovieRoot();
    if (!root || !HasLinks())
        return true;
    const unsigned mouse = id.MouseIndex < 0 ? 0u : (unsigned)id.MouseIndex;
    const GPointF local = MouseToLocal(mouse);
    const GRectF& vr = pDocument->GetViewRect();
    const SPInt pos = pDocument->GetCharIndexAtPoint(local.x - vr.Left, local.y - vr.Top);
    if (pos < 0)
        return true;
    GMvTextFormat* format = nullptr;
    // The URL comes from the format of the character under the pointer.
    if (!pDocument->GetDocument()->GetFormatPtrs(&format, nullptr, (UPInt)pos) || !format || !format->HasUrl())
        return true;
    const GString& url = format->GetUrl();
    static const char prefix[] = "asfunction:";
    // The prefix is compared without regard to case.
    if (url.GetSize() < sizeof(prefix) - 1 || strncasecmp(url.ToCStr(), prefix, sizeof(prefix) - 1) != 0)
        return true;  // no page is opened
    const char* rest = url.ToCStr() + sizeof(prefix) - 1;
    GPtr<GMvEditTextCharacter> keep(this);
    // The text is split at the first comma only. "asfunction:f,a,b" calls f with the single string
    // "a,b". "asfunction:f" calls f with no arguments.
    if (const char* comma = std::strchr(rest, ',')) {
        const std::string name(rest, (size_t)(comma - rest));
        GMvValue arg(comma + 1);
        root->Invoke(name.c_str(), nullptr, &arg, 1);
    } else {
        root->Invoke(rest, nullptr, nullptr, 0);
    }
    return true;
}

// ---- focus ----------------------------------------------------------------------------

bool GMvEditTextCharacter::IsTabable() const
{
    // A hidden or read-only field is never tabbable. An explicit tabEnabled set on the field wins.
    // After that, tabEnabled is read from the prototype of the script object. Without any of
    // these, the field is tabbable.
    if (!GetVisible() || IsReadOnly())
        return false;
    if (HasASFlag(Flag_TabEnabledDefined))
        return HasASFlag(Flag_TabEnabled);
    GASObject* proto = pASTextFieldObj ? pASTextFieldObj->Get__proto__() : nullptr;
    GASEnvironment* env = const_cast<GMvEditTextCharacter*>(this)->GetASEnvironment();
    if (proto && env) {
        GASValue v;
        if (proto->GetMemberRaw(env->GetSC(), env->CreateConstString("tabEnabled"), &v))
            return v.ToBool(env);
    }
    return true;
}

void GMvEditTextCharacter::OnFocus(int type, GMvASCharacter* other, int moveType)
{
    // Focus type 1 means the focus was gained, and any other value means it was lost.
    OnFocusChange(type == 1, other, moveType);
}

void GMvEditTextCharacter::OnFocusChange(bool gained, GMvASCharacter* other, int moveKind)
{
    // Set first, because OnKeyEvent refuses keys while KeyboardFocus is false.
    KeyboardFocus = gained;
    if (IsSelectable()) {
        if (gained) {
            // On gaining focus, all the text is selected unless NoAutoSelection is set or the move
            // kind is 1. SetSelection may create the kit that is tested just below.
            if (!(Flags & Flag_NoAutoSelection) && moveKind != 1)
                SetSelection(0, (SPInt)pDocument->GetDocument()->GetLength());
            if (pEditorKit) {
                pEditorKit->OnSetFocus();
                SetRedrawFlag();
            }
        } else if (pEditorKit) {
            // On losing focus, the selection collapses unless AlwaysShowSelection is set.
            if (!(Flags & Flag_AlwaysShowSelection))
                pDocument->SetSelection(0, 0);
            pEditorKit->OnKillFocus();
            SetRedrawFlag();
        }
    }
    // A field that is neither editable nor selectable stops here, and the base class never hears
    // of the focus change.
    if (IsReadOnly() && !IsSelectable())
        return;
    if (gained && pEditorKit) {
        pEditorKit->ShowCaret(true, true);
        SetRedrawFlag();
    }
    GMvASCharacter::OnFocus(gained ? 1 : 0, other, moveKind);
}

// ---- selection and caret ---------------------------------------------------------------

void GMvEditTextCharacter::SetSelection(SPInt begin, SPInt end)
{
    // Creates a kit even for a field that cannot be edited or selected. A -1 at either end clears
    // the selection. Other negative values are clamped to 0, so (-5, 3) selects 0 to 3.
    CreateEditorKit();
    if (begin == -1 || end == -1)
        pDocument->SetSelection(0, 0);
    else if (pEditorKit)
        pEditorKit->SetSelection((UPInt)std::max<SPInt>(0, begin), (UPInt)std::max<SPInt>(0, end));
    else
        pDocument->SetSelection(0, 0);
    SetRedrawFlag();
}

SPInt GMvEditTextCharacter::GetCaretIndex() const
{
    // Returns -1 without a kit or for a field that is neither editable nor selectable. Otherwise
    // positions are validated before the caret is read.
    if (!pEditorKit || (IsReadOnly() && !IsSelectable()))
        return -1;
    pEditorKit->ValidatePositions();
    return (SPInt)pEditorKit->GetCursorPos();
}

SPInt GMvEditTextCharacter::GetSelectionBeginIndex() const
{
    // The minimum and maximum are reported, so the result does not depend on the direction in
    // which the selection was made.
    if (!pEditorKit || (IsReadOnly() && !IsSelectable()))
        return 0;
    pEditorKit->ValidatePositions();
    return (SPInt)pDocument->GetSelectionMin();
}

SPInt GMvEditTextCharacter::GetSelectionEndIndex() const
{
    if (!pEditorKit || (IsReadOnly() && !IsSelectable()))
        return 0;
    pEditorKit->ValidatePositions();
    return (SPInt)pDocument->GetSelectionMax();
}

void GMvEditTextCharacter::SetTypeOverMode(bool on)
{
    if (pEditorKit) {
        pEditorKit->SetOverwriteMode(on);
        SetRedrawFlag();
    }
}

void GMvEditTextCharacter::SetBlockCaret(bool on)
{
    // Both SetBlockCaret and SetWideCursor do nothing without a kit.
    if (!pEditorKit)
        return;
    if (on)
        pEditorKit->SetWideCursor(true);
    else
        pEditorKit->ClearWideCursor();
    SetRedrawFlag();
}

void GMvEditTextCharacter::SetWideCursor(bool on) { SetBlockCaret(on); }

void GMvEditTextCharacter::ReplaceText(const wchar16* text, UPInt begin, UPInt end, SPInt length)
{
    if (!pEditorKit)
        return;
    // Both bounds are clamped to the text, and end is never less than begin. With length 10, (12,
    // 3) becomes (10, 10), an insert at the end. (4, 2) becomes (4, 4).
    const UPInt n = pDocument->GetDocument()->GetLength();
    begin = std::min(begin, n);
    end = std::min(std::max(begin, end), n);
    GMvTextDocView::EditParams p;
    p.Pos = begin;
    p.End = end;
    p.Text = text;
    p.Length = length;
    pDocument->EditCommand(GMvTextDocView::Edit_ReplaceWithText, p);
    // Kit positions are validated against the changed text before listeners are notified.
    pEditorKit->ValidatePositions();
    NotifyChanged();
}

UInt32 GMvEditTextCharacter::GetSelectionTextColor() const
{
    // These fixed values are returned when there is no kit; with a kit, the active selection
    // colours are returned.
    return pEditorKit ? pEditorKit->ActiveSelectionTextColor : 0xFFFFFFFFu;
}

UInt32 GMvEditTextCharacter::GetSelectionBkgColor() const
{
    return pEditorKit ? pEditorKit->ActiveSelectionBkColor : 0xFF000000u;
}

bool GMvEditTextCharacter::GetCharRect(UPInt pos, GRectF* rect, UInt32* hscroll, UInt32* vscroll)
{
    *hscroll = 0;
    *vscroll = 0;
    // On failure, the rect is empty and both scroll outputs are 0. On success, they hold the
    // document's current scroll offsets.
    if (!pEditorKit || !pEditorKit->CalcCharRect(pos, rect, nullptr, nullptr, false)) {
        *rect = GRectF(0, 0, 0, 0);
        return false;
    }
    *hscroll = pDocument->GetHScrollOffset();
    *vscroll = pDocument->GetVScrollOffset();
    return true;
}

// ---- input-method composition ----------------------------------------------------------

bool GMvEditTextCharacter::IsIMEEnabled() const
{
    // The input method is offered only to an editable field that is not a password field and has
    // IME not disabled.
    return !(Flags & Flag_DisableIME) && !IsReadOnly() && !IsPassword();
}

const GMvTextCompositionStyles* GMvEditTextCharacter::FindCompositionStyles() const
{
    return GASTextFieldObject::FindIMECompositionStyles(pASTextFieldObj);
}

void GMvEditTextCharacter::CreateCompositionString()
{
    if (!pEditorKit)
        return;
    // The composition string starts empty at the caret, or at 0 when the kit has no caret
    // position. It uses the composition styles of the script object when some are found.
    GMvTextCompositionString* comp = pEditorKit->CreateCompositionString();
    if (!comp)
        return;
    if (const GMvTextCompositionStyles* styles = FindCompositionStyles())
        comp->SetStyles(*styles);
    comp->SetText(u"", 0);
    comp->SetPosition(pEditorKit->GetCursorPos() == GMvTextEditorKit::NoPos ? 0 : pEditorKit->GetCursorPos());
    SetRedrawFlag();
}

// Clearing empties the composition text but keeps the composition string. ReleaseCompositionString
// drops the string itself.
void GMvEditTextCharacter::ClearCompositionString()
{
    if (pEditorKit && pEditorKit->GetCompositionString()) {
        pEditorKit->GetCompositionString()->SetText(u"", 0);
        SetRedrawFlag();
    }
}

void GMvEditTextCharacter::ReleaseCompositionString()
{
    if (pEditorKit && pEditorKit->GetCompositionString()) {
        pEditorKit->ReleaseCompositionString();
        SetRedrawFlag();
    }
}

void GMvEditTextCharacter::CommitCompositionString(const wchar16* text, SPInt length)
{
    GMvTextCompositionString* comp = pEditorKit ? pEditorKit->GetCompositionString() : nullptr;
    if (!comp)
        return;
    GPtr<GMvTextCompositionString> keep(comp);
    // With null text, the composition's own text is committed.
    if (!text) {
        text = comp->GetText();
        length = (SPInt)comp->GetLength();
    }
    UPInt n = 0;
    // A negative length means the text runs up to its NUL. Otherwise the count stops at length or
    // at the first NUL. "abc" with length -1 counts 3.
    while ((length < 0 || n < (UPInt)length) && text[n])
        ++n;
    // What the field refuses stays out; the maximal length cuts the rest.
    std::vector<wchar16> chars(text, text + n);
    // The empty check keeps FilterInput from being called on an empty vector.
    n = chars.empty() ? 0 : DocListener.FilterInput(chars.data(), n);
    const UPInt docLength = pDocument->GetDocument()->GetLength();
    const UPInt maxLength = pDocument->GetMaxLength();
    // Cut to the space left under the maximum length. With 8 characters and a maximum of 10, 5
    // characters become 2, and a full field takes 0.
    if (maxLength && docLength + n > maxLength)
        n = maxLength > docLength ? maxLength - docLength : 0;
    if (n && chars[n - 1] >= 0xD800 && chars[n - 1] <= 0xDBFF)
        --n;  // never half a surrogate pair
    // The insert position is clamped to the text, in case the text shrank after the position was
    // set.
    const UPInt pos = std::min(comp->GetPosition(), docLength);
    if (n)
        pDocument->GetDocument()->InsertText(chars.data(), pos, (SPInt)n, false, comp->GetDefaultFormat(),
                                             pDocument->GetDocument()->GetDefaultParagraphFormat());
    comp->SetText(u"", 0);
    // The composition is emptied, and both it and the caret move past the inserted text. Inserting
    // 2 characters at position 4 leaves both at 6.
    comp->SetPosition(pos + n);
    pEditorKit->SetCursorPos(pos + n, false);
    NotifyChanged();
}

void GMvEditTextCharacter::SetCompositionStringText(const wchar16* text, SPInt length)
{
    if (GMvTextCompositionString* comp = pEditorKit ? pEditorKit->GetCompositionString() : nullptr) {
        comp->SetText(text, length);
        SetRedrawFlag();
    }
}

void GMvEditTextCharacter::SetCompositionStringPosition(UPInt pos)
{
    if (GMvTextCompositionString* comp = pEditorKit ? pEditorKit->GetCompositionString() : nullptr) {
        // Positions past the end of the text are clamped to its length.
        comp->SetPosition(std::min(pos, pDocument->GetDocument()->GetLength()));
        SetRedrawFlag();
    }
}

SPInt GMvEditTextCharacter::GetCompositionStringPosition() const
{
    const GMvTextCompositionString* comp = pEditorKit ? pEditorKit->GetCompositionString() : nullptr;
    // Returns -1 when there is no composition string.
    return comp ? (SPInt)comp->GetPosition() : -1;
}

UPInt GMvEditTextCharacter::GetCompositionStringLength() const
{
    const GMvTextCompositionString* comp = pEditorKit ? pEditorKit->GetCompositionString() : nullptr;
    return comp ? comp->GetLength() : 0;
}

void GMvEditTextCharacter::SetCursorInCompositionString(UPInt offset)
{
    if (GMvTextCompositionString* comp = pEditorKit ? pEditorKit->GetCompositionString() : nullptr) {
        comp->SetCursorPos(offset);
        SetRedrawFlag();
    }
}

void GMvEditTextCharacter::HighlightCompositionStringText(UPInt offset, UPInt length, unsigned styleIndex)
{
    if (GMvTextCompositionString* comp = pEditorKit ? pEditorKit->GetCompositionString() : nullptr) {
        comp->HighlightClause(offset, length, styleIndex);
        SetRedrawFlag();
    }
}
