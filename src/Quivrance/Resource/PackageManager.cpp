#include "Quivrance/Resource/PackageManager.h"

#include "Quivrance/Resource/ArchiveManager.h"

namespace qv::resource {

PackageManager::~PackageManager() = default;

void PackageManager::notify(qv::core::Statistics& statistics) {
    statistics.child("Quivrance").child("Packages") =
        qv::core::Statistics::Entry(std::uint32_t(packages.size()), qv::core::Statistics::UNIT_NUMBER, true);
    qv::core::Statistics::Entry& identifiers = statistics.child("Identifier");
    for (const auto& entry : packages) {
        identifiers.child(entry.first) = qv::core::Statistics::Entry(
            std::uint32_t(entry.second->referenceCount()), qv::core::Statistics::UNIT_NUMBER, true);
    }
}

bool PackageManager::release() {
    packages.clear();
    return true;
}

qv::core::Handle<Package> PackageManager::loadPackage(const std::string& identifier) {
    auto found = packages.find(identifier);
    if (found != packages.end()) return found->second;

    qv::core::Handle<qv::core::Stream> description = ArchiveManager::fopen(identifier);
    qv::core::Handle<Package> package(new Package(identifier));
    packages[identifier] = package;
    // A loaded package holds itself until it is unlinked.
    package->hold(Resource::get(identifier));
    if (ArchiveManager::formatOf(packageTypeId) == FORMAT_XML && description) {
        package->readDescription(description->readAll());
    }
    return package;
}

void PackageManager::link(std::string identifier) { getInstance()->loadPackage(identifier); }

void PackageManager::unlink(std::string identifier) { getInstance()->packages.erase(identifier); }

void PackageManager::unlinkUnreferenced() {
    std::vector<std::string> unreferenced;
    for (const auto& entry : getInstance()->packages) {
        if (entry.second->referenceCount() == 1) unreferenced.push_back(entry.first);
    }
    for (const std::string& identifier : unreferenced) unlink(identifier);
}

std::vector<std::string> PackageManager::linkedIdentifiers() {
    std::vector<std::string> identifiers;
    for (const auto& entry : getInstance()->packages) identifiers.push_back(entry.first);
    return identifiers;
}

qv::core::Handle<qv::core::AbstractReferenceCounted> PackageManager::get(std::string identifier) {
    return getInstance()->loadPackage(identifier);
}

ResourceType PackageManager::resourceType() {
    ResourceType type;
    type.id = packageTypeId;
    type.link = &PackageManager::link;
    type.unlink = &PackageManager::unlink;
    type.unlinkAll = &PackageManager::unlinkUnreferenced;
    type.linkedIdentifiers = &PackageManager::linkedIdentifiers;
    type.get = &PackageManager::get;
    return type;
}

void PackageManager::reset() {
    std::unordered_map<std::string, qv::core::Handle<Package>> copy = packages;
    for (auto& entry : copy) entry.second->unlink();
    packages.clear();
}

}  // namespace qv::resource
