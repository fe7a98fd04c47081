#pragma once
#include <string>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Resource/LinkedResourceManager.h"
#include "Quivrance/Resource/Package.h"

namespace qv::resource {

// Keeps the loaded packages by identifier. A package holds itself until
// Package::unlink lets go, so an unlink here is never refused: it only drops
// the table's reference.
class PackageManager : public LinkedResourceManager<PackageManager, Package> {
public:
    PackageManager();
    ~PackageManager() override;

    // The package of the identifier, loaded from its description on first use.
    qv::core::Handle<Package> loadPackage(const std::string& identifier) { return getOrLink(identifier); }

    static ResourceType resourceType() { return registryOperations(TypeIds::Package); }

    // The game reset: Package::unlink on every package, within one walk (a
    // package they share runs its passes once), then an empty table.
    void reset();

    bool isLoaded(const std::string& identifier) const { return isLinked(identifier); }

private:
    qv::core::Handle<Package> createResource(const std::string& identifier) override;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::PackageManager, "class qv::resource::PackageManager")
