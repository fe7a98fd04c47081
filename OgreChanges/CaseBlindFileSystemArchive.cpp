#include "OgreChanges/CaseBlindFileSystemArchive.h"

#include "OgreChanges/ArchiveFactoryOverride.h"
#include "OgreChanges/BareNameListing.h"
#include "OgreChanges/OgreMedia.h"
#include "OgreChanges/OpenedFileStream.h"
#include "OgreChanges/RefusedScripts.h"
#include "OgreChanges/ResourceGroups.h"
#include "Platform/Files/FileKinds.h"
#include "Platform/Files/ConfinedNames.h"
#include "Platform/Files/FolderFiles.h"

#include <OGRE/OgreArchiveManager.h>
#include <OGRE/OgreDataStream.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreFileSystem.h>
#include <OGRE/OgreResourceGroupManager.h>

#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv::ogre {

namespace {
bool searchSuppressed = false;
const Ogre::String fileSystemType = "FileSystem";

bool isRegularFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Finds one path component in a folder whatever its letter case; the exact
// name wins when present.
bool findEntry(const std::string& folder, const std::string& component, std::string& found) {
    std::error_code error;
    if (std::filesystem::exists(folder + "/" + component, error)) {
        found = component;
        return true;
    }
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
        std::string entry = it->path().filename().string();
        if (strcasecmp(entry.c_str(), component.c_str()) == 0) {
            found = entry;
            return true;
        }
    }
    return false;
}

// OGRE's pattern of a search split into the folder it names (with its
// slash) and the mask of names within it; "*.*" is every name, as OGRE has it.
std::pair<std::string, std::string> folderAndMask(const std::string& pattern) {
    const size_t slash = pattern.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    for (char& c : folder)
        if (c == '\\') c = '/';
    if (mask == "*.*") mask = "*";
    return {folder, mask};
}
}  // namespace

std::string resolveCaseBlindPath(const std::string& path) {
    std::error_code error;
    if (path.empty() || std::filesystem::exists(path, error)) return path;
    std::string normal = path;
    for (char& c : normal) {
        if (c == '\\') c = '/';
    }
    const bool absolute = normal[0] == '/';
    std::string folder = absolute ? "/" : ".";  // the folder the next name is looked for in
    std::string resolved = absolute ? "/" : "";
    size_t start = 0;
    while (start <= normal.size()) {
        size_t slash = normal.find('/', start);
        std::string component = normal.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? normal.size() + 1 : slash + 1;
        if (component.empty()) continue;
        std::string found = component;
        if (component != "." && component != ".." && !findEntry(folder, component, found)) return path;
        folder += "/" + found;
        resolved += (resolved.empty() || resolved == "/" ? "" : "/") + found;
    }
    return resolved;
}

void setFileSystemSearchSuppressed(bool suppressed) { searchSuppressed = suppressed; }
bool fileSystemSearchSuppressed() { return searchSuppressed; }

CaseBlindFileSystemArchive::CaseBlindFileSystemArchive(const Ogre::String& name, Ogre::Archive* listing)
    : Ogre::Archive(name, fileSystemType),
      listing(listing),
      files(name),
      folderNames(name, files),
      ogreMedia(isOgreMediaLocation(name)) {}

CaseBlindFileSystemArchive::~CaseBlindFileSystemArchive() {
    if (Ogre::ArchiveFactory* original = originalArchiveFactory(fileSystemType)) {
        original->destroyInstance(listing);
    }
}

void CaseBlindFileSystemArchive::load() { listing->load(); }
void CaseBlindFileSystemArchive::unload() { listing->unload(); }

Ogre::String CaseBlindFileSystemArchive::resolve(const Ogre::String& filename) const {
    const qv::platform::ConfinedName confined = qv::platform::confineName(filename);
    if (!confined) return "";
    const FolderListings::Found onDisk = resolveOnDisk(confined.path);
    if (onDisk.path.empty()) return "";
    // A path without links stays in the folder.
    if (onDisk.throughLink && files.placement().place(onDisk.path) != qv::platform::Placement::Inside) return "";
    return onDisk.path;
}

qv::platform::ConfinedFile CaseBlindFileSystemArchive::openedAsNamed(const Ogre::String& filename) const {
    const qv::platform::ConfinedName confined = qv::platform::confineName(filename);
    if (!confined) return qv::platform::ConfinedFile();
    // Where the name leads now, whatever the folders' readings say: the path
    // they give, else its own spelling, as the file would be opened.
    std::string onDisk = resolveOnDisk(confined.path).path;
    if (onDisk.empty()) onDisk = confined.path;
    return files.open(onDisk);
}

bool CaseBlindFileSystemArchive::reachesOutside(const Ogre::String& filename) const {
    return openedAsNamed(filename).outcome == qv::platform::ConfinedFile::Outcome::Outside;
}

mode_t CaseBlindFileSystemArchive::noFileKind(const Ogre::String& filename) const {
    const qv::platform::ConfinedFile file = openedAsNamed(filename);
    return file.outcome == qv::platform::ConfinedFile::Outcome::NotAFile ? file.info.st_mode : 0;
}

FolderListings::Found CaseBlindFileSystemArchive::resolveOnDisk(const Ogre::String& wanted) const {
    FolderListings::Found found = folderNames.file(wanted);
    if (!found.path.empty()) return found;
    // A file written since its folder was read, under the name asked: found
    // as OGRE's own folder archive finds a name, and the folders changed
    // since read anew. Those alone: a folder that opens its files but lists
    // none (no read permission) would otherwise have every lookup there read
    // the whole location again.
    if (isRegularFile(mName + "/" + wanted)) {
        dropChangedReadings();
        return FolderListings::Found{wanted, true};
    }
    if (wanted.find('/') == std::string::npos) return FolderListings::Found{resolveBelow(wanted), false};
    return FolderListings::Found();
}

std::vector<qv::platform::FolderEntry> CaseBlindFileSystemArchive::listed(const Ogre::String& pattern, bool recursive,
                                                                         bool dirs) const {
    // Named apart: a lambda captures no structured binding in C++17.
    const std::pair<std::string, std::string> split = folderAndMask(pattern);
    const std::string& folder = split.first;
    const std::string& mask = split.second;
    Walk walk = walked(folder, recursive, Ogre::FileSystemArchiveFactory::getIgnoreHidden());
    std::vector<qv::platform::FolderEntry>& entries = walk.entries;
    if (!walk.pastLength.empty()) {
        std::lock_guard<std::mutex> lock(pastLengthGuard);
        for (std::string& path : walk.pastLength)
            if (pastLengthMet.insert(path).second) pastLengthUntold.push_back(std::move(path));
    }
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const qv::platform::FolderEntry& entry) {
                                     const size_t slash = entry.path.rfind('/');
                                     const std::string name =
                                         slash == std::string::npos ? entry.path : entry.path.substr(slash + 1);
                                     return entry.isFolder != dirs || ::fnmatch(mask.c_str(), name.c_str(), 0) != 0;
                                 }),
                  entries.end());
    return std::move(walk.entries);
}

CaseBlindFileSystemArchive::Walk CaseBlindFileSystemArchive::walked(const std::string& folder, bool recursive,
                                                                    bool skipHidden) const {
    dropChangedReadings();
    std::lock_guard<std::mutex> lock(walksGuard);
    if (auto made = walks.find({folder, recursive, skipHidden}); made != walks.end()) {
        const Walk& kept = *made->second;
        if (!kept.entries.empty() ||
            qv::platform::sameChangeTime(qv::platform::folderChangeTime(mName + "/" + folder), kept.emptyChanged))
            return kept;
        walks.erase(made);
    }
    auto made = std::make_shared<Walk>();
    qv::platform::FolderWalk how;
    how.recursive = recursive;
    how.skipHidden = skipHidden;
    how.pastPathLength = &made->pastLength;
    how.reader = folderNames.reader();
    made->entries = qv::platform::listFolder(mName, folder, how);
    // The folder searched may not be there yet, and then was not read.
    if (made->entries.empty()) made->emptyChanged = qv::platform::folderChangeTime(mName + "/" + folder);
    walks[{folder, recursive, skipHidden}] = made;
    return *made;
}

std::uint64_t CaseBlindFileSystemArchive::fileSize(const std::string& path) const {
    std::lock_guard<std::mutex> lock(walksGuard);
    auto [size, added] = sizes.try_emplace(path, 0);
    struct stat info;
    if (added && ::stat((mName + "/" + path).c_str(), &info) == 0) size->second = std::uint64_t(info.st_size);
    return size->second;
}

void CaseBlindFileSystemArchive::dropChangedReadings() const {
    std::lock_guard<std::mutex> lock(walksGuard);
    if (folderNames.dropChanged()) {
        walks.clear();
        sizes.clear();
    }
}

void CaseBlindFileSystemArchive::forgetReadings() const {
    folderNames.forget();
    std::lock_guard<std::mutex> lock(walksGuard);
    walks.clear();
    sizes.clear();
}

Ogre::StringVectorPtr CaseBlindFileSystemArchive::names(const Ogre::String& pattern, bool recursive, bool dirs) const {
    Ogre::StringVectorPtr names(new Ogre::StringVector());
    for (qv::platform::FolderEntry& entry : listed(pattern, recursive, dirs)) names->push_back(std::move(entry.path));
    return names;
}

Ogre::FileInfoListPtr CaseBlindFileSystemArchive::infos(const Ogre::String& pattern, bool recursive, bool dirs) const {
    Ogre::FileInfoListPtr infos(new Ogre::FileInfoList());
    for (const qv::platform::FolderEntry& entry : listed(pattern, recursive, dirs)) {
        Ogre::FileInfo info;
        info.archive = this;
        info.filename = entry.path;
        const size_t slash = entry.path.rfind('/');
        info.path = slash == std::string::npos ? std::string() : entry.path.substr(0, slash + 1);
        info.basename = entry.path.substr(info.path.size());
        info.compressedSize = info.uncompressedSize = entry.isFolder ? 0 : size_t(fileSize(entry.path));
        infos->push_back(std::move(info));
    }
    return infos;
}

bool CaseBlindFileSystemArchive::servesRecursiveLocation() const {
    // OGRE searches every name of a location it adds, recursively when the
    // location is: a folder never so searched serves none, without a look
    // at every location of every group (a name that many flat locations
    // lack would cost the square of their number).
    if (!searchedRecursively) return false;
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (!groups) return false;
    for (const Ogre::String& group : groups->getResourceGroups()) {
        for (const Ogre::ResourceGroupManager::ResourceLocation& location : groups->getResourceLocationList(group)) {
            if (location.archive == this && location.recursive) return true;
        }
    }
    return false;
}

// OGRE 1.12 indexes the files of a recursive location under their paths
// only; the game's data names them by their bare name, as older OGRE indexed
// them too. The exact name wins over one in another letter case; among equal
// candidates the smallest path, so the choice does not depend on the order
// the folder is read in.
Ogre::String CaseBlindFileSystemArchive::resolveBelow(const Ogre::String& bareName) const {
    if (!servesRecursiveLocation()) return "";
    // By path: the first of the exact name, else the first in another case
    // (hidden ones too: a name the data spells opens what the disk has); a
    // link leading out of the folder is not the location's, nor listed.
    const std::vector<std::string> files = folderNames.filesBelow(bareName);
    for (const std::string& file : files)
        if (file.compare(file.rfind('/') + 1, std::string::npos, bareName) == 0) return file;
    return files.empty() ? std::string() : files.front();
}

qv::platform::ConfinedFile CaseBlindFileSystemArchive::openOnDisk(const Ogre::String& filename,
                                                                   Ogre::String& resolved) const {
    using Outcome = qv::platform::ConfinedFile::Outcome;
    resolved = resolve(filename);
    qv::platform::ConfinedFile file;
    if (resolved.empty()) return file;
    file = files.open(resolved);
    if (file.outcome == Outcome::Missing || file.outcome == Outcome::NotAFile) {
        // Gone since its folder was read: read the folders anew.
        forgetReadings();
        resolved = resolve(filename);
        if (!resolved.empty()) file = files.open(resolved);
    }
    return file;
}

Ogre::DataStreamPtr CaseBlindFileSystemArchive::open(const Ogre::String& filename, bool readOnly) const {
    const bool scriptsParse = qv::ogre::takeAnnouncedScript(filename);
    Ogre::String resolved;
    qv::platform::ConfinedFile file = openOnDisk(filename, resolved);
    if (file.outcome != qv::platform::ConfinedFile::Outcome::Opened) {
        const bool leaves = qv::platform::spelledToLeave(filename) ||
                            file.outcome == qv::platform::ConfinedFile::Outcome::Outside || reachesOutside(filename);
        const mode_t kind = file.outcome == qv::platform::ConfinedFile::Outcome::NotAFile ? file.info.st_mode : 0;
        // A script refused since its folder was read is passed over (RefusedScripts.h).
        const std::string why = leaves ? "it lies outside " + mName + " (a symbolic link leads out of it)"
                                : kind ? "it is " + qv::platform::fileKindText(kind) + ", not a file"
                                       : "it cannot be opened (it is gone, or may not be read)";
        if (scriptsParse)
            if (Ogre::DataStreamPtr empty = qv::ogre::refusedScriptReadEmpty(mName + "/" + filename, why)) return empty;
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND,
                    "Cannot open file: " + filename +
                        (leaves ? " (it lies outside " + mName + ")"
                                : kind ? " (it is " + qv::platform::fileKindText(kind) + ", not a file)" : ""),
                    "FileSystemArchive::open");
    }
    return Ogre::DataStreamPtr(OGRE_NEW OpenedFileStream(mName + "/" + resolved, std::move(file)));
}

Ogre::StringVectorPtr CaseBlindFileSystemArchive::list(bool recursive, bool dirs) const {
    return names("*", recursive, dirs);
}

Ogre::FileInfoListPtr CaseBlindFileSystemArchive::listFileInfo(bool recursive, bool dirs) const {
    return infos("*", recursive, dirs);
}

Ogre::StringVectorPtr CaseBlindFileSystemArchive::find(const Ogre::String& pattern, bool recursive,
                                                      bool dirs) const {
    // OGRE's search reads the folder the pattern names, wherever it is.
    if (qv::platform::spelledToLeave(pattern)) return Ogre::StringVectorPtr(new Ogre::StringVector());
    Ogre::StringVectorPtr found = names(pattern, recursive, dirs);
    // OGRE indexes a location by this search: a recursive one is also
    // indexed under the bare names of its subfolders' files, as the data
    // names them (opening resolves them below, see resolve).
    if (pattern == "*" && recursive && !dirs) {
        searchedRecursively = true;
        appendBareNames(*found);
    }
    return found;
}

Ogre::FileInfoListPtr CaseBlindFileSystemArchive::findFileInfo(const Ogre::String& pattern, bool recursive,
                                                              bool dirs) const {
    if ((searchSuppressed && !ogreMedia) || qv::platform::spelledToLeave(pattern))
        return Ogre::FileInfoListPtr(new Ogre::FileInfoList());
    return infos(pattern, recursive, dirs);
}

std::vector<std::string> CaseBlindFileSystemArchive::takePathsPastLength() const {
    std::lock_guard<std::mutex> lock(pastLengthGuard);
    return std::exchange(pastLengthUntold, {});
}

bool CaseBlindFileSystemArchive::exists(const Ogre::String& filename) const {
    return !resolve(filename).empty();
}

time_t CaseBlindFileSystemArchive::getModifiedTime(const Ogre::String& filename) const {
    Ogre::String resolved;
    const qv::platform::ConfinedFile file = openOnDisk(filename, resolved);
    return file.outcome == qv::platform::ConfinedFile::Outcome::Opened ? file.info.st_mtime : 0;
}

const Ogre::String& CaseBlindFileSystemArchiveFactory::getType() const { return fileSystemType; }

Ogre::Archive* CaseBlindFileSystemArchiveFactory::createInstance(const Ogre::String& name, bool readOnly) {
    Ogre::ArchiveFactory* original = originalArchiveFactory(fileSystemType);
    if (!original || original == this) {
        OGRE_EXCEPT(Ogre::Exception::ERR_INTERNAL_ERROR, "OGRE's file-system archive is not registered",
                    "CaseBlindFileSystemArchiveFactory::createInstance");
    }
    return OGRE_NEW CaseBlindFileSystemArchive(name, original->createInstance(name, readOnly));
}

void CaseBlindFileSystemArchiveFactory::destroyInstance(Ogre::Archive* archive) { OGRE_DELETE archive; }

namespace {
// Folder locations added before this archive served the kind (OGRE's media,
// which the core adds as it starts) move onto it, so that no folder of any
// group, which the engine's search looks through for any name, reads outside
// itself. OGRE shares one archive per folder: every location of the old one
// is taken away before it goes, then each group gets its locations back in
// their order.
void moveEarlierFolderLocations() {
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (!groups) return;
    struct Location {
        std::string name, type;
        bool recursive;
    };
    std::vector<std::pair<std::string, std::vector<Location>>> moved;
    std::set<std::string> oldFolders;
    for (const Ogre::String& group : groups->getResourceGroups()) {
        std::vector<Location> locations;
        bool hasOld = false;
        for (const Ogre::ResourceGroupManager::ResourceLocation& location : groups->getResourceLocationList(group)) {
            const Ogre::Archive& archive = *location.archive;
            locations.push_back({archive.getName(), archive.getType(), location.recursive});
            if (archive.getType() != fileSystemType || dynamic_cast<const CaseBlindFileSystemArchive*>(&archive))
                continue;
            hasOld = true;
            oldFolders.insert(archive.getName());
        }
        if (hasOld) moved.emplace_back(group, std::move(locations));
    }
    for (const auto& [group, locations] : moved)
        for (const Location& location : locations) groups->removeResourceLocation(location.name, group);
    for (const std::string& folder : oldFolders) Ogre::ArchiveManager::getSingleton().unload(folder);
    for (const auto& [group, locations] : moved)
        for (const Location& location : locations)
            groups->addResourceLocation(location.name, location.type, group, location.recursive);
}
}  // namespace

void installCaseBlindFileSystem() {
    static CaseBlindFileSystemArchiveFactory factory;
    replaceArchiveFactory(&factory);
    moveEarlierFolderLocations();
}

mode_t someFolderLocationNoFileKind(const std::string& name) {
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (!groups) return 0;
    for (const std::string& group : groupsInSearchOrder()) {
        if (!groups->resourceGroupExists(group)) continue;
        for (const Ogre::ResourceGroupManager::ResourceLocation& location : groups->getResourceLocationList(group)) {
            const auto* folder = dynamic_cast<const CaseBlindFileSystemArchive*>(location.archive);
            if (const mode_t kind = folder ? folder->noFileKind(name) : 0) return kind;
        }
    }
    return 0;
}

bool someFolderLocationReachesOutside(const std::string& name) {
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (!groups) return false;
    for (const Ogre::String& group : groups->getResourceGroups()) {
        for (const Ogre::ResourceGroupManager::ResourceLocation& location : groups->getResourceLocationList(group)) {
            const auto* folder = dynamic_cast<const CaseBlindFileSystemArchive*>(location.archive);
            if (folder && folder->reachesOutside(name)) return true;
        }
    }
    return false;
}

}  // namespace qv::ogre
