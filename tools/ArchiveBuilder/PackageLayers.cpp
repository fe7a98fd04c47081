#include "tools/ArchiveBuilder/PackageLayers.h"

namespace qv::tools {

std::string zipNameKey(const std::string& fileName) {
    std::string key = fileName;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

const std::vector<std::string>& scriptExtensions() {
    static const std::vector<std::string> extensions = {"program", "material", "particle", "compositor",
                                                        "os",      "overlay",  "fontdef"};
    return extensions;
}

std::string scriptExtensionInAnotherCase(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return std::string();
    const std::string extension = fileName.substr(dot + 1);
    for (const std::string& script : scriptExtensions())
        if (extension != script && zipNameKey(extension) == script) return extension;
    return std::string();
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
