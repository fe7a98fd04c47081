// GMvTextKeyMap (state 24): the editing keys of text fields. Entries bind a
// key code, the modifiers that must be down and key down or up to an
// editing action; they are kept sorted by key code, and among the entries
// of one key the one added last is tried first.
#pragma once

#include "Gmv/Kernel/GArray.h"
#include "Gmv/Kernel/GMvState.h"

class GMvTextKeyMap : public GMvState
{
public:
    enum KeyAction
    {
        KA_None = 0,
        KA_ShiftPressed = 2,
        KA_ShiftReleased = 3,
        KA_MoveLeft = 4,
        KA_MoveRight = 5,
        KA_MoveUp = 6,
        KA_MoveDown = 7,
        KA_PageUp = 8,
        KA_PageDown = 9,
        KA_LineHome = 10,
        KA_LineEnd = 11,
        KA_PageHome = 12,
        KA_PageEnd = 13,
        KA_DocHome = 14,
        KA_DocEnd = 15,
        KA_Backspace = 16,
        KA_Delete = 17,
        KA_Return = 18,
        KA_Copy = 19,
        KA_Paste = 20,
        KA_Cut = 21,
        KA_SelectAll = 22,
    };
    enum SpecKeys { SpecKey_Shift = 0x1, SpecKey_Ctrl = 0x2 };
    enum EventType { Event_KeyDown = 0, Event_KeyUp = 1 };

    struct KeyMapEntry
    {
        SInt32 Action = KA_None;
        SInt32 KeyCode = 0;
        SInt32 SpecKeysMask = 0;
        SInt32 EventType = Event_KeyDown;
    };

    GMvTextKeyMap() : GMvState(State_TextKeyMap) {}

    void AddKeyEntry(const KeyMapEntry& entry);
    const KeyMapEntry* FindFirstEntry(int keyCode) const;
    const KeyMapEntry* FindNextEntry(const KeyMapEntry* entry) const;
    // The first entry of the key for the event whose modifiers are all down
    // in the state byte (further modifiers do not matter).
    const KeyMapEntry* Find(int keyCode, unsigned specKeysState, int eventType) const;
    // The default bindings; answers this map.
    GMvTextKeyMap* InitWindowsKeyMap();
    UPInt GetCount() const { return Entries.GetSize(); }

private:
    UPInt LowerBound(int keyCode) const;
    garray<KeyMapEntry> Entries;
};
