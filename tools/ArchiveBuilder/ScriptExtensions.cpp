/*
 * Lists the script file extensions and matches a file name's last extension against them, ignoring
 * case, through zipNameKey.
 */
#include "tools/ArchiveBuilder/ScriptExtensions.h"

#include "tools/ArchiveBuilder/PackageLayers.h"

namespace qv::tools {

// A function-local static, built once on the first call.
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

std::string scriptExtensionOf(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return std::string();
    const std::string extension = fileName.substr(dot + 1);
    for (const std::string& script : scriptExtensions())
        if (zipNameKey(extension) == script) return extension;
    return std::string();
}

}  // namespace qv::tools
