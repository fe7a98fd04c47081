#include "Platform/Files/HeldFolders.h"

#include <fcntl.h>

#include <map>
#include <mutex>

#include "Platform/Files/RealPaths.h"

namespace qv::platform {

namespace {

struct Registry {
    std::mutex guard;
    // By real path; a folder no longer held by anyone is dropped when met.
    std::map<std::string, std::weak_ptr<const HeldFolder>> folders;
};

Registry& registry() {
    static Registry* folders = new Registry();
    return *folders;
}

bool isAtOrBelow(const std::string& path, const std::string& folder) {
    if (path.compare(0, folder.size(), folder) != 0) return false;
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

}  // namespace

std::shared_ptr<const HeldFolder> holdFolder(const std::string& folder) {
    const std::string real = realPath(folder.empty() ? "." : folder);
    if (real.empty()) return nullptr;
    Registry& held = registry();
    const std::lock_guard<std::mutex> lock(held.guard);
    std::weak_ptr<const HeldFolder>& entry = held.folders[real];
    if (std::shared_ptr<const HeldFolder> shared = entry.lock()) return shared;
    OwnedDescriptor opened(::open(real.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened) {
        held.folders.erase(real);
        return nullptr;
    }
    auto made = std::make_shared<const HeldFolder>(real, std::move(opened));
    entry = made;
    return made;
}

std::shared_ptr<const HeldFolder> heldFolderAbove(const std::string& realPath) {
    Registry& held = registry();
    const std::lock_guard<std::mutex> lock(held.guard);
    std::shared_ptr<const HeldFolder> deepest;
    for (auto folder = held.folders.begin(); folder != held.folders.end();) {
        std::shared_ptr<const HeldFolder> alive = folder->second.lock();
        if (!alive) {
            folder = held.folders.erase(folder);
            continue;
        }
        if (isAtOrBelow(realPath, folder->first) && (!deepest || folder->first.size() > deepest->path().size()))
            deepest = std::move(alive);
        ++folder;
    }
    return deepest;
}

}  // namespace qv::platform
