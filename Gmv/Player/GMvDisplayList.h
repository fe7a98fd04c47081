// The children of one sprite in depth order, smallest first. Each entry
// holds its character and two flags: placed during this frame (not advanced
// until the next) and flagged for removal (a timeline that starts again
// flags what it controls; what the frame does not place again goes).
//
// Entries may share a depth: an add without replacement goes in front of
// the entry already there, and every lookup by depth finds the first.
//
// Lookups by name go through an index of the scriptable children by name
// and depth (GMvChildNameIndex), kept up to date by every change of the
// entries, every depth change and the children's renames; they answer what
// a walk in depth order would.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Player/GMvCharacter.h"
#include "Gmv/Player/GMvChildNameIndex.h"
#include "Gmv/Script/GASObjectInterface.h"

#include <vector>

struct GMvCharPosInfo;
class GMvDisplayContext;

class GMvDisplayList
{
public:
    enum EntryFlags : UInt32
    {
        Entry_PlacedThisFrame = 0x1,
        Entry_MarkedForRemoval = 0x2,
    };
    struct Entry
    {
        UInt32 Flags = 0;
        GPtr<GMvCharacter> Character;
    };

    unsigned GetCount() const { return static_cast<unsigned>(Entries.size()); }
    GMvCharacter* GetCharacter(unsigned i) const { return Entries[i].Character.GetPtr(); }
    const Entry& GetEntry(unsigned i) const { return Entries[i]; }

    // Index of the first entry whose depth is not below depth; the count
    // when there is none.
    unsigned FindDisplayIndex(int depth) const;
    // That index when its entry has exactly this depth, else -1.
    int GetDisplayIndex(int depth) const;
    GMvCharacter* GetCharacterAtDepth(int depth) const;
    // Depth of the last entry, -1 when empty.
    int GetLargestDepthInUse() const;
    // The first child in depth order with that instance name; letter case
    // counts only when asked (SWF 7 and above), else the names' lower-case
    // forms are compared (GString::ToLower). Null for the empty name.
    // Children before the answer that had no name yet get theirs, as GetName
    // gives it; the cost does not grow with the number of children.
    GMvCharacter* GetCharacterByName(const char* name, bool caseSensitive) const;
    GMvCharacter* GetCharacterByName(const GASStringContext* sc, const GASString& name) const;
    // A child was renamed or got its handle: file it under its name again.
    void OnChildRenamed(GMvASCharacter* child) { Names.Refile(child); }

    // Places the character at the record's depth with its transforms (an
    // entry at that depth is removed first when replace is set, else stays
    // behind the new one) and sends it its load event.
    void AddDisplayObject(const GMvCharPosInfo& pos, GMvCharacter* ch, bool replace);
    // Applies the record to the character at its depth unless a script took
    // it over; the entry is no longer flagged for removal either way.
    void MoveDisplayObject(const GMvCharPosInfo& pos);
    // Puts the character in place of the one at the record's depth, keeping
    // what the record does not give; an add when the depth is empty.
    void ReplaceDisplayObject(const GMvCharPosInfo& pos, GMvCharacter* ch);
    // Removes the entry at depth whose character has the id (0x40000: any).
    void RemoveDisplayObject(int depth, int id);
    // Exchanges two depths, or moves the entry to a free depth.
    bool SwapDepths(int depth1, int depth2);
    // Every child gets its unload event and loses its parent; then empty.
    void Clear();

    void MarkAllEntriesForRemoval();
    void RemoveMarkedObjects();
    void RemoveEntryAtIndex(unsigned index);  // with the unload event
    void EraseEntryAtIndex(unsigned index);   // without it
    void InsertEntryAtIndex(unsigned index, const Entry& entry);

    // Children last to first; those placed in this frame or flagged for
    // removal wait for the next frame.
    void AdvanceFrame(bool nextFrame, float framePos);
    // Draws the children in depth order; a child with a clip depth masks
    // the following ones up to that depth (GMvDisplayListDisplay.cpp).
    void Display(GMvDisplayContext& context);
    void PropagateMouseEvent(const GMvEventId& id);
    void PropagateKeyEvent(const GMvEventId& id, int* keyState);
    // Named scriptable children, as character values.
    void VisitMembers(const GASStringContext* sc, GASObjectInterface::MemberVisitor* visitor) const;

private:
    // Index of the entry holding the character (the count when none does).
    unsigned IndexOf(const GMvCharacter* ch) const;
    // Names, in display order, the children without a name that come before
    // the answer (all of them when it is null); the first whose new name
    // matches, else null. Those after the answer cost nothing.
    GMvASCharacter* NameUnnamedBefore(const GMvASCharacter* answer, const char* name, bool caseSensitive) const;
    void Indexed(GMvCharacter* ch);
    void Unindexed(GMvCharacter* ch);
    // Its depth changed: file it at the new one.
    void Refiled(GMvCharacter* ch);

    std::vector<Entry> Entries;
    // Kept up to date by the changes; a lookup that names a child files it
    // again at once.
    mutable GMvChildNameIndex Names;
};
