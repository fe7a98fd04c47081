/*
 * Keeps text-field key bindings in one array sorted by key code, so that every entry of a key sits
 * in one contiguous run. A binary search finds the start of that run. Find walks the run through
 * FindNextEntry until an entry matches the event type and the modifiers. InitWindowsKeyMap fills
 * the map from a fixed table.
 */
#include "Gmv/Text/GMvTextKeyMap.h"

UPInt GMvTextKeyMap::LowerBound(int keyCode) const
{
    // The search ends on the first entry whose key code is not below keyCode. That is
    // Entries.GetSize() when every key code is smaller.
    UPInt lo = 0, hi = Entries.GetSize();
    while (lo < hi) {
        const UPInt mid = (lo + hi) / 2;
        if (Entries[mid].KeyCode < keyCode)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// A new entry goes in front of the older entries of its key, so lookups reach it first.
void GMvTextKeyMap::AddKeyEntry(const KeyMapEntry& entry) { Entries.InsertAt(LowerBound(entry.KeyCode), entry); }

const GMvTextKeyMap::KeyMapEntry* GMvTextKeyMap::FindFirstEntry(int keyCode) const
{
    const UPInt i = LowerBound(keyCode);
    return (i < Entries.GetSize() && Entries[i].KeyCode == keyCode) ? &Entries[i] : nullptr;
}

const GMvTextKeyMap::KeyMapEntry* GMvTextKeyMap::FindNextEntry(const KeyMapEntry* entry) const
{
    // The entry must point into Entries. A null pointer, an empty map or a pointer before the
    // array answers null.
    if (!entry || Entries.GetSize() == 0 || entry < &Entries[0])
        return nullptr;
    const UPInt next = (UPInt)(entry - &Entries[0]) + 1;
    return (next < Entries.GetSize() && Entries[next].KeyCode == entry->KeyCode) ? &Entries[next] : nullptr;
}

const GMvTextKeyMap::KeyMapEntry* GMvTextKeyMap::Find(int keyCode, unsigned specKeysState, int eventType) const
{
    // Key 33 holds PageUp (no mask), then PageHome (Ctrl), which was added later and so comes
    // first. With Ctrl down (state 0x2), 0x2 & 0x2 == 0x2 picks PageHome. Without Ctrl, PageHome
    // fails the check and PageUp (mask 0) matches.
    for (const KeyMapEntry* e = FindFirstEntry(keyCode); e; e = FindNextEntry(e))
        if (e->EventType == eventType && ((unsigned)e->SpecKeysMask & specKeysState) == (unsigned)e->SpecKeysMask)
            return e;
    return nullptr;
}

GMvTextKeyMap* GMvTextKeyMap::InitWindowsKeyMap()
{
    struct Binding { SInt32 Action, Key, Mask, Event; };
    static const Binding bindings[] = {
        {KA_ShiftPressed, 16, 0, Event_KeyDown},  {KA_ShiftReleased, 16, 0, Event_KeyUp},
        {KA_MoveUp, 38, 0, Event_KeyDown},        {KA_MoveDown, 40, 0, Event_KeyDown},
        {KA_MoveLeft, 37, 0, Event_KeyDown},      {KA_MoveRight, 39, 0, Event_KeyDown},
        {KA_PageUp, 33, 0, Event_KeyDown},        {KA_PageDown, 34, 0, Event_KeyDown},
        {KA_LineHome, 36, 0, Event_KeyDown},      {KA_LineEnd, 35, 0, Event_KeyDown},
        {KA_PageHome, 33, SpecKey_Ctrl, Event_KeyDown}, {KA_PageEnd, 34, SpecKey_Ctrl, Event_KeyDown},
        {KA_DocHome, 36, SpecKey_Ctrl, Event_KeyDown},  {KA_DocEnd, 35, SpecKey_Ctrl, Event_KeyDown},
        {KA_Backspace, 8, 0, Event_KeyDown},      {KA_Delete, 46, 0, Event_KeyDown},
        {KA_Return, 13, 0, Event_KeyDown},
        {KA_Copy, 67, SpecKey_Ctrl, Event_KeyDown},  {KA_Copy, 45, SpecKey_Ctrl, Event_KeyDown},
        {KA_Paste, 86, SpecKey_Ctrl, Event_KeyDown}, {KA_Paste, 45, SpecKey_Shift, Event_KeyDown},
        {KA_Cut, 88, SpecKey_Ctrl, Event_KeyDown},   {KA_Cut, 46, SpecKey_Shift, Event_KeyDown},
        {KA_SelectAll, 65, SpecKey_Ctrl, Event_KeyDown},
    };
    // Entries that share a key end up in the reverse of this table's order, since each insert goes
    // ahead of the earlier ones.
    for (const Binding& b : bindings) {
        KeyMapEntry e;
        e.Action = b.Action;
        e.KeyCode = b.Key;
        e.SpecKeysMask = b.Mask;
        e.EventType = b.Event;
        AddKeyEntry(e);
    }
    return this;
}
