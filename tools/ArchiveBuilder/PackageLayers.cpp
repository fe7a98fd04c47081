#include "tools/ArchiveBuilder/PackageLayers.h"

namespace qv::tools {

std::string zipNameKey(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    std::string key = name.substr(slash == std::string::npos ? 0 : slash + 1);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

void PackageLayers::add(const std::string& name, const std::string& bytes) {
    // A name's files fill the zips from the first on, so the first zip
    // without it is the one after the last that has it.
    const std::size_t layer = layersHolding[zipNameKey(name)]++;
    if (layer == packages.size()) packages.emplace_back();
    packages[layer].add(name, bytes);
}

std::string PackageLayers::placeOf(std::size_t layer) {
    return layer == 0 ? std::string("General.zip") : "General" + std::to_string(layer + 1) + "/General.zip";
}

}  // namespace qv::tools
