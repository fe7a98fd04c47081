#pragma once
// The folders the game's data is read from, each held open by one
// descriptor while the game reads below it: the game's folder, in which its
// index places every location, include, description and language file it
// names (it refuses what lies outside). A folder below one held (a folder
// location, the folder of an included index) is opened from it at each open
// (ConfinedFiles.h, by OpenBeneath.h): a folder on its way replaced by a
// link leading out is not followed, the held folder renamed or replaced by
// a link since is read where it was held, and a game of a thousand
// locations holds one descriptor, not one for each (a process is commonly
// let hold 1,024).

#include <memory>
#include <string>

#include "Platform/Files/OwnedDescriptor.h"

namespace qv::platform {

class HeldFolder {
public:
    HeldFolder(std::string realPath, OwnedDescriptor descriptor)
        : heldPath(std::move(realPath)), held(std::move(descriptor)) {}

    // Its real path when it was held.
    const std::string& path() const { return heldPath; }
    // An O_PATH descriptor of it, to open below.
    int descriptor() const { return held.get(); }

private:
    const std::string heldPath;
    const OwnedDescriptor held;
};

// Holds the folder (its links resolved now) for as long as the handle, or a
// folder opened below it, lives; one held already at that real path is
// shared. The folder's name as spelled here (made absolute, without "." and
// ".." names) is kept beside its real path: the game names the folders
// below it so (a game reached through a link or a path with ".."). Null
// when it is not there.
std::shared_ptr<const HeldFolder> holdFolder(const std::string& folder);

// A folder held and the way below it to a path.
struct HeldPlace {
    std::shared_ptr<const HeldFolder> folder;  // null when none holds the path
    std::string below;                         // '/' between names; empty for the folder itself
};

// The deepest folder held that a path (absolute, without "." and ".."
// names) is or lies below, by the folder's real path or a name it was held
// by.
HeldPlace heldFolderAbove(const std::string& path);

}  // namespace qv::platform
