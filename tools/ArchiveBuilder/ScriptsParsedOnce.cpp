#include "tools/ArchiveBuilder/ScriptsParsedOnce.h"

#include "tools/ArchiveBuilder/ScriptExtensions.h"

namespace qv::tools {

namespace fs = std::filesystem;

bool ScriptsParsedOnce::packs(const fs::path& onDisk) {
    if (scriptExtensionOf(onDisk.filename().string()).empty()) return true;
    std::error_code error;
    return met.insert(fs::weakly_canonical(onDisk, error)).second;
}

}  // namespace qv::tools
