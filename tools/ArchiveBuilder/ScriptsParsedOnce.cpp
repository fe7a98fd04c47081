#include "tools/ArchiveBuilder/ScriptsParsedOnce.h"

#include "tools/ArchiveBuilder/ScriptExtensions.h"

namespace qv::tools {

namespace fs = std::filesystem;

namespace {
bool isScriptLink(const fs::path& onDisk) {
    std::error_code error;
    return !scriptExtensionOf(onDisk.filename().string()).empty() && fs::is_symlink(onDisk, error);
}
}  // namespace

ScriptsParsedOnce::ScriptsParsedOnce(const std::vector<fs::path>& listed) {
    std::error_code error;
    for (const fs::path& onDisk : listed)
        if (!scriptExtensionOf(onDisk.filename().string()).empty() && !fs::is_symlink(onDisk, error))
            scripts.insert(fs::weakly_canonical(onDisk, error));
}

bool ScriptsParsedOnce::packs(const fs::path& onDisk) {
    if (!isScriptLink(onDisk)) return true;
    std::error_code error;
    const fs::path script = fs::weakly_canonical(onDisk, error);
    return !scripts.count(script) && linked.insert(script).second;
}

}  // namespace qv::tools
