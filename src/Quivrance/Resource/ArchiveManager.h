#pragma once
#include <list>
#include <string>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"
#include "Quivrance/Resource/Archive.h"

namespace qv::resource {

// Holds the current archive; every description loader goes through its
// static operations. Before an archive is installed they throw
// std::runtime_error.
class ArchiveManager : public qv::core::Manager<ArchiveManager> {
public:
    ArchiveManager() = default;

    // Closes the current archive and forgets it (the archive is not deleted).
    bool release() override;

    static std::uint32_t formatOf(TypeId type);
    static TypeId typeOf(const std::string& identifier);
    static bool contains(const std::string& identifier);
    static qv::core::Handle<qv::core::Stream> fopen(const std::string& identifier);
    static std::list<std::string> identifiersForType(const std::string& typeName);

    // The current archive (null before one is installed).
    static Archive* current();

    // Replaces the manager by a new one holding the archive, which must be
    // fully built. The previous archive is closed and forgotten.
    static void install(Archive* archive);

    // Releases the singleton and deletes it when the release agrees.
    static void destroyInstance();

    // The class table `ArchiveManager` with `identifiersForType`.
    static void registerLuaClass();

private:
    static Archive& requireArchive();

    Archive* archive = nullptr;
};

// The contract of every description loader: opens the identifier's
// description, checks that the archive holds it as XML for the loader's own
// type, and returns its text (exactly the bytes read).
std::string readXmlDescription(const std::string& identifier, TypeId type);

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::ArchiveManager, "class qv::resource::ArchiveManager")
