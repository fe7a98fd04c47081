#include "Platform/Files/FolderReading.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <ctime>
#include <climits>

#include <algorithm>

namespace qv::platform {

namespace {
FolderReading::Kind kindOfMode(mode_t mode) {
    return S_ISREG(mode) ? FolderReading::Kind::File : S_ISDIR(mode) ? FolderReading::Kind::Folder
                                                                      : FolderReading::Kind::Other;
}
}  // namespace

struct timespec folderChangeTime(const std::string& onDisk) {
    struct stat info;
    return ::stat(onDisk.c_str(), &info) == 0 ? info.st_mtim : timespec{-1, -1};
}

bool sameChangeTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

namespace {
// Whether a change made now could be stamped with the time `changed`: the
// system's clock of stamps has not yet moved well past it. Stamps of whole
// seconds are a coarse file system's (2 s on some).
bool changeMayBeStampedAlike(const struct timespec& changed) {
    struct timespec now;
    if (changed.tv_sec < 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    const long long windowNs = changed.tv_nsec == 0 ? 3000000000LL : 100000000LL;
    const long long sinceNs =
        (long long)(now.tv_sec - changed.tv_sec) * 1000000000LL + (now.tv_nsec - changed.tv_nsec);
    return sinceNs < windowNs;
}

// A folder that cannot be read: looked at all the same, so that it is not
// taken as changed at every look.
FolderReading unreadable(const std::string& onDisk, bool pastLength) {
    FolderReading reading;
    reading.pastLength = pastLength;
    reading.changed = folderChangeTime(onDisk);
    reading.racy = changeMayBeStampedAlike(reading.changed);
    return reading;
}

// Reads the names of dir, which it closes; the kinds of links (and of names
// whose kind the folder does not say) looked up by lookUp(name, follow).
template <typename LookUp>
FolderReading readNames(DIR* dir, const std::string& onDisk, const LookUp& lookUp) {
    FolderReading reading;
    struct stat own;
    if (::fstat(::dirfd(dir), &own) == 0) {
        reading.device = own.st_dev;
        reading.inode = own.st_ino;
        reading.changed = own.st_mtim;
    }
    reading.readable = true;
    while (const dirent* entry = ::readdir(dir)) {
        FolderReading::Item item;
        item.name = entry->d_name;
        if (item.name == "." || item.name == "..") continue;
        // The system takes paths shorter than PATH_MAX bytes: one longer
        // cannot be looked at, let alone opened.
        item.pastLength = onDisk.size() + item.name.size() >= PATH_MAX;
        struct stat info;
        switch (entry->d_type) {
        case DT_REG: item.kind = FolderReading::Kind::File; break;
        case DT_DIR: item.kind = FolderReading::Kind::Folder; break;
        case DT_LNK: item.link = true; break;
        case DT_UNKNOWN:
            // A file system that does not say kinds in its folders.
            if (item.pastLength || !lookUp(item.name, false, info)) break;
            item.link = S_ISLNK(info.st_mode);
            if (!item.link) item.kind = kindOfMode(info.st_mode);
            break;
        default: break;
        }
        if (item.link && !item.pastLength && lookUp(item.name, true, info)) item.kind = kindOfMode(info.st_mode);
        reading.items.push_back(std::move(item));
    }
    ::closedir(dir);
    std::sort(reading.items.begin(), reading.items.end(),
              [](const FolderReading::Item& a, const FolderReading::Item& b) { return a.name < b.name; });
    reading.racy = changeMayBeStampedAlike(reading.changed);
    return reading;
}
}  // namespace

FolderReading readFolder(const std::string& onDisk) {
    DIR* dir = ::opendir(onDisk.c_str());
    if (!dir) return unreadable(onDisk, errno == ENAMETOOLONG);
    return readNames(dir, onDisk, [&onDisk](const std::string& name, bool follow, struct stat& info) {
        const std::string path = onDisk + name;
        return (follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) == 0;
    });
}

FolderReading readOpenedFolder(OwnedDescriptor folder, const std::string& onDisk) {
    // As the folder read by its path would be: past the system's length, not read.
    const bool pastLength = onDisk.size() >= PATH_MAX;
    DIR* dir = folder && !pastLength ? ::fdopendir(folder.get()) : nullptr;
    if (!dir) return unreadable(onDisk, pastLength);
    const int at = folder.release();
    return readNames(dir, onDisk, [at](const std::string& name, bool follow, struct stat& info) {
        return ::fstatat(at, name.c_str(), &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    });
}

}  // namespace qv::platform
