/*
 * Binary searches over ranges kept in order: a body's entries by pc, which record order already
 * gives, and the table's bodies by start then stop, with each hit and each add stored in
 * pLastFound for the inline fast path.
 */
#include "Gmv/Script/GASDecodedBody.h"

#include <algorithm>

int GASDecodedBody::Find(int pc) const
{
    auto it = std::lower_bound(Actions.begin(), Actions.end(), pc,
                               [](const GASDecodedAction& a, int at) { return a.Pc < at; });
    return it != Actions.end() && it->Pc == pc ? int(it - Actions.begin()) : -1;
}

namespace {
// Pairs compare start first, then stop, so bodies that share a start sort by their stop.
bool BodyBefore(const std::unique_ptr<GASDecodedBody>& body, std::pair<int, int> range)
{
    return std::make_pair(body->StartPc, body->StopPc) < range;
}
}  // namespace

GASDecodedBody* GASDecodedBodyTable::FindSorted(int startPc, int stopPc) const
{
    auto it = std::lower_bound(Bodies.begin(), Bodies.end(), std::make_pair(startPc, stopPc), BodyBefore);
    if (it == Bodies.end() || (*it)->StartPc != startPc || (*it)->StopPc != stopPc)
        return nullptr;
    pLastFound = it->get();
    return pLastFound;
}

GASDecodedBody* GASDecodedBodyTable::Add(std::unique_ptr<GASDecodedBody> body)
{
    auto it = std::lower_bound(Bodies.begin(), Bodies.end(), std::make_pair(body->StartPc, body->StopPc), BodyBefore);
    pLastFound = Bodies.insert(it, std::move(body))->get();
    return pLastFound;
}
