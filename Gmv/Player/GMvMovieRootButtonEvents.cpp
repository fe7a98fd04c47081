// The per-mouse button state machine: from a mouse's previous and current
// buttons, the character it tracks (the active entity) and the one under it
// now, the button events roll over, roll out, press, release, release
// outside, drag over and drag out go to buttons and button-like clips.
#include "Gmv/Player/GMvMovieRoot.h"

#include "Gmv/Player/GMvASCharacter.h"

namespace {

GMvASCharacter* AsButtonReceiver(const GPtr<GMvCharacter>& ch)
{
    return ch ? ch->ToASCharacter() : nullptr;
}

// A mouse arrives over the receiver: the nesting index is how many mice
// were over it before.
void SendRising(GMvASCharacter* receiver, UInt32 code, unsigned mouse)
{
    if (!receiver)
        return;
    GMvEventId id(code);
    id.MouseIndex = SByte(mouse);
    id.NestingIndex = receiver->GetRollOverCount();
    receiver->SetRollOverCount(UByte(receiver->GetRollOverCount() + 1));
    receiver->OnButtonEvent(id);
}

// A mouse leaves: the nesting index is how many stay (255 when the count
// was already 0).
void SendFalling(GMvASCharacter* receiver, UInt32 code, unsigned mouse)
{
    if (!receiver)
        return;
    GMvEventId id(code);
    id.MouseIndex = SByte(mouse);
    const UByte count = receiver->GetRollOverCount();
    id.NestingIndex = count ? UByte(count - 1) : UByte(255);
    receiver->SetRollOverCount(count ? UByte(count - 1) : UByte(0));
    receiver->OnButtonEvent(id);
}

void SendPlain(GMvASCharacter* receiver, UInt32 code, unsigned mouse)
{
    if (!receiver)
        return;
    GMvEventId id(code);
    id.MouseIndex = SByte(mouse);
    receiver->OnButtonEvent(id);
}

bool TracksAsMenu(GMvASCharacter* ch)
{
    return ch && ch->HasASFlag(GMvASCharacter::Flag_TrackAsMenu);
}

}  // namespace

void GMvMovieRoot::GenerateMouseButtonEvents(unsigned mouse)
{
    if (mouse >= MaxMice)
        return;
    GMvMouseState& ms = MouseStates[mouse];
    GPtr<GMvCharacter> activeHold = ms.ActiveEntity.GetPtr();
    GPtr<GMvCharacter> topHold = ms.TopmostEntity.GetPtr();
    GPtr<GMvASCharacter> active(AsButtonReceiver(activeHold));
    GPtr<GMvASCharacter> top(AsButtonReceiver(topHold));
    bool inside = ms.HasFlag(GMvMouseState::Flag_Inside);

    if (ms.WasLeftDown()) {
        if (!inside && top == active) {
            SendRising(active, GMvEventId::Event_DragOver, mouse);
            inside = true;
        } else if (inside && top != active) {
            SendFalling(active, GMvEventId::Event_DragOut, mouse);
            inside = false;
        }
        // Menus: pressing on one item and dragging onto another selects it.
        if ((!active || TracksAsMenu(active)) && top && top != active && TracksAsMenu(top)) {
            active = top;
            SendRising(active, GMvEventId::Event_DragOver, mouse);
            inside = true;
        }
        if (!ms.IsLeftDown() && active) {
            if (inside) {
                SendPlain(active, GMvEventId::Event_Release, mouse);
            } else {
                if (!TracksAsMenu(active))
                    SendPlain(active, GMvEventId::Event_ReleaseOutside, mouse);
                active = nullptr;
            }
        }
    } else {
        if (top != active) {
            SendFalling(active, GMvEventId::Event_RollOut, mouse);
            active = top;
            SendRising(active, GMvEventId::Event_RollOver, mouse);
            inside = true;
        }
        if (ms.IsLeftDown() && active) {
            SendPlain(active, GMvEventId::Event_Press, mouse);
            inside = true;
        }
    }
    ms.SetFlag(GMvMouseState::Flag_Inside, inside);
    ms.ActiveEntity = active.GetPtr();
}
