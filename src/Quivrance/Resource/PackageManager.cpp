#include "Quivrance/Resource/PackageManager.h"

#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/DescriptionSource.h"

namespace qv::resource {

PackageManager::PackageManager() : LinkedResourceManager(Figures{"Packages"}, UnlinkRule::EvenWhileReferenced) {}

PackageManager::~PackageManager() = default;

qv::core::Handle<Package> PackageManager::createResource(const std::string& identifier) {
    qv::core::Handle<qv::core::Stream> description = ArchiveManager::fopen(identifier);
    qv::core::Handle<Package> package(new Package(identifier));
    // Read first: a description that is refused links nothing.
    if (ArchiveManager::formatOf(TypeIds::Package) == FORMAT_XML && description) {
        package->readDescription(description->readAll(), descriptionSource("package", identifier, *description));
    }
    // In the table before it takes hold of itself: Resource::get of its own
    // identifier comes back here and must find it.
    table().enter(identifier, package);
    package->hold(Resource::get(identifier));
    return package;
}

void PackageManager::reset() {
    std::vector<qv::core::Handle<Package>> copy;
    for (const auto& entry : table().entries()) copy.push_back(entry.second);
    Package::unlinkEach(copy);
    table().clear();
}

}  // namespace qv::resource
