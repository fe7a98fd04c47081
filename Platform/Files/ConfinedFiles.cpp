#include "Platform/Files/ConfinedFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <utility>

#include "Platform/Files/OpenBeneath.h"
#include "Platform/Files/RealPaths.h"

namespace qv::platform {

namespace {

// As many links a name as the system follows in one path.
constexpr int mostLinksFollowed = 40;

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string joined(const std::string& folder, const std::string& name) {
    if (name.empty()) return folder;
    return folder == "/" ? folder + name : folder + "/" + name;
}

// Where the file or folder open at descriptor lies, as the system shows it;
// empty without /proc.
std::string shownPath(int descriptor) {
    char shown[PATH_MAX];
    const std::string handle = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(handle.c_str(), shown, sizeof shown);
    return length > 0 && std::size_t(length) < sizeof shown ? std::string(shown, std::size_t(length)) : std::string();
}

// Whether the folder open at descriptor lies at path (a real path), as the
// system says where it is; without /proc, whether the path resolves to
// itself, links followed.
bool liesAt(int descriptor, const std::string& path) {
    const std::string shown = shownPath(descriptor);
    return shown.empty() ? realPath(path) == path : shown == path;
}

bool isWalkable(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

bool isLink(int folder, const std::string& name) {
    struct stat info;
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// One walk of path from the folder open at top, following no link.
struct Walk {
    ConfinedFile::Outcome outcome = ConfinedFile::Outcome::Missing;
    OwnedDescriptor descriptor;
    struct stat info {};
    // The end of the names up to a symbolic link met, which stopped the walk.
    std::size_t linkEnd = std::string::npos;
};

// The flags the last name is opened with: without waiting (a pipe opens at
// once, and is then no file), a folder to read its names.
int lastNameFlags(bool folderWanted) {
    return O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (folderWanted ? O_DIRECTORY : O_NONBLOCK | O_NOCTTY);
}

Walk walkWithoutLinks(int top, const std::string& path, bool folderWanted) {
    Walk walk;
    OwnedDescriptor below;
    int at = top;
    if (path.empty() && folderWanted) {
        walk.descriptor = OwnedDescriptor(::openat(top, ".", lastNameFlags(true)));
        if (walk.descriptor && ::fstat(walk.descriptor.get(), &walk.info) == 0)
            walk.outcome = ConfinedFile::Outcome::Opened;
        return walk;
    }
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        const bool last = slash == std::string::npos;
        const std::size_t end = last ? path.size() : slash;
        const std::string name = path.substr(start, end - start);
        if (!isWalkable(name)) return walk;
        if (!last) {
            OwnedDescriptor next(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next) {
                // A link there is no folder to O_NOFOLLOW.
                if ((errno == ENOTDIR || errno == ELOOP) && isLink(at, name)) walk.linkEnd = end;
                return walk;
            }
            below = std::move(next);
            at = below.get();
            start = end + 1;
            continue;
        }
        OwnedDescriptor opened(::openat(at, name.c_str(), lastNameFlags(folderWanted)));
        if (!opened) {
            if (errno == ELOOP || (folderWanted && errno == ENOTDIR && isLink(at, name))) {
                walk.linkEnd = end;
            } else if (errno == ENXIO || errno == ENOTDIR) {
                walk.outcome = ConfinedFile::Outcome::NotAFile;  // a socket; a file for a folder
                if (::fstatat(at, name.c_str(), &walk.info, AT_SYMLINK_NOFOLLOW) != 0) walk.info = {};
            }
            return walk;
        }
        if (::fstat(opened.get(), &walk.info) != 0) return walk;
        if (!folderWanted && !S_ISREG(walk.info.st_mode)) {
            walk.outcome = ConfinedFile::Outcome::NotAFile;
            return walk;
        }
        walk.outcome = ConfinedFile::Outcome::Opened;
        walk.descriptor = std::move(opened);
        return walk;
    }
}

// Whether a name of the path is one the walk refuses ("", "." or ".."):
// the call would resolve it.
bool hasUnwalkableName(const std::string& path) {
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        if (!isWalkable(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start)))
            return true;
        if (slash == std::string::npos) return false;
        start = slash + 1;
    }
}

}  // namespace

std::string readOpenedFile(const ConfinedFile& file) {
    std::string bytes;
    if (!file.descriptor || file.info.st_size <= 0) return bytes;
    bytes.resize(std::size_t(file.info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(file.descriptor.get(), &bytes[done], bytes.size() - done, off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += std::size_t(got);
    }
    bytes.resize(done);
    return bytes;
}

ConfinedFolder::ConfinedFolder(const std::string& folder)
    : folder(folder.empty() ? "." : folder), folderPlacement(this->folder) {
    const std::string real = folderPlacement.realFolder();
    placed = !real.empty() && ::stat(real.c_str(), &placedInfo) == 0;
    // Below the game's folder by where it lies; else by its name, made
    // absolute, as the game names the folder it holds (a location whose real
    // path led out when it was resolved, a link swapped in meanwhile, is then
    // opened where its name leads below the game's folder: not outside).
    HeldPlace place = real.empty() ? HeldPlace() : heldFolderAbove(real);
    if (!place.folder) {
        std::error_code error;
        const std::string named = std::filesystem::absolute(this->folder, error).lexically_normal().string();
        if (!error) place = heldFolderAbove(named.size() > 1 && named.back() == '/' ? named.substr(0, named.size() - 1)
                                                                                      : named);
        if (place.folder) heldBelowPath = joined(place.folder->path(), place.below);
    }
    game = std::move(place.folder);
    belowGame = std::move(place.below);
}

OwnedDescriptor ConfinedFolder::openedFolder(ConfinedFile::Outcome& refusal) const {
    refusal = ConfinedFile::Outcome::Missing;
    if (!game) return openedByPath(refusal);
    // By its real path, the way held no link: a link in its place or in the
    // place of a folder on its way since refuses every name, as one leading
    // out of the game's folder does by its name.
    const bool byRealPath = heldBelowPath.empty();
    OwnedDescriptor opened(openBeneath(game->descriptor(), belowGame.empty() ? "." : belowGame,
                                       O_PATH | O_DIRECTORY, byRealPath));
    if (opened) {
        heldPath = byRealPath ? folderPlacement.realFolder() : heldBelowPath;
        return opened;
    }
    if (errno == ENOSYS || errno == EAGAIN) {
        // Without the call, or renames all the while: opened as elsewhere;
        // but one found by its name alone is walked to from the game's
        // folder, following no link, not opened where its real path led
        // (out of the game's folder, a link swapped in as it was resolved).
        if (byRealPath) return openedByPath(refusal);
        Walk walk = walkWithoutLinks(game->descriptor(), belowGame, true);
        if (walk.outcome == ConfinedFile::Outcome::Opened) {
            heldPath = heldBelowPath;
            return std::move(walk.descriptor);
        }
        if (walk.linkEnd != std::string::npos) refusal = ConfinedFile::Outcome::Outside;
        return OwnedDescriptor();
    }
    if (errno == EXDEV || errno == ELOOP) refusal = ConfinedFile::Outcome::Outside;
    return OwnedDescriptor();
}

OwnedDescriptor ConfinedFolder::openedByPath(ConfinedFile::Outcome& refusal) const {
    const std::string real = folderPlacement.realFolder();
    if (real.empty()) return OwnedDescriptor();
    OwnedDescriptor opened(::open(real.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened) {
        // A link there is no folder to O_NOFOLLOW.
        struct stat now;
        if ((errno == ENOTDIR || errno == ELOOP) && ::lstat(real.c_str(), &now) == 0 && S_ISLNK(now.st_mode))
            refusal = ConfinedFile::Outcome::Outside;
        return OwnedDescriptor();
    }
    struct stat info;
    if (::fstat(opened.get(), &info) != 0) return OwnedDescriptor();
    if (known && heldPath == real && sameFile(info, heldInfo)) return opened;
    // The folder the placement found, or one that lies at its real path: not
    // one a folder above, replaced by a link since, leads to.
    const bool asPlaced = !known && placed && sameFile(info, placedInfo);
    if (!asPlaced && !liesAt(opened.get(), real)) {
        refusal = ConfinedFile::Outcome::Outside;
        return OwnedDescriptor();
    }
    known = true;
    heldPath = real;
    heldInfo = info;
    return opened;
}

ConfinedFile ConfinedFolder::open(const std::string& relativePath) const { return opened(relativePath, false); }

ConfinedFile ConfinedFolder::openFolder(const std::string& relativePath) const {
    return opened(relativePath, true);
}

ConfinedFile ConfinedFolder::opened(const std::string& relativePath, bool folderWanted) const {
    ConfinedFile file;
    const std::lock_guard<std::mutex> lock(guard);
    const OwnedDescriptor folderOpened = openedFolder(file.outcome);
    if (!folderOpened) return file;
    if (openedBeneath(folderOpened.get(), relativePath, folderWanted, file)) return file;
    return walked(folderOpened.get(), relativePath, folderWanted);
}

bool ConfinedFolder::openedBeneath(int top, const std::string& relativePath, bool folderWanted,
                                   ConfinedFile& file) const {
    if (!beneathOpenAvailable() || hasUnwalkableName(relativePath)) return false;
    const int flags = O_RDONLY | (folderWanted ? O_DIRECTORY : O_NONBLOCK | O_NOCTTY);
    // First as named, no link on the way: then the name is where it lies.
    OwnedDescriptor opened(openBeneath(top, relativePath, flags, true));
    const bool throughLink = !opened && errno == ELOOP;
    if (throughLink) opened = OwnedDescriptor(openBeneath(top, relativePath, flags));
    if (!opened) {
        if (errno != ENOENT) return false;  // a link out or an absolute one, a socket, a loop...: walked
        file.outcome = ConfinedFile::Outcome::Missing;
        return true;
    }
    if (::fstat(opened.get(), &file.info) != 0) {
        file.outcome = ConfinedFile::Outcome::Missing;
        return true;
    }
    if (!folderWanted && !S_ISREG(file.info.st_mode)) {
        file.outcome = ConfinedFile::Outcome::NotAFile;
        return true;
    }
    file.outcome = ConfinedFile::Outcome::Opened;
    file.realPath = throughLink ? shownPath(opened.get()) : joined(heldPath, relativePath);
    if (file.realPath.empty()) file.realPath = joined(heldPath, relativePath);
    file.descriptor = std::move(opened);
    return true;
}

ConfinedFile ConfinedFolder::walked(int top, const std::string& relativePath, bool folderWanted) const {
    ConfinedFile file;
    std::string path = relativePath;
    for (int links = 0;; ++links) {
        Walk walk = walkWithoutLinks(top, path, folderWanted);
        if (walk.linkEnd == std::string::npos) {
            file.outcome = walk.outcome;
            if (walk.outcome == ConfinedFile::Outcome::Opened) {
                file.descriptor = std::move(walk.descriptor);
                file.info = walk.info;
                file.realPath = joined(heldPath, path);
            } else if (walk.outcome == ConfinedFile::Outcome::NotAFile) {
                file.info = walk.info;
            }
            return file;
        }
        if (links == mostLinksFollowed) return file;
        // The link is judged by the rule, then the path it resolves to is
        // walked the same way: a link swapped meanwhile is met and judged again.
        const std::string through = path.substr(0, walk.linkEnd);
        const std::string rest = walk.linkEnd < path.size() ? path.substr(walk.linkEnd + 1) : std::string();
        const Placement placement = folderPlacement.place(through);
        if (placement != Placement::Inside) {
            file.outcome = placement == Placement::Outside ? ConfinedFile::Outcome::Outside
                                                           : ConfinedFile::Outcome::Missing;
            return file;
        }
        const std::string target = realPath(folder + "/" + through);
        if (target.empty()) return file;  // gone meanwhile
        const std::string below = heldPath == "/" ? heldPath : heldPath + "/";
        if (target != heldPath && target.compare(0, below.size(), below) != 0) {
            file.outcome = ConfinedFile::Outcome::Outside;
            return file;
        }
        const std::string inside = target == heldPath ? std::string() : target.substr(below.size());
        path = inside.empty() ? rest : rest.empty() ? inside : inside + "/" + rest;
        if (path.empty() && !folderWanted) {
            file.outcome = ConfinedFile::Outcome::NotAFile;  // the folder itself
            file.info = {};
            if (::fstat(top, &file.info) != 0) file.info = {};
            return file;
        }
    }
}

}  // namespace qv::platform
