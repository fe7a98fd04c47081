#include "Quivrance/Entity/BinarizedArchive.h"

namespace qv {
namespace entity {

namespace {
constexpr resource::TypeId kStructType = 2;
}

BinarizedArchive::BinarizedArchive(const std::string& indexPath, bool packed)
    : FileSystemWithXMLFATArchive(indexPath)
{
    if (packed)
        return;
    for (const std::string& identifier : identifiersForType(kStructType)) {
        const resource::FatEntry* entry = entryOf(identifier);
        // Entries held in memory have their bytes in path: nothing to rename.
        if (!entry || !entry->archive)
            continue;
        resource::FatEntry renamed = *entry;
        renamed.path += ".lua";
        setEntry(identifier, renamed);
    }
}

std::uint32_t BinarizedArchive::formatOf(resource::TypeId type)
{
    return type == kStructType ? resource::FORMAT_BINARIZED : resource::FORMAT_XML;
}

} // namespace entity
} // namespace qv
