#pragma once
// A table of values by name for the checks of scripts, flat: its entries
// in one array in the order they were added, found through an array of
// slots (open addressing, linear probing, at most half full). A script of
// many "set" statements keyed each variable in a node of its own: an
// allocation a name, scattered over the heap, so that past a few MiB of
// script each look-up missed the cache on its bucket, its node and its
// name, and the allocator's work grew with the nodes OGRE's parse had left
// around them. Here a name is found through one slot of eight bytes,
// which holds part of its hash, and one entry; the table grows by
// doubling its two arrays.
//
// Entries are taken back only the last added first (removeLast), as the
// checks' journals take back what was added since a mark.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::loader {

template <typename Value>
class NameTable {
public:
    static constexpr std::size_t kMissing = ~std::size_t(0);

    struct Entry {
        std::string name;
        Value value{};
    };

    std::size_t size() const { return entries.size(); }

    Entry& operator[](std::size_t at) { return entries[at]; }
    const Entry& operator[](std::size_t at) const { return entries[at]; }

    // The index of the entry of `name`, or kMissing.
    std::size_t find(std::string_view name) const {
        if (slots.empty()) return kMissing;
        const std::uint32_t hash = hashOf(name);
        for (std::size_t at = hash & (slots.size() - 1);; at = (at + 1) & (slots.size() - 1)) {
            const Slot& slot = slots[at];
            if (slot.entry == kEmpty) return kMissing;
            if (slot.hash == hash && entries[slot.entry].name == name) return slot.entry;
        }
    }

    bool contains(std::string_view name) const { return find(name) != kMissing; }

    // The index of the entry of `name`, added with a value of its own
    // making when missing, and whether it was added.
    std::pair<std::size_t, bool> tryAdd(std::string_view name) {
        if (2 * (entries.size() + 1) > slots.size()) growSlots(entries.size() + 1);
        const std::uint32_t hash = hashOf(name);
        std::size_t at = hash & (slots.size() - 1);
        for (;; at = (at + 1) & (slots.size() - 1)) {
            const Slot& slot = slots[at];
            if (slot.entry == kEmpty) break;
            if (slot.hash == hash && entries[slot.entry].name == name) return {slot.entry, false};
        }
        // The entry first: memory that runs out making it leaves the table
        // as it was (the checks go on after it, the script refused).
        entries.push_back({std::string(name), Value{}});
        slots[at] = {hash, std::uint32_t(entries.size() - 1)};
        return {entries.size() - 1, true};
    }

    // Takes back the entry added last. No name added after it probed past
    // its slot (none is left), so its slot is simply emptied.
    void removeLast() {
        const std::size_t last = entries.size() - 1;
        for (std::size_t at = slotOf(entries[last].name);; at = (at + 1) & (slots.size() - 1)) {
            if (slots[at].entry == last) {
                slots[at].entry = kEmpty;
                break;
            }
        }
        entries.pop_back();
    }

    // Room for `more` entries beyond those held, made at once.
    void reserve(std::size_t more) {
        entries.reserve(entries.size() + more);
        if (2 * (entries.size() + more) > slots.size()) growSlots(entries.size() + more);
    }

private:
    static constexpr std::uint32_t kEmpty = ~std::uint32_t(0);

    // Eight bytes: the low half of the name's hash (the slot's place is
    // taken from it too) and its entry. Two billion names take far more
    // memory than any script may.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t entry = kEmpty;
    };

    static std::uint32_t hashOf(std::string_view name) { return std::uint32_t(std::hash<std::string_view>()(name)); }

    std::size_t slotOf(std::string_view name) const { return hashOf(name) & (slots.size() - 1); }

    // Slots for at least `entries` entries at most half full, each entry
    // placed again in the order it was added (which keeps removeLast right).
    void growSlots(std::size_t wanted) {
        if (wanted > (std::size_t(1) << 31)) throw std::length_error("a table of names past two billion");
        std::size_t count = 16;
        while (count < 2 * wanted) count *= 2;
        std::vector<std::uint32_t> hashes(entries.size());
        for (const Slot& slot : slots)
            if (slot.entry != kEmpty) hashes[slot.entry] = slot.hash;
        std::vector<Slot> grown(count);
        for (std::size_t entry = 0; entry < hashes.size(); ++entry) {
            std::size_t at = hashes[entry] & (count - 1);
            while (grown[at].entry != kEmpty) at = (at + 1) & (count - 1);
            grown[at] = {hashes[entry], std::uint32_t(entry)};
        }
        slots = std::move(grown);
    }

    std::vector<Entry> entries;
    std::vector<Slot> slots;  // a power of two of them
};

}  // namespace qv::loader
