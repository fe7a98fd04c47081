// The children of a sprite, in ascending depth order. Entries the timeline
// still controls can be flagged for removal when a timeline wraps; those
// that frame 0 does not place again are removed after the advance.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Player/GMvCharacter.h"

#include <vector>

struct GMvCharPosInfo;
class GMvDisplayContext;

class GMvDisplayList
{
public:
    enum EntryFlags : UByte { Entry_MarkedForRemoval = 0x01 };
    struct Entry
    {
        UByte Flags = 0;
        GPtr<GMvCharacter> Character;
    };

    unsigned GetCount() const { return static_cast<unsigned>(Entries.size()); }
    GMvCharacter* GetCharacter(unsigned i) const { return Entries[i].Character.GetPtr(); }
    const Entry& GetEntry(unsigned i) const { return Entries[i]; }
    // Index of the entry at the depth, or -1.
    int FindIndexByDepth(int depth) const;
    GMvCharacter* GetCharacterAtDepth(int depth) const;
    GMvCharacter* GetCharacterByName(const GString& name) const;

    // Puts the character at its depth; an entry already there is replaced
    // (it gets its unload event).
    void AddCharacter(GMvCharacter* ch);
    // Applies the placement's matrix, colour transform and ratio to the
    // character at the depth, if the timeline still controls it.
    bool MoveCharacter(const GMvCharPosInfo& pos);
    // Removes the entry at the depth whose id matches (CharId_Invalid matches any).
    bool RemoveCharacter(int depth, int id);
    void Unmark(int index) { Entries[index].Flags &= ~Entry_MarkedForRemoval; }
    bool IsMarked(int index) const { return (Entries[index].Flags & Entry_MarkedForRemoval) != 0; }

    void MarkAllEntriesForRemoval();
    void RemoveMarkedObjects();
    void AdvanceFrame(bool nextFrame, float framePos);
    // Draws the children in depth order; a child with a clip depth masks
    // the following ones up to that depth (GMvDisplayListDisplay.cpp).
    void Display(GMvDisplayContext& context);
    // Every child gets its unload event; the list is empty afterwards.
    void Clear();

private:
    void UnloadEntry(const Entry& e);
    std::vector<Entry> Entries;
};
