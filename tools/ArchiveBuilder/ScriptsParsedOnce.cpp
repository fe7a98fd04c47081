#include "tools/ArchiveBuilder/ScriptsParsedOnce.h"

#include "tools/ArchiveBuilder/ScriptExtensions.h"

namespace qv::tools {

namespace fs = std::filesystem;

namespace {
// The script a file is, links followed; empty for a file that is no script.
fs::path scriptOnDisk(const fs::path& onDisk) {
    if (scriptExtensionOf(onDisk.filename().string()).empty()) return fs::path();
    std::error_code error;
    return fs::weakly_canonical(onDisk, error);
}
}  // namespace

const ScriptsParsedOnce::Met* ScriptsParsedOnce::metBefore(const fs::path& onDisk) const {
    const fs::path script = scriptOnDisk(onDisk);
    if (script.empty()) return nullptr;
    const auto found = scripts.find(script);
    return found == scripts.end() ? nullptr : &found->second;
}

void ScriptsParsedOnce::note(const fs::path& onDisk, const Met& met) {
    const fs::path script = scriptOnDisk(onDisk);
    if (!script.empty()) scripts.emplace(script, met);
}

}  // namespace qv::tools
