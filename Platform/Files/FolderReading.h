#pragma once
// The names of one folder as the disk gives them, read once: the one reading
// that the game's walk of a folder (FolderFiles.h) and its lookups of names
// both answer from. A name's kind is what the folder's reading says of it
// (no stat of each name, as a walk of thousands of files would cost), a
// symbolic link's the kind of what it leads to (one stat of it); the folder's
// own device, inode and time of change come from the folder opened (one stat
// of it), so that a walk meets a folder once and a later look at the folder
// tells whether its names changed since.

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

#include "Platform/Files/OwnedDescriptor.h"

namespace qv::platform {

struct FolderReading {
    enum class Kind { File, Folder, Other };
    struct Item {
        std::string name;
        Kind kind = Kind::Other;  // a link's: what it leads to (Other when nothing)
        bool link = false;        // a symbolic link
        // Its path on disk is longer than the system takes: nothing can open
        // it, and a walk leaves it and what lies below it out.
        bool pastLength = false;
    };

    bool readable = false;    // the folder could be opened
    bool pastLength = false;  // not readable, its own path being longer than the system takes
    dev_t device = 0;         // when readable
    ino_t inode = 0;
    struct timespec changed = {-1, -1};  // when its names last changed, when readable
    // Its names changed so shortly before the reading that a change after it
    // may carry the same time (file systems stamp changes by a clock that
    // ticks every few milliseconds, or seconds): the reading is not to be
    // trusted when the time is the same, and is read again.
    bool racy = false;
    std::vector<Item> items;  // by name in byte order, without "." and ".."
};

// Reads the folder at onDisk, a path ending with '/' (its names are joined to
// it as they are).
FolderReading readFolder(const std::string& onDisk);
// The same of a folder opened already (ConfinedFiles.h: reached with no link
// leading out of its location), known by the path onDisk; not opened (an
// empty descriptor), it is not readable. The kinds of its links are looked
// up from it.
FolderReading readOpenedFolder(OwnedDescriptor folder, const std::string& onDisk);

// When the folder at onDisk last changed its names, as FolderReading::changed
// has it; {-1, -1} when it cannot be looked at.
struct timespec folderChangeTime(const std::string& onDisk);
bool sameChangeTime(const struct timespec& a, const struct timespec& b);

}  // namespace qv::platform
