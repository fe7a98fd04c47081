// Input of a movie root: the host's events go into the input ring
// (HandleEvent, NotifyMouseState) and Advance drains it here into the mouse
// states, the characters under the mice, key propagation, the Key and Mouse
// listeners, focus moves and the button state machine.
//
// Input-method events (type 14) go to the host's manager, or without one to
// the movie's own Korean handler (GMv_HandleIMEMessage), which reads the
// composition of the event's window. The manager also learns which movie has
// the focus, sees mouse presses and has a say in focus moves
// (GMvMovieRootFocus.cpp).
#include "Gmv/Player/GMvMovieRoot.h"

#include "Gmv/Player/GMvIMEMessageHandler.h"

#include "Gmv/Loader/GMvState.h"
#include "Gmv/Player/GMvASMouseListener.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASInvoke.h"
#include "Gmv/Script/GASValueStack.h"
#include "Gmv/Script/GMvKeyboardState.h"

#include <cmath>
#include <vector>

// Levels are stored bottom to top. The reversed copy puts the topmost level first and holds its
// own reference to each level for the loops that use it.
std::vector<GPtr<GMvSprite>> GMvMovieRoot::GetLevelsTopDown() const
{
    std::vector<GPtr<GMvSprite>> out;
    out.reserve(Levels.size());
    for (auto it = Levels.rbegin(); it != Levels.rend(); ++it)
        out.push_back(it->Movie);
    return out;
}

GPointF GMvMovieRoot::ViewToTwips(float x, float y) const
{
    return View.ViewportToTwips(x, y);
}

// ---- from the host ------------------------------------------------------------------

UInt32 GMvMovieRoot::HandleEvent(const GMvEvent& ev)
{
    // While the movie lacks focus, every event except SetFocus is dropped, KillFocus and mouse
    // events included.
    if (!MovieFocused && ev.Type != GMvEvent::SetFocus)
        return GMvEvent::Result_Ignored;
    // Lock toggles are refreshed only from events that carry a nonzero modifier mask; an event
    // without modifiers leaves them as they were.
    if (pKeyboardState && ev.Modifiers) {
        pKeyboardState->SetKeyToggled(GMvKeyboardState::Key_CapsLock, (ev.Modifiers & GMvEvent::Mod_CapsToggled) != 0);
        pKeyboardState->SetKeyToggled(GMvKeyboardState::Key_NumLock, (ev.Modifiers & GMvEvent::Mod_NumToggled) != 0);
        pKeyboardState->SetKeyToggled(GMvKeyboardState::Key_ScrollLock,
                                      (ev.Modifiers & GMvEvent::Mod_ScrollToggled) != 0);
    }
    switch (ev.Type) {
    case GMvEvent::MouseMove:
    case GMvEvent::MouseDown:
    case GMvEvent::MouseUp:
    case GMvEvent::MouseWheel: {
        if (ev.MouseIndex >= MouseCount)
            return GMvEvent::Result_Ignored;
        // Positions become twips at once, so the ring and the mouse states hold movie coordinates.
        GPointF p = ViewToTwips(ev.X, ev.Y);
        if (ev.Type == GMvEvent::MouseMove)
            InputQueue.AddMouseMove(ev.MouseIndex, p.x, p.y);
        else if (ev.Type == GMvEvent::MouseWheel)
            InputQueue.AddMouseWheel(ev.MouseIndex, p.x, p.y, static_cast<int>(ev.WheelDelta));
        else if (ev.Button < 16)
            InputQueue.AddMouseButton(ev.MouseIndex, p.x, p.y, UInt16(1u << ev.Button),
                                      ev.Type == GMvEvent::MouseUp ? GMvInputEntry::Mouse_ButtonUp : 0);
        return GMvEvent::Result_Queued;
    }
    case GMvEvent::KeyDown:
        if (pKeyboardState)
            pKeyboardState->SetKeyDown(int(ev.KeyCode), ev.AsciiCode, ev.Modifiers);
        InputQueue.AddKey(UInt16(ev.KeyCode), ev.AsciiCode, ev.WcharCode, true, ev.Modifiers);
        // A key-down that carries a printable character (not a control code below 32, nor 127)
        // also queues that character.
        if (ev.WcharCode > 31 && ev.WcharCode != 127)
            InputQueue.AddChar(ev.WcharCode);
        return GMvEvent::Result_Queued;
    case GMvEvent::KeyUp:
        if (pKeyboardState)
            pKeyboardState->SetKeyUp(int(ev.KeyCode), ev.AsciiCode, ev.Modifiers);
        InputQueue.AddKey(UInt16(ev.KeyCode), ev.AsciiCode, ev.WcharCode, false, ev.Modifiers);
        return GMvEvent::Result_Queued;
    case GMvEvent::SetFocus:
        SetMovieFocus(true);
        return GMvEvent::Result_Focus;
    case GMvEvent::KillFocus:
        SetMovieFocus(false);
        return GMvEvent::Result_Ignored;
    case GMvEvent::Char:
        InputQueue.AddChar(ev.WcharCode);
        return GMvEvent::Result_Queued;
    case GMvEvent::IME: {
        // The host's input-method manager takes the event; without one the
        // movie's own handler serves the Korean input method.
        if (GMvState* s = GetStateAddRef(GMvState::State_IMEManager)) {
            // Adopt takes over the reference that GetStateAddRef added and releases it on return;
            // the type check guards the static_cast that follows.
            GPtr<GMvState> held = GPtr<GMvState>::Adopt(s);
            if (s->GetStateType() == GMvState::State_IMEManager)
                return static_cast<GMvIMEManager*>(s)->HandleEvent(this, ev);
        }
        GMvIMEMessage message;
        message.SubKind = ev.IMESubKind;
        message.Message = ev.IMEMessage;
        message.WParam = ev.IMEWParam;
        message.LParam = ev.IMELParam;
        message.Window = ev.IMEWindow;
        GPtr<GMvASCharacter> focused(GetFocusedCharacter());
        return GMv_HandleIMEMessage(this, focused, message);
    }
    default:
        return GMvEvent::Result_Ignored;
    }
}

// Turns an absolute snapshot into ring entries: a move, then a press or release for each of the 16
// low bits that differs from the last processed state. Example: known 0b01 and buttons 0b10 queue
// a release of bit 0 and a press of bit 1. The comparison is against MouseStates, which change
// only when the ring drains.
void GMvMovieRoot::NotifyMouseState(float x, float y, unsigned buttons, unsigned mouse)
{
    if (mouse >= MouseCount)
        return;
    GPointF p = ViewToTwips(x, y);
    InputQueue.AddMouseMove(mouse, p.x, p.y);
    const UInt32 known = MouseStates[mouse].Buttons;
    for (unsigned bit = 0; bit < 16; ++bit) {
        const UInt32 mask = 1u << bit;
        if ((buttons & mask) && !(known & mask))
            InputQueue.AddMouseButton(mouse, p.x, p.y, UInt16(mask), 0);
        else if (!(buttons & mask) && (known & mask))
            InputQueue.AddMouseButton(mouse, p.x, p.y, UInt16(mask), GMvInputEntry::Mouse_ButtonUp);
    }
}

// Converts stored twips back to viewport pixels: divide by 20, then undo the view's offset and
// scale; a zero scale reports 0. Example: X of 2000 twips with offset 10 and scale 2 gives
// (100-10)/2 = 45.
bool GMvMovieRoot::GetMouseState(unsigned mouse, float* x, float* y, unsigned* buttons) const
{
    if (mouse >= MouseCount)
        return false;
    const GMvMouseState& ms = MouseStates[mouse];
    if (x)
        *x = View.ViewScaleX != 0 ? (ms.X / 20 - View.ViewOffsetX) / View.ViewScaleX : 0;
    if (y)
        *y = View.ViewScaleY != 0 ? (ms.Y / 20 - View.ViewOffsetY) / View.ViewScaleY : 0;
    if (buttons)
        *buttons = ms.Buttons;
    return true;
}

// Losing focus resets the keyboard state, so keys held at that moment are not left down. The IME
// manager is told in both directions.
void GMvMovieRoot::SetMovieFocus(bool focused)
{
    if (!focused && pKeyboardState)
        pKeyboardState->ResetState();
    MovieFocused = focused;
    if (GPtr<GMvIMEManager> ime = GetIMEManager())
        ime->SetMovie(this);
}

// The returned pointer owns the reference that GetStateAddRef took; it is null when no manager
// state is set.
GPtr<GMvIMEManager> GMvMovieRoot::GetIMEManager() const
{
    return GPtr<GMvIMEManager>::Adopt(static_cast<GMvIMEManager*>(GetStateAddRef(GMvState::State_IMEManager)));
}

// ---- hit tests ----------------------------------------------------------------------

bool GMvMovieRoot::HitTest(float x, float y, int kind)
{
    // Tests the host point against the levels from the top down. Each level first screens the
    // point in its local space against its own local bounds, then runs the test for that kind. An
    // unknown kind returns false at the first level that passes the bounds screen.
    GPointF p = ViewToTwips(x, y);
    for (const GPtr<GMvSprite>& level : GetLevelsTopDown()) {
        GPointF local;
        level->GetWorldMatrix().TransformByInverse(&local, p);
        GRectF bounds = level->GetBounds(GMatrix2D());
        if (!(local.x >= bounds.Left && local.x <= bounds.Right && local.y >= bounds.Top && local.y <= bounds.Bottom))
            continue;
        bool hit = false;
        switch (kind) {
        case HitTest_Bounds:
            hit = level->PointTestLocal(local, 0);
            break;
        case HitTest_Shapes:
            hit = level->PointTestLocal(local, GMvCharacter::PointTest_Shape);
            break;
        case HitTest_ShapesNoInvisible:
            hit = level->PointTestLocal(local, GMvCharacter::PointTest_Shape | GMvCharacter::PointTest_VisibleOnly);
            break;
        case HitTest_ButtonEvents:
            hit = level->GetTopMostMouseEntity(p, false, nullptr) != nullptr;
            break;
        default:
            return false;
        }
        if (hit)
            return true;
    }
    return false;
}

GMvCharacter* GMvMovieRoot::GetTopMostEntity(const GPointF& point, bool testAll, const GMvASCharacter* ignore)
{
    // Characters kept above all levels are tested first, from the end of their list, and only then
    // the levels from the top down.
    for (size_t i = TopmostLevelCharacters.size(); i-- > 0;) {
        GMvCharacter* ch = TopmostLevelCharacters[i].GetPtr();
        // The character's own placement is applied by its query; bring the
        // point into the space of its parent.
        GPointF local = point;
        if (GMvASCharacter* parent = ch->GetParent())
            parent->GetWorldMatrix().TransformByInverse(&local, point);
        if (GMvCharacter* hit = ch->GetTopMostMouseEntity(local, testAll, ignore))
            return hit;
    }
    for (const GPtr<GMvSprite>& level : GetLevelsTopDown())
        if (GMvCharacter* hit = level->GetTopMostMouseEntity(point, testAll, ignore))
            return hit;
    return nullptr;
}

GMvASCharacter* GMvMovieRoot::GetDropTarget(const GMvASCharacter* ignore)
{
    GMvCharacter* hit = GetTopMostEntity(GetMousePosition(0), true, ignore);
    return hit ? hit->ToASCharacter() : nullptr;
}

// ---- cursor -------------------------------------------------------------------------

void GMvMovieRoot::ChangeMouseCursorType(unsigned mouse, unsigned cursorType)
{
    // When the script has replaced Mouse.setCursorType and extensions are on, that function
    // decides and the host is not told directly. Otherwise the host's user-event handler hears
    // only of an actual change of shape. The stored type is updated in both paths.
    if (mouse >= MaxMice)
        return;
    GMvMouseState& ms = MouseStates[mouse];
    GASEnvironment* env = GetLevel0Environment();
    if (CursorTypeFuncReplaced && env && pGlobalContext->AreExtensionsEnabled()) {
        // The script's own Mouse.setCursorType decides.
        GASValue mouseClass;
        const GASStringContext* sc = env->GetSC();
        if (pGlobalContext->GetGlobal()->GetMemberRaw(sc, env->GetBuiltin(GASBuiltin_Mouse), &mouseClass)) {
            GASObject* mouseObj = mouseClass.ToObject(env);
            GASValue func;
            if (mouseObj && mouseObj->GetMember(env, env->GetBuiltin(GASBuiltin_setCursorType), &func) &&
                func.IsFunction()) {
                // Arguments are pushed as mouse then cursorType, read from the top index by
                // GAS_Invoke, and dropped afterwards.
                env->Push(int(mouse));
                env->Push(int(cursorType));
                GASValue result;
                GAS_Invoke(func, &result, mouseObj, env, 2, env->GetTopIndex());
                env->Drop(2);
            }
        }
    } else if (cursorType != ms.CursorType) {
        GPtr<GMvUserEventHandler> handler = GPtr<GMvUserEventHandler>::Adopt(
            static_cast<GMvUserEventHandler*>(GetStateAddRef(GMvState::State_UserEventHandler)));
        if (handler) {
            GMvUserEvent ue;
            ue.Type = GMvUserEvent::SetCursorType;
            ue.CursorShape = cursorType;
            ue.MouseIndex = mouse;
            handler->HandleEvent(this, ue);
        }
    }
    ms.CursorType = cursorType;
}

void GMvMovieRoot::CheckMouseCursorType(unsigned mouse, GMvCharacter* entity)
{
    if (mouse >= MaxMice)
        return;
    GMvMouseState& ms = MouseStates[mouse];
    // Compares with the entity stored just before the latest hit test, so only a change of topmost
    // entity touches the cursor. No entity, or one without a ToASCharacter result, asks for type
    // 0.
    GPtr<GMvCharacter> previous = ms.PrevTopmostEntity.GetPtr();
    if (previous.GetPtr() == entity)
        return;
    GMvASCharacter* as = entity ? entity->ToASCharacter() : nullptr;
    ChangeMouseCursorType(mouse, as ? as->GetCursorType() : 0u);
}

// ---- draining the ring --------------------------------------------------------------

void GMvMovieRoot::ProcessInput()
{
    // Drains the whole ring in order. Key entries share one FocusKeyInfo, so all focus keys in
    // this drain add up to one queued move at the end. Mice with entries are marked in seen, and
    // when a refresh was requested the other mice are hit-tested again at their last position.
    if (!pLevel0Movie)
        return;
    // Holds a reference to the focused character for the whole drain while handlers run.
    GPtr<GMvASCharacter> focusHold(GetFocusedCharacter());
    GASEnvironment* env = GetLevel0Environment();
    FocusKeyInfo info;
    UInt32 seen = 0;
    while (const GMvInputEntry* taken = InputQueue.GetEntry()) {
        const GMvInputEntry e = *taken;
        if (e.IsKey()) {
            ProcessKeyEntry(e, env, &info);
        } else if (e.MouseIndex < MouseCount) {
            seen |= 1u << e.MouseIndex;
            ProcessMouseEntry(e, env);
        }
    }
    if (MouseStatesNeedRefresh)
        RefreshMouseStates(seen);
    FinalizeProcessFocusKey(&info);
    // Cleared after the drain whether or not the refresh ran.
    MouseStatesNeedRefresh = false;
}

void GMvMovieRoot::ProcessKeyEntry(const GMvInputEntry& e, GASEnvironment* env, FocusKeyInfo* info)
{
    // Character entries carry no key code; they bypass levels, listeners and focus keys.
    if (e.KeyCode == 0) {
        // A typed character goes to the focused character only.
        GPtr<GMvASCharacter> focus(GetFocusedCharacter());
        if (focus && e.WcharCode)
            focus->OnCharEvent(e.WcharCode);
        return;
    }
    GMvEventId id(e.KeyDown ? GMvEventId::Event_KeyDown : GMvEventId::Event_KeyUp, e.KeyCode);
    id.AsciiCode = e.AsciiCode;
    id.WcharCode = e.WcharCode;
    int keyState = 0;
    // Every level sees the key, from the top down, sharing one keyState among them.
    for (const GPtr<GMvSprite>& level : GetLevelsTopDown())
        level->PropagateKeyEvent(id, &keyState);
    if (pKeyboardState && env)
        pKeyboardState->NotifyListeners(env->GetSC(), e.KeyCode, e.AsciiCode, e.WcharCode,
                                        e.KeyDown ? GMvKeyboardState::Event_KeyDown : GMvKeyboardState::Event_KeyUp);
    // Focus keys act on key-down only, after the levels and Key listeners have seen the key.
    if (!IsFocusOptionOn(Opt_DisableFocusKeys) && e.KeyDown)
        ProcessFocusKey(e.KeyCode, e.Modifiers, info);
}

void GMvMovieRoot::ProcessMouseEntry(const GMvInputEntry& e, GASEnvironment* env)
{
    const unsigned mouse = e.MouseIndex;
    GMvMouseState& ms = MouseStates[mouse];
    ms.SetFlag(GMvMouseState::Flag_HasPosition, true);
    ms.PrevButtons = ms.Buttons;
    // Button bits change before anything reads them, so Buttons differs from PrevButtons only by
    // what this entry carries.
    if (e.Buttons) {
        if (e.IsButtonUp())
            ms.Buttons &= ~UInt32(e.Buttons);
        else
            ms.Buttons |= e.Buttons;
    }
    // Movement compares whole twips: X going from 100.4 to 100.9 is no move, while 100.9 to 101.0
    // is one.
    const bool moved = int(e.X) != int(ms.X) || int(e.Y) != int(ms.Y);
    ms.SetFlag(GMvMouseState::Flag_Moved, moved);
    ms.X = e.X;
    ms.Y = e.Y;

    const GPointF point(e.X, e.Y);
    GPtr<GMvCharacter> entity(GetTopMostEntity(point, false));
    // The previous entity is kept for the cursor check and the button events below.
    ms.PrevTopmostEntity = ms.TopmostEntity;
    ms.TopmostEntity = entity;

    const bool press = e.IsButton() && !e.IsButtonUp() && e.Buttons;
    if (press)
        if (GPtr<GMvIMEManager> ime = GetIMEManager())
            if (ime->IsManagedMovie(this))
                ime->HandleMouseDown(this, e.Buttons, entity ? entity->ToASCharacter() : nullptr);

    // Only the left button (bit value 1) reaches the levels' mouse up and down events.
    if (e.IsButton() && (e.Buttons & 1)) {
        GMvEventId id(e.IsButtonUp() ? GMvEventId::Event_MouseUp : GMvEventId::Event_MouseDown);
        id.MouseIndex = SByte(mouse);
        for (const GPtr<GMvSprite>& level : GetLevelsTopDown())
            level->PropagateMouseEvent(id);
    }
    if (moved) {
        GMvEventId id(GMvEventId::Event_MouseMove);
        id.MouseIndex = SByte(mouse);
        for (const GPtr<GMvSprite>& level : GetLevelsTopDown())
            level->PropagateMouseEvent(id);
        // Real movement hides the focus rectangle unless the auto-release option turns that off.
        if (!IsFocusOptionOn(Opt_DisableFocusAutoRelease))
            HideFocusRect();
    }
    if (e.IsWheel() && entity)
        entity->OnMouseWheelEvent(e.WheelDelta);

    if (pMouseListener && !pMouseListener->IsEmpty() && env) {
        if (moved || e.IsMove())
            pMouseListener->OnMouseMove(env, mouse);
        if (e.IsWheel() || e.IsButton()) {
            // Listeners get the topmost entity found with testAll, which may differ from the
            // entity used for the cursor and focus.
            GPtr<GMvCharacter> target(GetTopMostEntity(point, true));
            if (e.IsWheel())
                pMouseListener->OnMouseWheel(env, mouse, e.WheelDelta, target);
            else {
                // Without the extensions listeners hear of the left button only.
                const unsigned bits = pGlobalContext->AreExtensionsEnabled() ? 16 : 1;
                for (unsigned bit = 0; bit < bits; ++bit) {
                    if (!(e.Buttons & (1u << bit)))
                        continue;
                    if (e.IsButtonUp())
                        pMouseListener->OnMouseUp(env, mouse, bit + 1, target);
                    else
                        pMouseListener->OnMouseDown(env, mouse, bit + 1, target);
                }
            }
        }
    }

    CheckMouseCursorType(mouse, entity);

    if (press && (e.Buttons & 1)) {
        // Only characters that take the focus by click (text fields) move it.
        GMvASCharacter* current = GetFocusedCharacter();
        GMvASCharacter* target = entity ? entity->ToASCharacter() : nullptr;
        // If the current holder takes focus by click, clicking elsewhere queues a move to the
        // clicked character when it takes focus by click too, and clears the focus otherwise. If
        // only the clicked character takes focus by click, it gets the focus. A click between two
        // characters that take no focus by click changes nothing.
        if (current != target) {
            if (current && current->IsFocusOnClick())
                QueueSetFocusTo(target && target->IsFocusOnClick() ? target : nullptr, current, FocusMove_Mouse,
                                target);
            else if (target && target->IsFocusOnClick())
                QueueSetFocusTo(target, current, FocusMove_Mouse, target);
        }
    }
    // The button events come last, using the Buttons, PrevButtons and topmost entities set above.
    GenerateMouseButtonEvents(mouse);
}

// For each mouse that has a position but no entry in this drain, hit-tests again at its stored
// position, so a change of character under a still mouse still drives the cursor and button
// events. PrevButtons equals Buttons here, so no button edge arises.
void GMvMovieRoot::RefreshMouseStates(UInt32 seenMask)
{
    for (unsigned mouse = 0; mouse < MouseCount; ++mouse) {
        GMvMouseState& ms = MouseStates[mouse];
        if ((seenMask & (1u << mouse)) || !ms.HasFlag(GMvMouseState::Flag_HasPosition))
            continue;
        ms.PrevButtons = ms.Buttons;
        GPtr<GMvCharacter> entity(GetTopMostEntity(GPointF(ms.X, ms.Y), false));
        ms.PrevTopmostEntity = ms.TopmostEntity;
        ms.TopmostEntity = entity;
        CheckMouseCursorType(mouse, entity);
        GenerateMouseButtonEvents(mouse);
    }
}
