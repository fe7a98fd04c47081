#pragma once
// The resources of one type that a manager keeps linked, by identifier, and
// the rules every such table keeps:
// - find-or-link: a resource is made on its first request and found after;
// - an unlink is refused while anything but the table holds the resource
//   (a table may be told to unlink regardless);
// - a resource leaves the table before the table's reference goes, so its
//   destructor may reach its manager again;
// - the unreferenced sweep takes exactly the resources only the table holds.

#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/Statistics.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv::resource {

enum class UnlinkRule {
    RefuseWhileReferenced,  // unlink only what the table alone holds
    EvenWhileReferenced,    // unlink whatever is asked; other holders keep the resource alive
};

template <class T, class Map = std::unordered_map<std::string, qv::core::Handle<T>>>
class LinkedResourceTable {
public:
    using Entries = Map;

    explicit LinkedResourceTable(UnlinkRule rule = UnlinkRule::RefuseWhileReferenced) : mRule(rule) {}

    // The linked resource; an empty handle when the identifier is not linked.
    qv::core::Handle<T> find(const std::string& identifier) const {
        auto found = mEntries.find(identifier);
        return found == mEntries.end() ? qv::core::Handle<T>() : found->second;
    }
    bool isLinked(const std::string& identifier) const { return mEntries.count(identifier) != 0; }

    // The linked resource, else the one create(identifier) makes, entered in
    // the table. An exception from create links nothing, unless create
    // entered the resource already (enter).
    template <class Create>
    qv::core::Handle<T> getOrLink(const std::string& identifier, Create&& create) {
        auto found = mEntries.find(identifier);
        if (found != mEntries.end()) return found->second;
        qv::core::Handle<T> resource = create(identifier);
        mEntries.emplace(identifier, resource);
        return resource;
    }

    // Enters a resource while it is still being made: for a link whose
    // later steps may fail and leave it linked, or must find it linked.
    void enter(const std::string& identifier, const qv::core::Handle<T>& resource) {
        mEntries[identifier] = resource;
    }

    // Drops the table's reference unless the rule refuses; true when the
    // identifier left the table.
    bool unlink(const std::string& identifier) {
        auto found = mEntries.find(identifier);
        if (found == mEntries.end()) return false;
        if (mRule == UnlinkRule::RefuseWhileReferenced && found->second && found->second->referenceCount() > 1)
            return false;
        qv::core::Handle<T> last = std::move(found->second);
        mEntries.erase(found);
        return true;
    }

    // Empties the table; every resource leaves it before it is released.
    void clear() {
        Entries leaving = std::move(mEntries);
        mEntries.clear();
    }

    // The identifiers of the resources only the table holds.
    std::vector<std::string> unreferenced() const {
        std::vector<std::string> identifiers;
        for (const auto& entry : mEntries)
            if (entry.second && entry.second->referenceCount() == 1) identifiers.push_back(entry.first);
        return identifiers;
    }

    // Every linked identifier, in the table's order.
    std::vector<std::string> identifiers() const {
        std::vector<std::string> identifiers;
        identifiers.reserve(mEntries.size());
        for (const auto& entry : mEntries) identifiers.push_back(entry.first);
        return identifiers;
    }

    std::size_t size() const { return mEntries.size(); }
    const Entries& entries() const { return mEntries; }

    // The references held outside the table, over all its resources.
    std::uint32_t referencesOutside() const {
        std::uint32_t held = 0;
        for (const auto& entry : mEntries) held += entry.second->referenceCount() - 1;
        return held;
    }

    // Under the statistics entry "Identifier", one plain number per linked
    // identifier: its resource's reference count.
    void reportIdentifiers(qv::core::Statistics& statistics) const {
        qv::core::Statistics::Entry& identifiers = statistics.child("Identifier");
        for (const auto& entry : mEntries)
            identifiers.child(entry.first) = qv::core::Statistics::Entry(
                std::uint32_t(entry.second->referenceCount()), qv::core::Statistics::UNIT_NUMBER, true);
    }

private:
    Entries mEntries;
    UnlinkRule mRule;
};

}  // namespace qv::resource
