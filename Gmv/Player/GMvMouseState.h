// What the movie root knows of one mouse: where it is (twips), which
// buttons are down now and at the previous entry, the characters under it
// now and before, the character the button state machine tracks (the one
// that got its last button event) and the cursor shape last announced.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GTypes.h"

class GMvCharacter;

struct GMvMouseState
{
    enum Flags : UByte
    {
        Flag_Inside = 0x04,       // over the active entity (button state machine)
        Flag_Moved = 0x08,        // moved since the previous entry
        Flag_HasPosition = 0x10,  // a position was ever reported
    };

    GWeakPtr<GMvCharacter> TopmostEntity;
    GWeakPtr<GMvCharacter> PrevTopmostEntity;
    GWeakPtr<GMvCharacter> ActiveEntity;
    UInt32 Buttons = 0;
    UInt32 PrevButtons = 0;
    float X = 0, Y = 0;
    UInt32 CursorType = 0;
    UByte StateFlags = 0;

    bool HasFlag(UByte f) const { return (StateFlags & f) != 0; }
    void SetFlag(UByte f, bool on) { StateFlags = on ? UByte(StateFlags | f) : UByte(StateFlags & ~f); }
    bool IsLeftDown() const { return (Buttons & 1) != 0; }
    bool WasLeftDown() const { return (PrevButtons & 1) != 0; }
};
