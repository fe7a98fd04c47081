#include "Platform/Files/FolderFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cerrno>

#include <algorithm>
#include <set>
#include <utility>

#include "Platform/Files/ConfinedNames.h"

namespace qv::platform {

namespace {

struct Walker {
    const std::string& folder;
    const FolderWalk& walk;
    FolderPlacement placement;
    std::set<std::pair<dev_t, ino_t>> walked;
    std::vector<FolderEntry> entries;

    // The names of one folder, sorted; nothing when it cannot be read.
    static std::vector<std::string> namesIn(const std::string& path) {
        std::vector<std::string> names;
        errno = 0;
        DIR* dir = ::opendir(path.c_str());
        if (!dir) return names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
        errno = 0;
        std::sort(names.begin(), names.end());
        return names;
    }

    // relative: the folder's path below `folder`, empty for the top.
    void walkFolder(const std::string& relative, const struct stat& own) {
        if (!walked.insert({own.st_dev, own.st_ino}).second) return;
        const std::string prefix = relative.empty() ? std::string() : relative + "/";
        const std::string onDisk = folder + "/" + prefix;
        std::vector<std::pair<std::string, struct stat>> folders;
        const std::vector<std::string> names = namesIn(onDisk);
        if (names.empty() && errno == ENAMETOOLONG && walk.pastPathLength && !relative.empty())
            walk.pastPathLength->push_back(relative);
        for (const std::string& name : names) {
            if (walk.skipHidden && name[0] == '.') continue;
            struct stat info;
            if (::lstat((onDisk + name).c_str(), &info) != 0) {
                if (errno == ENAMETOOLONG && walk.pastPathLength) walk.pastPathLength->push_back(prefix + name);
                continue;
            }
            if (S_ISLNK(info.st_mode)) {
                // A link to a file inside is a name of it; one to a folder
                // adds nothing the walk does not reach by its own path.
                struct stat target;
                if (::stat((onDisk + name).c_str(), &target) != 0 || !S_ISREG(target.st_mode)) continue;
                if (placement.place(prefix + name) != Placement::Inside) continue;
                entries.push_back(FolderEntry{prefix + name, false, std::uint64_t(target.st_size)});
            } else if (S_ISREG(info.st_mode)) {
                entries.push_back(FolderEntry{prefix + name, false, std::uint64_t(info.st_size)});
            } else if (S_ISDIR(info.st_mode)) {
                entries.push_back(FolderEntry{prefix + name, true, 0});
                if (walk.recursive) folders.emplace_back(prefix + name, info);
            }
        }
        for (const auto& [path, info] : folders) walkFolder(path, info);
    }
};

}  // namespace

std::vector<FolderEntry> listFolder(const std::string& folder, const std::string& subfolder, const FolderWalk& walk) {
    Walker walker{folder, walk, FolderPlacement(folder), {}, {}};
    std::string start = subfolder;
    while (!start.empty() && start.back() == '/') start.pop_back();
    // A subfolder reached through a link is the game's when the link stays
    // inside; what lies below it is listed from there.
    if (!start.empty() && walker.placement.place(start) != Placement::Inside) return {};
    struct stat own;
    if (::stat((folder + "/" + start).c_str(), &own) != 0 || !S_ISDIR(own.st_mode)) return {};
    walker.walkFolder(start, own);
    // The order the archive tool packs a location's files in, the names at
    // its top first, then by path: OGRE parses a folder's scripts in it, and
    // a packed game its zip's entries, so that of two scripts defining one
    // name both keep the same one.
    std::stable_sort(walker.entries.begin(), walker.entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        const bool aTop = a.path.find('/') == std::string::npos, bTop = b.path.find('/') == std::string::npos;
        return aTop != bTop ? aTop : a.path < b.path;
    });
    return std::move(walker.entries);
}

std::string pathPastLengthText(const std::string& shown, std::size_t bytesOnDisk) {
    const std::size_t kept = 40;
    const std::string cut =
        shown.size() <= 2 * kept + 3 ? shown : shown.substr(0, kept) + "..." + shown.substr(shown.size() - kept);
    const std::size_t depth = std::size_t(std::count(shown.begin(), shown.end(), '/')) + 1;
    return "\"" + cut + "\" (" + std::to_string(depth) + " names deep, " + std::to_string(bytesOnDisk) +
           " bytes on disk) is longer than the system's paths (" + std::to_string(PATH_MAX - 1) +
           " bytes): the game cannot open it, and it and what lies below it are left out";
}

}  // namespace qv::platform
