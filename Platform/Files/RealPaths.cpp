#include "Platform/Files/RealPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

namespace qv::platform {

namespace {

thread_local RealPathMemory* threadMemory = nullptr;

// A path walked by its names from the working folder or the root.
struct PlainWalk {
    std::string real;  // what was resolved, "" for the root
    // Where the names not there begin; npos when all are there.
    std::size_t missingFrom = std::string::npos;
    bool firstNameMissing = false;  // the path's very first name
};

// Whether a remembered folder is still what the memory holds: a folder, no
// link, of the same device and inode (one lstat, which resolves the folders
// above it as they are now: one of them replaced by a link leads elsewhere).
bool stillAsRemembered(const std::string& folder, const RealPathMemory::Identity& remembered) {
    struct stat info;
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev == remembered.device &&
           info.st_ino == remembered.inode;
}

// The walk when every name on the way is a folder without a link (a file
// last) or missing; nothing when a name is a link, or anything else happens
// that the C library decides in its own way (a file before a folder's name,
// an error other than a missing name, a path past the system's length, a
// remembered folder no longer as it was).
std::optional<PlainWalk> walkPlainPath(const std::string& path, RealPathMemory& memory) {
    if (path.empty() || path.size() >= PATH_MAX) return std::nullopt;
    PlainWalk walk;
    if (path.front() != '/') {
        char working[PATH_MAX];
        if (!getcwd(working, sizeof working)) return std::nullopt;
        walk.real = working;
        if (walk.real == "/") walk.real.clear();
    }
    // The deepest remembered folder met since the last look at the disk:
    // looked at once, before the walk goes on from it.
    const RealPathMemory::Identity* unchecked = nullptr;
    const auto checked = [&]() {
        if (!unchecked) return true;
        const RealPathMemory::Identity remembered = *std::exchange(unchecked, nullptr);
        if (stillAsRemembered(walk.real, remembered)) return true;
        memory.forget(walk.real);
        return false;
    };
    bool first = true;
    for (std::size_t start = 0; start < path.size();) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        const std::string_view name = std::string_view(path).substr(start, end - start);
        const std::size_t nameStart = start;
        start = end + 1;
        if (name.empty()) continue;
        const bool isFirst = first;
        first = false;
        if (name == ".") continue;
        if (name == "..") {
            if (!checked()) return std::nullopt;
            walk.real.erase(std::min(walk.real.rfind('/'), walk.real.size()));
            continue;
        }
        std::string candidate = walk.real + "/";
        candidate.append(name);
        if (const RealPathMemory::Identity* remembered = memory.find(candidate)) {
            walk.real = std::move(candidate);
            unchecked = remembered;
            continue;
        }
        if (!checked()) return std::nullopt;
        struct stat info;
        if (lstat(candidate.c_str(), &info) != 0) {
            if (errno != ENOENT) return std::nullopt;
            walk.missingFrom = nameStart;
            walk.firstNameMissing = isFirst;
            return walk;
        }
        if (S_ISLNK(info.st_mode)) return std::nullopt;
        if (S_ISDIR(info.st_mode)) {
            memory.add(candidate, RealPathMemory::Identity{info.st_dev, info.st_ino});
        } else if (end < path.size()) {
            return std::nullopt;  // a file where a folder is needed, or a file with a slash
        }
        walk.real = std::move(candidate);
    }
    if (!checked()) return std::nullopt;
    if (walk.real.size() >= PATH_MAX) return std::nullopt;
    return walk;
}

std::string libraryRealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

}  // namespace

RealPathMemory::RealPathMemory() {
    if (threadMemory) return;
    threadMemory = this;
    installed = true;
}

RealPathMemory::~RealPathMemory() {
    if (installed) threadMemory = nullptr;
}

RealPathMemory* RealPathMemory::current() { return threadMemory; }

const RealPathMemory::Identity* RealPathMemory::find(const std::string& folder) const {
    auto found = folders.find(folder);
    return found == folders.end() ? nullptr : &found->second;
}

void RealPathMemory::forget(const std::string& folder) {
    const std::string below = folder + "/";
    for (auto remembered = folders.begin(); remembered != folders.end();) {
        const std::string& path = remembered->first;
        const bool gone = path == folder || path.compare(0, below.size(), below) == 0;
        remembered = gone ? folders.erase(remembered) : std::next(remembered);
    }
}

std::string realPath(const std::string& path) {
    RealPathMemory* memory = RealPathMemory::current();
    const std::optional<PlainWalk> walk = memory ? walkPlainPath(path, *memory) : std::nullopt;
    if (!walk) return libraryRealPath(path);
    if (walk->missingFrom != std::string::npos) return std::string();
    return walk->real.empty() ? std::string("/") : walk->real;
}

std::filesystem::path weaklyRealPath(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    RealPathMemory* memory = RealPathMemory::current();
    const std::optional<PlainWalk> walk = memory ? walkPlainPath(path.native(), *memory) : std::nullopt;
    if (!walk) return std::filesystem::weakly_canonical(path, error);
    if (walk->missingFrom == std::string::npos) return walk->real.empty() ? std::string("/") : walk->real;
    // A relative path none of whose names is there stays relative, as the library keeps it.
    if (walk->firstNameMissing && path.is_relative()) return path.lexically_normal();
    return std::filesystem::path(walk->real + "/" + path.native().substr(walk->missingFrom)).lexically_normal();
}

}  // namespace qv::platform
