/*
 * Keeps a parent's children as entries sorted by depth, with a GMvChildNameIndex that every
 * insertion, removal and depth change updates through Indexed, Unindexed and Refiled. Depth
 * lookups binary-search the entries. Name lookups take the index's candidates, break same-depth
 * ties by list position, and then name any handle-less children that a front-to-back walk would
 * have met first. Placement, move, replace and remove follow timeline records. A removed entry
 * leaves the list before its unload runs. The frame and event loops hold each child in a GPtr and
 * watch for list changes made by the child calls they make.
 */
#include "Gmv/Player/GMvDisplayList.h"

#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvCharPosInfo.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASValue.h"

#include <algorithm>
#include <climits>
#include <cstring>

unsigned GMvDisplayList::FindDisplayIndex(int depth) const
{
    // Entries ascend by depth, so lower_bound gives the first entry at or after depth. With depths
    // 1, 3, 5, a query for 4 gives index 2, which is also the insertion point.
    auto it = std::lower_bound(Entries.begin(), Entries.end(), depth,
                               [](const Entry& e, int d) { return e.Character->GetDepth() < d; });
    return static_cast<unsigned>(it - Entries.begin());
}

int GMvDisplayList::GetDisplayIndex(int depth) const
{
    unsigned i = FindDisplayIndex(depth);
    // -1 unless some entry has exactly that depth.
    if (i >= Entries.size() || Entries[i].Character->GetDepth() != depth)
        return -1;
    return static_cast<int>(i);
}

GMvCharacter* GMvDisplayList::GetCharacterAtDepth(int depth) const
{
    int i = GetDisplayIndex(depth);
    return i < 0 ? nullptr : Entries[unsigned(i)].Character.GetPtr();
}

int GMvDisplayList::GetLargestDepthInUse() const
{
    // The last entry holds the largest depth. -1 means an empty list.
    return Entries.empty() ? -1 : Entries.back().Character->GetDepth();
}

namespace {
bool SameChildName(const GString& childName, const char* name, bool caseSensitive)
{
    const char* text = childName.ToCStr();
    // An empty child name never matches, even an empty query.
    return !childName.IsEmpty() && (caseSensitive ? std::strcmp(text, name) == 0
                                                  : GMvChildNameIndex::SameFolded(text, name));
}
}  // namespace

unsigned GMvDisplayList::IndexOf(const GMvCharacter* ch) const
{
    const int depth = ch->GetDepth();
    // Checks the run at the child's depth first, then the whole list. A child in neither gives the
    // list size, which sorts after every real position.
    for (unsigned i = FindDisplayIndex(depth); i < Entries.size() && Entries[i].Character->GetDepth() == depth; ++i)
        if (Entries[i].Character.GetPtr() == ch)
            return i;
    // Not where its depth puts it: the order of the entries is what counts.
    for (unsigned i = 0; i < Entries.size(); ++i)
        if (Entries[i].Character.GetPtr() == ch)
            return i;
    return unsigned(Entries.size());
}

GMvCharacter* GMvDisplayList::GetCharacterByName(const char* name, bool caseSensitive) const
{
    // A null or empty name finds nothing, which keeps the empty-named children filed nowhere out
    // of reach.
    if (!name || !*name)
        return nullptr;
    GMvASCharacter* found = nullptr;
    if (const std::vector<GMvChildNameIndex::Filed>* candidates =
            caseSensitive ? Names.ExactCandidates(name) : Names.Candidates(name)) {
        // By depth: the first, unless one more of its depth comes before it
        // in the list. Every candidate has the name (its exact text from 7,
        // its lower-case form below).
        const size_t count = candidates->size();
        for (size_t i = 0; i < count && !found; ++i) {
            const GMvChildNameIndex::Filed& c = (*candidates)[i];
            // Filed children have their handle: their name is given already.
            if (!SameChildName(c.Child->GetNameNoCreate(), name, caseSensitive))
                continue;
            found = c.Child;
            // The list position is computed only when a second match appears at the same depth, so
            // a single match costs no IndexOf. For example, matches A and B at depth 5, with B at
            // index 2 and A at index 4, give B.
            unsigned foundAt = UINT_MAX;
            // The inner loop stops at the first deeper candidate. The outer loop then ends because
            // found is set.
            for (size_t j = i + 1; j < count && (*candidates)[j].Depth == c.Depth; ++j) {
                GMvASCharacter* tie = (*candidates)[j].Child;
                if (!SameChildName(tie->GetNameNoCreate(), name, caseSensitive))
                    continue;
                if (foundAt == UINT_MAX)
                    foundAt = IndexOf(found);
                const unsigned at = IndexOf(tie);
                if (at < foundAt) {
                    found = tie;
                    foundAt = at;
                }
            }
        }
    }
    // With no unnamed children the indexed answer stands. Otherwise an earlier unnamed child that
    // turns out to carry the name takes its place.
    if (Names.Unnamed().empty())
        return found;
    GMvASCharacter* named = NameUnnamedBefore(found, name, caseSensitive);
    return named ? named : found;
}

GMvASCharacter* GMvDisplayList::NameUnnamedBefore(const GMvASCharacter* answer, const char* name,
                                                  bool caseSensitive) const
{
    const GMvChildNameIndex::UnnamedSet& unnamed = Names.Unnamed();
    // With no indexed answer, every unnamed child up to INT_MAX is tried.
    const int lastDepth = answer ? answer->GetDepth() : INT_MAX;
    std::vector<std::pair<unsigned, GMvASCharacter*>> run;  // place in the list, child
    // Depth by depth up to the answer's; the unnamed children of one depth
    // in list order, and at the answer's depth only those before it.
    for (auto it = unnamed.begin(); it != unnamed.end() && it->Depth <= lastDepth;) {
        const int depth = it->Depth;
        const bool answersDepth = answer && depth == lastDepth;
        run.clear();
        for (; it != unnamed.end() && it->Depth == depth; ++it)
            run.emplace_back(0u, it->Child);
        // A lone child at a depth other than the answer's needs no list positions. Several
        // children, or any at the answer's depth, are sorted by IndexOf.
        if (run.size() > 1 || answersDepth) {
            for (auto& r : run)
                r.first = IndexOf(r.second);
            std::sort(run.begin(), run.end(),
                      [](const std::pair<unsigned, GMvASCharacter*>& a,
                         const std::pair<unsigned, GMvASCharacter*>& b) { return a.first < b.first; });
        }
        // Unnamed children after the answer's position at its depth are not named, and the nullptr
        // return leaves the caller with the indexed answer.
        const unsigned answerAt = answersDepth ? IndexOf(answer) : 0;
        for (const auto& r : run) {
            if (answersDepth && r.first > answerAt)
                return nullptr;
            // GetName gives the child its name now, as the walk did; it
            // leaves the unnamed set, whose other members stay where they are.
            GPtr<GMvCharacter> keep(r.second);
            const GString& given = r.second->GetName();
            // The new name moves the child from the unnamed set into the name buckets before it is
            // compared.
            Names.Refile(r.second);
            if (SameChildName(given, name, caseSensitive))
                return r.second;
        }
        // depth + 1 would overflow at INT_MAX, so the walk ends there.
        if (depth == INT_MAX)
            break;
        // The next depth is found by lookup in the set as naming left it, not through the saved
        // iterator.
        it = unnamed.lower_bound(depth + 1);
    }
    return nullptr;
}

void GMvDisplayList::Indexed(GMvCharacter* ch)
{
    // Only characters that convert through ToASCharacter enter the name index. Others are kept by
    // depth alone.
    if (GMvASCharacter* as = ch ? ch->ToASCharacter() : nullptr)
        Names.Add(as);
}

void GMvDisplayList::Unindexed(GMvCharacter* ch)
{
    if (GMvASCharacter* as = ch ? ch->ToASCharacter() : nullptr)
        Names.Remove(as);
}

void GMvDisplayList::Refiled(GMvCharacter* ch)
{
    if (GMvASCharacter* as = ch ? ch->ToASCharacter() : nullptr)
        Names.Refile(as);
}

GMvCharacter* GMvDisplayList::GetCharacterByName(const GASStringContext* sc, const GASString& name) const
{
    // The string context decides whether letter case counts.
    return GetCharacterByName(name.ToCStr(), sc->IsCaseSensitive());
}

void GMvDisplayList::AddDisplayObject(const GMvCharPosInfo& pos, GMvCharacter* ch, bool replace)
{
    // keep holds ch alive through the removal of the old entry at this depth and that entry's
    // unload.
    GPtr<GMvCharacter> keep(ch);
    unsigned index = FindDisplayIndex(pos.Depth);
    if (replace && index < Entries.size() && Entries[index].Character->GetDepth() == pos.Depth)
        RemoveEntryAtIndex(index);
    ch->SetDepth(pos.Depth);
    ch->SetCxform(pos.ColorTransform);
    ch->SetMatrix(pos.Matrix);
    ch->SetRatio(pos.Ratio);
    ch->SetClipDepth(pos.ClipDepth);
    ch->SetBlendMode(pos.BlendMode);
    if (pos.Filters)
        ch->SetFilters(pos.Filters);
    // The removal's unload may have changed the list: look the place up again.
    index = FindDisplayIndex(pos.Depth);
    Entry e;
    // The flag makes the next AdvanceFrame skip this child once, so it is not advanced in the
    // frame that placed it.
    e.Flags = Entry_PlacedThisFrame;
    e.Character = ch;
    Entries.insert(Entries.begin() + static_cast<long>(index), e);
    // The child is indexed before OnEventLoad, so a load handler can already find it by name.
    Indexed(ch);
    ch->OnEventLoad();
}

void GMvDisplayList::MoveDisplayObject(const GMvCharPosInfo& pos)
{
    int i = GetDisplayIndex(pos.Depth);
    if (i < 0)
        return;
    Entry& e = Entries[unsigned(i)];
    // The move confirms the entry, clearing the mark from MarkAllEntriesForRemoval. This happens
    // even when the child takes no timeline moves.
    e.Flags &= ~Entry_MarkedForRemoval;
    GMvCharacter* ch = e.Character.GetPtr();
    // Children that refuse animation moves keep their own transform, color and ratio.
    if (!ch->GetAcceptAnimMoves())
        return;
    if (pos.HasCxform)
        ch->SetCxform(pos.ColorTransform);
    if (pos.HasMatrix)
        ch->SetMatrix(pos.Matrix);
    if (pos.BlendMode)
        ch->SetBlendMode(pos.BlendMode);
    if (pos.Filters)
        ch->SetFilters(pos.Filters);
    ch->SetRatio(pos.Ratio);
}

void GMvDisplayList::ReplaceDisplayObject(const GMvCharPosInfo& pos, GMvCharacter* ch)
{
    int i = GetDisplayIndex(pos.Depth);
    if (i < 0) {
        AddDisplayObject(pos, ch, true);
        return;
    }
    Entry& e = Entries[unsigned(i)];
    // old supplies the color transform, matrix and blend mode when the record lacks them. The
    // replaced character gets no unload here.
    GPtr<GMvCharacter> old = e.Character;
    ch->SetDepth(pos.Depth);
    ch->Restart();
    e.Flags &= ~Entry_MarkedForRemoval;
    e.Character = ch;
    Unindexed(old.GetPtr());
    Indexed(ch);
    ch->SetCxform(pos.HasCxform ? pos.ColorTransform : old->GetCxform());
    ch->SetMatrix(pos.HasMatrix ? pos.Matrix : old->GetMatrix());
    ch->SetBlendMode(pos.BlendMode ? pos.BlendMode : old->GetBlendMode());
    ch->SetRatio(pos.Ratio);
    ch->SetClipDepth(pos.ClipDepth);
    if (pos.Filters)
        ch->SetFilters(pos.Filters);
}

void GMvDisplayList::RemoveDisplayObject(int depth, int id)
{
    int first = GetDisplayIndex(depth);
    if (first < 0)
        return;
    for (unsigned i = unsigned(first); i < Entries.size() && Entries[i].Character->GetDepth() == depth; ++i) {
        // CharId_Invalid removes the first entry at the depth. Otherwise only an entry with that
        // id is removed. At most one entry goes.
        if (id == GMvCharacterDef::CharId_Invalid || Entries[i].Character->GetId() == id) {
            RemoveEntryAtIndex(i);
            return;
        }
    }
}

bool GMvDisplayList::SwapDepths(int depth1, int depth2)
{
    // Swapping a depth with itself succeeds without doing anything.
    if (depth1 == depth2)
        return true;
    int i1 = GetDisplayIndex(depth1);
    if (i1 < 0)
        return false;
    int i2 = GetDisplayIndex(depth2);
    if (i2 >= 0) {
        // Both depths are in use, so the entries trade places and each takes the other's depth.
        // Depth order holds without a re-sort, and both children are refiled.
        std::swap(Entries[unsigned(i1)], Entries[unsigned(i2)]);
        Entries[unsigned(i1)].Character->SetDepth(depth1);
        Entries[unsigned(i2)].Character->SetDepth(depth2);
        Refiled(Entries[unsigned(i1)].Character.GetPtr());
        Refiled(Entries[unsigned(i2)].Character.GetPtr());
        return true;
    }
    // Only depth1 is in use. Its entry is erased and reinserted where depth2 sorts: moving depth 2
    // to 7 among 1, 2, 5, 9 puts it between 5 and 9.
    Entry moved = Entries[unsigned(i1)];
    Entries.erase(Entries.begin() + i1);
    moved.Character->SetDepth(depth2);
    unsigned at = FindDisplayIndex(depth2);
    Entries.insert(Entries.begin() + static_cast<long>(at), moved);
    Refiled(moved.Character.GetPtr());
    return true;
}

void GMvDisplayList::Clear()
{
    // The list is emptied and the index cleared before any unload runs, so handlers see an empty
    // list and cannot find the departing children by name.
    std::vector<Entry> old;
    old.swap(Entries);
    Names.Clear();
    for (const Entry& e : old) {
        GPtr<GMvCharacter> keep = e.Character;
        keep->OnEventUnload();
        keep->SetParent(nullptr);
    }
}

void GMvDisplayList::MarkAllEntriesForRemoval()
{
    // Children that do not accept animation moves are never marked, so RemoveMarkedObjects leaves
    // them in place.
    for (Entry& e : Entries)
        if (!e.Character || e.Character->GetAcceptAnimMoves())
            e.Flags |= Entry_MarkedForRemoval;
}

void GMvDisplayList::RemoveMarkedObjects()
{
    for (unsigned i = 0; i < Entries.size();) {
        if (Entries[i].Flags & Entry_MarkedForRemoval) {
            // If the unload changed the list by more than the one erased entry, the scan restarts
            // from 0, because index i may no longer mean the same entry.
            size_t before = Entries.size();
            RemoveEntryAtIndex(i);
            // An unload handler may have changed the list; start over then.
            if (Entries.size() != before - 1)
                i = 0;
        } else {
            ++i;
        }
    }
}

void GMvDisplayList::RemoveEntryAtIndex(unsigned index)
{
    if (index >= Entries.size())
        return;
    // keep holds the character after the erase drops the entry's reference, through unindexing and
    // unload.
    GPtr<GMvCharacter> keep = Entries[index].Character;
    // The character leaves the list before its unload runs, so that what the
    // unload does to the list sees it gone.
    Entries.erase(Entries.begin() + static_cast<long>(index));
    Unindexed(keep.GetPtr());
    keep->HoldParentAfterRemoval();
    keep->OnEventUnload();
}

void GMvDisplayList::EraseEntryAtIndex(unsigned index)
{
    if (index >= Entries.size())
        return;
    GPtr<GMvCharacter> keep = Entries[index].Character;
    // Unlike RemoveEntryAtIndex, no unload runs and HoldParentAfterRemoval is not called. Only the
    // entry and its name filing go.
    Entries.erase(Entries.begin() + static_cast<long>(index));
    Unindexed(keep.GetPtr());
}

void GMvDisplayList::InsertEntryAtIndex(unsigned index, const Entry& entry)
{
    // An index past the end appends.
    if (index > Entries.size())
        index = static_cast<unsigned>(Entries.size());
    Entries.insert(Entries.begin() + static_cast<long>(index), entry);
    Indexed(entry.Character.GetPtr());
}

void GMvDisplayList::AdvanceFrame(bool nextFrame, float framePos)
{
    const size_t count = Entries.size();
    // Walks from the highest depth down. If a child's advance changes the list size, the walk ends
    // for this call instead of reading shifted indices.
    for (size_t i = count; i-- > 0;) {
        if (Entries.size() != count)
            return;
        Entry& e = Entries[i];
        // A child placed this frame only loses its flag. A marked child is skipped until it is
        // removed.
        if (e.Flags & (Entry_PlacedThisFrame | Entry_MarkedForRemoval)) {
            e.Flags &= ~Entry_PlacedThisFrame;
            continue;
        }
        GPtr<GMvCharacter> ch = e.Character;
        ch->AdvanceFrame(nextFrame, framePos);
    }
}

void GMvDisplayList::PropagateMouseEvent(const GMvEventId& id)
{
    for (size_t i = Entries.size(); i-- > 0;) {
        // If a handler shrinks the list, the index is clamped to the new last entry and the walk
        // goes on from there.
        if (i >= Entries.size()) {
            if (Entries.empty())
                return;
            i = Entries.size() - 1;
        }
        GPtr<GMvCharacter> ch = Entries[i].Character;
        if (ch->GetVisible())
            ch->PropagateMouseEvent(id);
    }
}

void GMvDisplayList::PropagateKeyEvent(const GMvEventId& id, int* keyState)
{
    // Key events go in list order, lowest depth first. The size is checked on each step, so
    // removals during a handler shorten or end the loop.
    for (size_t i = 0; i < Entries.size(); ++i) {
        GPtr<GMvCharacter> ch = Entries[i].Character;
        if (ch->GetVisible())
            ch->PropagateKeyEvent(id, keyState);
    }
}

void GMvDisplayList::VisitMembers(const GASStringContext* sc, GASObjectInterface::MemberVisitor* visitor) const
{
    for (const Entry& e : Entries) {
        int type = e.Character->GetObjectType();
        if (type < GMvCharacter::Object_Sprite || type > 5)
            continue;
        const GString& name = e.Character->GetName();
        // Children with an empty name are not reported as members.
        if (name.IsEmpty())
            continue;
        GASValue v(e.Character->ToASCharacter());
        visitor->Visit(sc->CreateString(name.ToCStr()), v, 0);
    }
}
