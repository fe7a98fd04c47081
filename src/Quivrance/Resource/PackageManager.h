#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"
#include "Quivrance/Resource/Package.h"
#include "Quivrance/Resource/Resource.h"

namespace qv::resource {

// The resource type number of packages.
constexpr TypeId packageTypeId = 5;

// Keeps the loaded packages by identifier.
class PackageManager : public qv::core::Manager<PackageManager> {
public:
    PackageManager() = default;
    ~PackageManager() override;

    // "Quivrance" -> "Packages" and "Identifier" -> one entry per package.
    void notify(qv::core::Statistics& statistics) override;
    // Unlinks every identifier of the table.
    bool release() override;

    // The package of the identifier, loaded from its description on first use.
    qv::core::Handle<Package> loadPackage(const std::string& identifier);

    // Registry operations of the "Package" type.
    static void link(std::string identifier);
    static void unlink(std::string identifier);
    static void unlinkUnreferenced();
    static std::vector<std::string> linkedIdentifiers();
    static qv::core::Handle<qv::core::AbstractReferenceCounted> get(std::string identifier);
    static ResourceType resourceType();

    // The game reset: Package::unlink on every package, then an empty table.
    void reset();

    bool isLoaded(const std::string& identifier) const { return packages.count(identifier) != 0; }

private:
    std::unordered_map<std::string, qv::core::Handle<Package>> packages;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::PackageManager, "class qv::resource::PackageManager")
