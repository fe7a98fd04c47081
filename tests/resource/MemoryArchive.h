/*
 * Holds each identifier's type and text in a sorted map, filled by add and emptied by remove, and
 * answers the archive interface's queries from it. fopen wraps an entry's text in a stream and
 * counts the open in `opens`.
 */
#pragma once
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "Quivrance/Core/InputStream.h"
#include "Quivrance/Resource/Archive.h"

namespace qvtest {

// An archive over descriptions held in memory, so tests choose every file.
// With `binarized`, type 2 answers the binarized format, as the binarized
// archive does.
class MemoryArchive : public qv::resource::Archive {
public:
    // Replaces any earlier entry of the same identifier, its type and text alike.
    void add(const std::string& identifier, qv::resource::TypeId type, const std::string& text) {
        entries[identifier] = std::make_pair(type, text);
    }
    void remove(const std::string& identifier) { entries.erase(identifier); }
    // Identifiers come out in the map's sorted order, "a" before "b", whatever order they were
    // added in.
    std::list<std::string> identifiersForType(qv::resource::TypeId type) override {
        std::list<std::string> identifiers;
        for (const auto& entry : entries) {
            if (entry.second.first == type) identifiers.push_back(entry.first);
        }
        return identifiers;
    }
    std::uint32_t nbIdentifiers() override { return std::uint32_t(entries.size()); }
    qv::resource::TypeId typeOf(std::string identifier) override { return find(identifier).first; }
    bool contains(std::string identifier) override { return entries.count(identifier) != 0; }
    qv::core::Handle<qv::core::Stream> fopen(std::string identifier) override {
        // Counted before the lookup, so opening an unknown identifier still counts one before it
        // throws.
        ++opens[identifier];
        return qv::core::Handle<qv::core::Stream>(new qv::core::DataManagerStream(find(identifier).second));
    }
    std::uint32_t formatOf(qv::resource::TypeId type) override { return binarized && type == 2 ? 2 : 1; }

    bool binarized = false;

    std::map<std::string, int> opens;

private:
    // typeOf and fopen both go through here, so either throws std::runtime_error for an unknown
    // identifier, while contains answers false.
    const std::pair<qv::resource::TypeId, std::string>& find(const std::string& identifier) {
        auto found = entries.find(identifier);
        if (found == entries.end()) throw std::runtime_error("cannot fopen " + identifier);
        return found->second;
    }
    std::map<std::string, std::pair<qv::resource::TypeId, std::string>> entries;
};

}  // namespace qvtest
