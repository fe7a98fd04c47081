// The movie root's input ring: the host's events waiting for the next
// Advance, as compact mouse and key entries. Mouse moves are coalesced per
// mouse and become entries only when nothing else is waiting, so a burst of
// moves never pushes button or key entries out of the ring.
#pragma once

#include "Gmv/Kernel/GTypes.h"

struct GMvInputEntry
{
    enum Kind : UByte { Kind_Mouse = 0, Kind_Key = 1 };
    enum MouseFlags : UByte { Mouse_Wheel = 0x20, Mouse_Move = 0x40, Mouse_ButtonUp = 0x80 };

    UByte EntryKind = Kind_Mouse;
    // Mouse entries: position in twips, buttons (one bit each), wheel steps,
    // the flags above (0 for a press) and which mouse.
    float X = 0, Y = 0;
    UInt16 Buttons = 0;
    SByte WheelDelta = 0;
    UByte Flags = 0;
    UByte MouseIndex = 0;
    // Key entries: a key code of 0 marks a typed character.
    UInt32 WcharCode = 0;
    UInt16 KeyCode = 0;
    UByte AsciiCode = 0;
    UByte Modifiers = 0;
    UByte KeyDown = 0;

    bool IsMouse() const { return EntryKind == Kind_Mouse; }
    bool IsKey() const { return EntryKind == Kind_Key; }
    bool IsMove() const { return (Flags & Mouse_Move) != 0; }
    bool IsWheel() const { return (Flags & Mouse_Wheel) != 0; }
    bool IsButtonUp() const { return (Flags & Mouse_ButtonUp) != 0; }
    // A press or release (no move, no wheel).
    bool IsButton() const { return (Flags & (Mouse_Move | Mouse_Wheel)) == 0; }
};

class GMvInputEventQueue
{
public:
    enum { Capacity = 100, MaxMice = 4 };

    void AddMouseMove(unsigned mouse, float x, float y);
    // flags: 0 press, Mouse_ButtonUp release. A real position cancels the
    // mouse's pending move.
    void AddMouseButton(unsigned mouse, float x, float y, UInt16 buttons, UByte flags);
    void AddMouseWheel(unsigned mouse, float x, float y, int delta);
    void AddKey(UInt16 keyCode, UByte ascii, UInt32 wchar, bool down, UByte modifiers);
    void AddChar(UInt32 wchar);

    // The oldest entry (valid until the next call), or null. An empty ring
    // first turns the pending moves into entries, mouse 0 first.
    const GMvInputEntry* GetEntry();
    unsigned GetCount() const { return Count; }
    bool IsEmpty() const { return Count == 0 && PendingMoveMask == 0; }
    void Clear();

private:
    GMvInputEntry& Append();
    void CancelPendingMove(unsigned mouse, float x);

    GMvInputEntry Entries[Capacity];
    GMvInputEntry Taken;
    unsigned Head = 0;
    unsigned Count = 0;
    float PendingX[MaxMice] = {};
    float PendingY[MaxMice] = {};
    UInt32 PendingMoveMask = 0;
};
