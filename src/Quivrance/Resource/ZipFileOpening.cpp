#include "Quivrance/Resource/ZipFileOpening.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "Quivrance/Resource/ZipFileKind.h"

namespace qv::resource {

namespace {

struct PlacedZips {
    std::mutex guard;
    std::map<std::string, ZipPlace> byArchiveName;
};

PlacedZips& placedZips() {
    static PlacedZips zips;
    return zips;
}

// What differs between the file first opened and the one there now; empty
// when it is the same file, unchanged.
std::string differenceOfZipFiles(const struct stat& first, const struct stat& now) {
    if (now.st_dev != first.st_dev || now.st_ino != first.st_ino)
        return "another file (inode " + std::to_string(now.st_ino) + " on device " + std::to_string(now.st_dev) +
               ", where it was inode " + std::to_string(first.st_ino) + " on device " +
               std::to_string(first.st_dev) + ")";
    if (now.st_size != first.st_size)
        return "the file changed: " + std::to_string(now.st_size) + " bytes, where it had " +
               std::to_string(first.st_size);
    // What changes its bytes moves its modification time; a change of its
    // metadata alone (a chmod, a hard link made to it, its access time set)
    // moves only its change time, and the bytes read on are the same.
    if (now.st_mtim.tv_sec != first.st_mtim.tv_sec || now.st_mtim.tv_nsec != first.st_mtim.tv_nsec)
        return "the file changed: its modification time is not what it was";
    return std::string();
}

// Where the place's name leads now, to say what lies there; empty while its
// folder is not there.
std::string pathOfPlace(const ZipPlace& place) {
    const std::string folder = place.folder->placement().realFolder();
    return folder.empty() ? folder : folder + "/" + place.path;
}

}  // namespace

void placeZip(const std::string& archiveName, ZipPlace place) {
    PlacedZips& zips = placedZips();
    const std::lock_guard<std::mutex> lock(zips.guard);
    zips.byArchiveName[archiveName] = std::move(place);
}

ZipPlace zipPlaceOf(const std::string& archiveName) {
    {
        PlacedZips& zips = placedZips();
        const std::lock_guard<std::mutex> lock(zips.guard);
        const auto found = zips.byArchiveName.find(archiveName);
        if (found != zips.byArchiveName.end()) return found->second;
    }
    const std::size_t slash = archiveName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : archiveName.substr(0, slash);
    const std::string file = slash == std::string::npos ? archiveName : archiveName.substr(slash + 1);
    return ZipPlace{std::make_shared<const qv::platform::ConfinedFolder>(folder), "its folder " + folder, file};
}

ZipFile::ZipFile(ZipPlace place) : place(std::move(place)) {}

ZipFile::Opened ZipFile::open() {
    Opened file = opened();
    if (file.descriptor && ::fstat(file.descriptor.get(), &first) != 0) {
        file.descriptor = qv::platform::OwnedDescriptor();
        file.refusal = Opened::Refusal::Missing;
        file.reason = "it cannot be read";
    }
    return file;
}

ZipFile::Opened ZipFile::reopen() const {
    Opened file = opened();
    if (!file.descriptor) return file;
    struct stat now {};
    const std::string difference =
        ::fstat(file.descriptor.get(), &now) == 0 ? differenceOfZipFiles(first, now) : "it cannot be read";
    if (difference.empty()) return file;
    file.descriptor = qv::platform::OwnedDescriptor();
    file.refusal = Opened::Refusal::Changed;
    file.reason = "it is not the file whose directory was read when it was opened: " + difference;
    return file;
}

ZipFile::Opened ZipFile::opened() const {
    using Outcome = qv::platform::ConfinedFile::Outcome;
    qv::platform::ConfinedFile confined = place.folder->open(place.path);
    Opened file;
    switch (confined.outcome) {
    case Outcome::Opened:
        file.descriptor = std::move(confined.descriptor);
        break;
    case Outcome::Missing: {
        file.refusal = Opened::Refusal::Missing;
        // What it is, only to say it: nothing is opened or read by the name.
        // One that is there and cannot be opened (no permission, a name too
        // long) keeps zziplib's word.
        struct stat there {};
        const std::string path = pathOfPlace(place);
        file.reason = path.empty() || (::lstat(path.c_str(), &there) != 0 && errno == ENOENT)
                          ? "there is no such file"
                          : "Unable to read zip file.";
        break;
    }
    case Outcome::Outside:
        file.refusal = Opened::Refusal::Outside;
        file.reason = "it lies outside " + place.folderName + ": a symbolic link on its way leads out of it";
        break;
    case Outcome::NotAFile:
        file.refusal = Opened::Refusal::NotAFile;
        // What the open found there (not what the name leads to by then).
        file.reason = confined.info.st_mode != 0 && !S_ISREG(confined.info.st_mode)
                          ? notAFileReason(confined.info.st_mode)
                          : "it is no file: zips are read from files only";
        break;
    }
    return file;
}

}  // namespace qv::resource
