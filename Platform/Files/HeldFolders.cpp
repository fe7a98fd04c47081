/*
 * Keeps one registry of held folders for the whole process, guarded by one mutex and keyed by real
 * path. Each entry holds only a weak pointer, so the registry never keeps a folder open by itself.
 * holdFolder records the names a folder is reached by and shares the live folder or opens a new
 * O_PATH descriptor. heldFolderAbove maps a path to the deepest held folder by any recorded name
 * and drops dead entries as it passes them.
 */
#include "Platform/Files/HeldFolders.h"

#include <fcntl.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "Platform/Files/RealPaths.h"

namespace qv::platform {

namespace {

struct Held {
    std::weak_ptr<const HeldFolder> folder;
    std::set<std::string> names;  // its real path and the names it was held by
};

struct Registry {
    std::mutex guard;
    // By real path; a folder no longer held by anyone is dropped when met.
    std::map<std::string, Held> folders;
};

Registry& registry() {
    // Allocated once and never destroyed, so the registry stays usable while static objects are
    // torn down at exit.
    static Registry* folders = new Registry();
    return *folders;
}

// The path below folder ('/' between names), or nothing when it is not
// folder or below it.
bool wayBelow(const std::string& path, const std::string& folder, std::string& below) {
    // A prefix match is not enough: "/a/bc" starts with "/a/b" but lies beside it. The next byte
    // must be '/' unless the folder ends in one, as "/" does ("/x" below "/" gives "x").
    if (path.compare(0, folder.size(), folder) != 0) return false;
    if (path.size() == folder.size()) {
        below.clear();
        return true;
    }
    const bool rooted = folder.back() == '/';
    if (!rooted && path[folder.size()] != '/') return false;
    below = path.substr(folder.size() + (rooted ? 0 : 1));
    return true;
}

std::string absoluteNormal(const std::string& folder) {
    std::error_code error;
    std::string normal = std::filesystem::absolute(folder, error).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return error ? std::string() : normal;
}

}  // namespace

std::shared_ptr<const HeldFolder> holdFolder(const std::string& folder) {
    const std::string named = folder.empty() ? "." : folder;
    const std::string real = realPath(named);
    if (real.empty()) return nullptr;
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.guard);
    // Names are recorded before the folder is known to be alive; a failed open below erases the
    // whole entry, names and all.
    Held& held = all.folders[real];
    held.names.insert(real);
    const std::string spelled = absoluteNormal(named);
    if (!spelled.empty()) held.names.insert(spelled);
    if (std::shared_ptr<const HeldFolder> shared = held.folder.lock()) return shared;
    // O_NOFOLLOW refuses the real path if its last name has become a link since it was resolved.
    OwnedDescriptor opened(::open(real.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened) {
        all.folders.erase(real);
        return nullptr;
    }
    auto made = std::make_shared<const HeldFolder>(real, std::move(opened));
    held.folder = made;
    return made;
}

HeldPlace heldFolderAbove(const std::string& path) {
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.guard);
    HeldPlace deepest;
    std::size_t deepestName = 0;
    for (auto held = all.folders.begin(); held != all.folders.end();) {
        std::shared_ptr<const HeldFolder> alive = held->second.folder.lock();
        if (!alive) {
            held = all.folders.erase(held);
            continue;
        }
        for (const std::string& name : held->second.names) {
            std::string below;
            // Only a strictly longer name replaces the match, so among equal lengths the first met
            // in map and set order wins.
            if (name.size() < deepestName || !wayBelow(path, name, below)) continue;
            if (deepest.folder && name.size() == deepestName) continue;
            deepest = HeldPlace{alive, below};
            deepestName = name.size();
        }
        ++held;
    }
    return deepest;
}

}  // namespace qv::platform
