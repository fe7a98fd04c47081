/*
 * Implements the input ring: entries sit in a fixed array addressed from Head modulo Capacity, and
 * Append makes room by dropping the oldest. GetEntry copies the head entry into Taken so that its
 * slot can be reused. Mouse moves wait per mouse in the pending arrays and a bit mask, and only
 * GetEntry turns them into entries.
 */
#include "Gmv/Player/GMvInputEventQueue.h"

#include "Gmv/Player/GMvInputEvent.h"

GMvInputEntry& GMvInputEventQueue::Append()
{
    // For example, with Head 5 and Count 100, Head becomes 6 and Count 99. The new entry then goes
    // to (6+99)%100 = 5, the slot just given up.
    if (Count == Capacity) {
        // A full ring loses its oldest entry.
        Head = (Head + 1) % Capacity;
        --Count;
    }
    GMvInputEntry& e = Entries[(Head + Count) % Capacity];
    ++Count;
    // The reused slot is reset so that fields of its old entry do not carry into the new one.
    e = GMvInputEntry();
    return e;
}

void GMvInputEventQueue::CancelPendingMove(unsigned mouse, float x)
{
    // A button or wheel entry with a real position makes the pending move stale; GMv_NoPosition
    // leaves the move to be delivered.
    if (mouse < MaxMice && x != GMv_NoPosition)
        PendingMoveMask &= ~(1u << mouse);
}

void GMvInputEventQueue::AddMouseMove(unsigned mouse, float x, float y)
{
    // Mice at MaxMice or above are ignored, since the mask and the arrays hold four.
    if (mouse >= MaxMice)
        return;
    PendingX[mouse] = x;
    PendingY[mouse] = y;
    PendingMoveMask |= 1u << mouse;
}

void GMvInputEventQueue::AddMouseButton(unsigned mouse, float x, float y, UInt16 buttons, UByte flags)
{
    CancelPendingMove(mouse, x);
    GMvInputEntry& e = Append();
    e.EntryKind = GMvInputEntry::Kind_Mouse;
    e.X = x;
    e.Y = y;
    e.Buttons = buttons;
    e.Flags = flags;
    e.MouseIndex = UByte(mouse);
}

void GMvInputEventQueue::AddMouseWheel(unsigned mouse, float x, float y, int delta)
{
    CancelPendingMove(mouse, x);
    GMvInputEntry& e = Append();
    e.EntryKind = GMvInputEntry::Kind_Mouse;
    e.X = x;
    e.Y = y;
    // The delta is clamped to the SByte range, so 300 becomes 127 and -200 becomes -128.
    e.WheelDelta = SByte(delta < -128 ? -128 : delta > 127 ? 127 : delta);
    e.Flags = GMvInputEntry::Mouse_Wheel;
    e.MouseIndex = UByte(mouse);
}

void GMvInputEventQueue::AddKey(UInt16 keyCode, UByte ascii, UInt32 wchar, bool down, UByte modifiers)
{
    GMvInputEntry& e = Append();
    e.EntryKind = GMvInputEntry::Kind_Key;
    e.KeyCode = keyCode;
    e.AsciiCode = ascii;
    e.WcharCode = wchar;
    e.KeyDown = down ? 1 : 0;
    e.Modifiers = modifiers;
}

void GMvInputEventQueue::AddChar(UInt32 wchar)
{
    // Key code 0 marks the entry as a typed character, given as a key-down.
    AddKey(0, 0, wchar, true, 0x80);
}

const GMvInputEntry* GMvInputEventQueue::GetEntry()
{
    // Pending moves become entries only on an empty ring, one per marked mouse in index order, so
    // they come after every entry queued before them.
    if (Count == 0 && PendingMoveMask) {
        for (unsigned m = 0; m < MaxMice; ++m) {
            if (!(PendingMoveMask & (1u << m)))
                continue;
            GMvInputEntry& e = Append();
            e.EntryKind = GMvInputEntry::Kind_Mouse;
            e.X = PendingX[m];
            e.Y = PendingY[m];
            e.Flags = GMvInputEntry::Mouse_Move;
            e.MouseIndex = UByte(m);
        }
        PendingMoveMask = 0;
    }
    if (Count == 0)
        return nullptr;
    // The entry is copied out because a later Append may overwrite its slot.
    Taken = Entries[Head];
    Head = (Head + 1) % Capacity;
    --Count;
    return &Taken;
}

void GMvInputEventQueue::Clear()
{
    // Entries need no reset here, because Append resets each slot as it reuses it.
    Head = Count = 0;
    PendingMoveMask = 0;
}
