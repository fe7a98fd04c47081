#include "Gmv/Player/GMvDisplayList.h"

#include "Gmv/Player/GMvExecuteTags.h"

#include <algorithm>

int GMvDisplayList::FindIndexByDepth(int depth) const
{
    auto it = std::lower_bound(Entries.begin(), Entries.end(), depth,
                               [](const Entry& e, int d) { return e.Character->GetDepth() < d; });
    if (it == Entries.end() || it->Character->GetDepth() != depth)
        return -1;
    return static_cast<int>(it - Entries.begin());
}

GMvCharacter* GMvDisplayList::GetCharacterAtDepth(int depth) const
{
    int i = FindIndexByDepth(depth);
    return i < 0 ? nullptr : Entries[i].Character.GetPtr();
}

GMvCharacter* GMvDisplayList::GetCharacterByName(const GString& name) const
{
    if (name.IsEmpty())
        return nullptr;
    for (const Entry& e : Entries)
        if (e.Character->GetName() == name)
            return e.Character.GetPtr();
    return nullptr;
}

void GMvDisplayList::UnloadEntry(const Entry& e)
{
    // Hold the character: its unload may run work that drops other references.
    GPtr<GMvCharacter> keep = e.Character;
    keep->OnEventUnload();
    keep->SetParent(nullptr);
}

void GMvDisplayList::AddCharacter(GMvCharacter* ch)
{
    int depth = ch->GetDepth();
    auto it = std::lower_bound(Entries.begin(), Entries.end(), depth,
                               [](const Entry& e, int d) { return e.Character->GetDepth() < d; });
    if (it != Entries.end() && it->Character->GetDepth() == depth) {
        Entry old = *it;
        it->Character = ch;
        it->Flags = 0;
        UnloadEntry(old);
        return;
    }
    Entry e;
    e.Character = ch;
    Entries.insert(it, e);
}

bool GMvDisplayList::MoveCharacter(const GMvCharPosInfo& pos)
{
    int i = FindIndexByDepth(pos.Depth);
    if (i < 0)
        return false;
    GMvCharacter* ch = Entries[i].Character.GetPtr();
    // A move by the timeline keeps the entry: it is placed again.
    Unmark(i);
    if (!ch->GetAcceptAnimMoves())
        return true;
    if (pos.HasMatrix)
        ch->SetMatrix(pos.Matrix);
    if (pos.HasCxform)
        ch->SetCxform(pos.ColorTransform);
    if (pos.HasRatio)
        ch->SetRatio(pos.Ratio);
    if (pos.BlendMode)
        ch->SetBlendMode(pos.BlendMode);
    return true;
}

bool GMvDisplayList::RemoveCharacter(int depth, int id)
{
    int i = FindIndexByDepth(depth);
    if (i < 0)
        return false;
    if (id != GMvCharacterDef::CharId_Invalid && Entries[i].Character->GetId() != id)
        return false;
    Entry old = Entries[i];
    Entries.erase(Entries.begin() + i);
    UnloadEntry(old);
    return true;
}

void GMvDisplayList::MarkAllEntriesForRemoval()
{
    for (Entry& e : Entries)
        if (e.Character->GetAcceptAnimMoves())
            e.Flags |= Entry_MarkedForRemoval;
}

void GMvDisplayList::RemoveMarkedObjects()
{
    std::vector<Entry> removed;
    for (size_t i = 0; i < Entries.size();) {
        if (Entries[i].Flags & Entry_MarkedForRemoval) {
            removed.push_back(Entries[i]);
            Entries.erase(Entries.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    for (const Entry& e : removed)
        UnloadEntry(e);
}

void GMvDisplayList::AdvanceFrame(bool nextFrame, float framePos)
{
    // A child's frame may change this list; advance a snapshot of it.
    std::vector<GPtr<GMvCharacter>> children;
    children.reserve(Entries.size());
    for (const Entry& e : Entries)
        children.push_back(e.Character);
    for (const GPtr<GMvCharacter>& ch : children)
        if (ch->GetParent())
            ch->AdvanceFrame(nextFrame, framePos);
}

void GMvDisplayList::Clear()
{
    std::vector<Entry> old;
    old.swap(Entries);
    for (const Entry& e : old)
        UnloadEntry(e);
}
