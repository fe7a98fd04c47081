#include "tools/ArchiveBuilder/PackageLayers.h"

namespace qv::tools {

std::string zipNameKey(const std::string& fileName) {
    std::string key = fileName;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

void PackageLayers::add(const std::string& fileName, const std::string& bytes) {
    const std::string key = zipNameKey(fileName);
    std::size_t layer = 0;
    while (layer < names.size() && names[layer].count(key)) ++layer;
    if (layer == names.size()) {
        names.emplace_back();
        packages.emplace_back();
    }
    names[layer].insert(key);
    packages[layer].add(fileName, bytes);
}

std::string PackageLayers::placeOf(std::size_t layer) {
    return layer == 0 ? std::string("General.zip") : "General" + std::to_string(layer + 1) + "/General.zip";
}

}  // namespace qv::tools
