/*
 * Keeps one action buffer view's function definitions in a vector sorted by StartPc, placed and
 * found by binary search, with a one-entry cache in front of the search.
 */
#include "Gmv/Script/GASFunctionDefinition.h"

#include <algorithm>

namespace {
bool StartsBefore(const GPtr<GASFunctionDefinition>& d, int startPc) { return d->StartPc < startPc; }
}  // namespace

GASFunctionDefinition* GASFunctionDefinitionTable::Find(int startPc) const
{
    if (pLastFound && pLastFound->StartPc == startPc)
        return pLastFound;
    auto it = std::lower_bound(Definitions.begin(), Definitions.end(), startPc, StartsBefore);
    if (it == Definitions.end() || (*it)->StartPc != startPc)
        return nullptr;
    pLastFound = it->GetPtr();
    return pLastFound;
}

void GASFunctionDefinitionTable::Add(GASFunctionDefinition* definition)
{
    auto it = std::lower_bound(Definitions.begin(), Definitions.end(), definition->StartPc, StartsBefore);
    // A second record at the same offset replaces the stored definition instead of adding another,
    // so each StartPc appears once and lower_bound stays exact.
    if (it != Definitions.end() && (*it)->StartPc == definition->StartPc)
        *it = definition;
    else
        Definitions.insert(it, GPtr<GASFunctionDefinition>(definition));
    // The cache moves to the newest entry, so it never keeps pointing at a definition this call
    // just replaced.
    pLastFound = definition;
}
