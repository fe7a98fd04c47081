#include "Platform/Files/FolderFiles.h"

#include <climits>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "Platform/Files/ConfinedNames.h"

namespace qv::platform {

namespace {

struct Walker {
    const std::string& folder;
    const FolderWalk& walk;
    FolderReader read;
    // Resolved when a link asks where it leads, not before: most walks meet none.
    std::optional<FolderPlacement> placement;
    std::set<std::pair<dev_t, ino_t>> walked;
    std::vector<FolderEntry> entries;

    Placement place(const std::string& relative) {
        if (!placement) placement.emplace(folder);
        return placement->place(relative);
    }

    // relative: the folder's path below `folder`, empty for the top.
    void walkFolder(const std::string& relative) {
        const std::shared_ptr<const FolderReading> reading = read(relative);
        if (!reading->readable) {
            if (reading->pastLength && walk.pastPathLength && !relative.empty())
                walk.pastPathLength->push_back(relative);
            return;
        }
        if (!walked.insert({reading->device, reading->inode}).second) return;
        const std::string prefix = relative.empty() ? std::string() : relative + "/";
        std::vector<std::string> folders;
        for (const FolderReading::Item& item : reading->items) {
            if (walk.skipHidden && item.name[0] == '.') continue;
            if (item.pastLength) {
                if (walk.pastPathLength) walk.pastPathLength->push_back(prefix + item.name);
                continue;
            }
            if (item.link) {
                // A link to a file inside is a name of it; one to a folder
                // adds nothing the walk does not reach by its own path.
                if (item.kind == FolderReading::Kind::File && place(prefix + item.name) == Placement::Inside)
                    entries.push_back(FolderEntry{prefix + item.name, false});
            } else if (item.kind == FolderReading::Kind::File) {
                entries.push_back(FolderEntry{prefix + item.name, false});
            } else if (item.kind == FolderReading::Kind::Folder) {
                entries.push_back(FolderEntry{prefix + item.name, true});
                if (walk.recursive) folders.push_back(prefix + item.name);
            }
        }
        for (const std::string& path : folders) walkFolder(path);
    }
};

}  // namespace

std::vector<FolderEntry> listFolder(const std::string& folder, const std::string& subfolder, const FolderWalk& walk) {
    FolderReader fromDisk = [&folder](const std::string& relative) {
        const std::string onDisk = folder + "/" + (relative.empty() ? relative : relative + "/");
        return std::make_shared<const FolderReading>(readFolder(onDisk));
    };
    Walker walker{folder, walk, walk.reader ? walk.reader : fromDisk, std::nullopt, {}, {}};
    std::string start = subfolder;
    while (!start.empty() && start.back() == '/') start.pop_back();
    // A subfolder reached through a link is the game's when the link stays
    // inside; what lies below it is listed from there.
    if (!start.empty() && walker.place(start) != Placement::Inside) return {};
    walker.walkFolder(start);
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
