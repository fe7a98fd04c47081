#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "Quivrance/Core/InputStream.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/Archive.h"

// An archive over descriptions held in memory, so tests choose every file.
class MemoryArchive : public qv::resource::Archive {
public:
    void add(const std::string& identifier, qv::resource::TypeId type, const std::string& text)
    {
        entries[identifier] = std::make_pair(type, text);
    }
    void clear() { entries.clear(); }

    std::list<std::string> identifiersForType(qv::resource::TypeId type) override
    {
        std::list<std::string> identifiers;
        for (const auto& entry : entries)
            if (entry.second.first == type)
                identifiers.push_back(entry.first);
        return identifiers;
    }
    std::uint32_t nbIdentifiers() override { return static_cast<std::uint32_t>(entries.size()); }
    qv::resource::TypeId typeOf(std::string identifier) override { return find(identifier).first; }
    bool contains(std::string identifier) override { return entries.count(identifier) != 0; }
    qv::core::Handle<qv::core::Stream> fopen(std::string identifier) override
    {
        return qv::core::Handle<qv::core::Stream>(new qv::core::DataManagerStream(find(identifier).second));
    }
    std::uint32_t formatOf(qv::resource::TypeId type) override { return type == 2 ? structFormat : 1; }

    std::uint32_t structFormat = 1;

private:
    const std::pair<qv::resource::TypeId, std::string>& find(const std::string& identifier)
    {
        auto found = entries.find(identifier);
        if (found == entries.end())
            throw std::runtime_error("cannot fopen " + identifier);
        return found->second;
    }

    std::map<std::string, std::pair<qv::resource::TypeId, std::string>> entries;
};

// The engine's Lua host with the entity module started once per process,
// over a memory archive; each test starts from empty managers and archive.
class EntityTest : public ::testing::Test {
protected:
    static MemoryArchive& archive();
    lua_State* L() const;

    void SetUp() override;
    void TearDown() override;

    void run(const std::string& code) const;
    std::string eval(const std::string& expression) const;
    // Runs code and returns the Lua error it raised ("" when none).
    std::string errorOf(const std::string& code) const;

    static std::string declaration(const std::string& fields);
};
