#include "OgreChanges/CaseBlindFileSystemArchive.h"

#include "OgreChanges/ArchiveFactoryOverride.h"
#include "OgreChanges/BareNameListing.h"
#include "OgreChanges/OgreMedia.h"
#include "Platform/Files/ConfinedNames.h"

#include <OGRE/OgreArchiveManager.h>
#include <OGRE/OgreDataStream.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreResourceGroupManager.h>

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <unordered_map>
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

// Whether listed names (relative to the folder) lie inside it with their
// links followed. A folder's answer serves every name below it, and a name is
// resolved itself only when it is a link: a listing costs one lstat per name
// and one resolution per folder.
class ListedInside {
public:
    ListedInside(const std::string& folder, const qv::platform::FolderPlacement& placement)
        : folder(folder), placement(placement) {}

    bool operator()(const std::string& name) {
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos) {
            auto [parent, added] = parents.try_emplace(name.substr(0, slash), false);
            if (added) parent->second = inside(parent->first);
            if (!parent->second) return false;
        }
        struct stat info;
        if (::lstat((folder + "/" + name).c_str(), &info) != 0) return false;
        return !S_ISLNK(info.st_mode) || inside(name);
    }

private:
    bool inside(const std::string& name) const { return placement.place(name) == qv::platform::Placement::Inside; }

    const std::string& folder;
    const qv::platform::FolderPlacement& placement;
    std::unordered_map<std::string, bool> parents;
};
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
      placement(name),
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
    Ogre::String onDisk = resolveOnDisk(confined.path);
    if (onDisk.empty() || placement.place(onDisk) != qv::platform::Placement::Inside) return "";
    return onDisk;
}

bool CaseBlindFileSystemArchive::reachesOutside(const Ogre::String& filename) const {
    const qv::platform::ConfinedName confined = qv::platform::confineName(filename);
    if (!confined) return false;
    const Ogre::String onDisk = resolveOnDisk(confined.path);
    return !onDisk.empty() && placement.place(onDisk) == qv::platform::Placement::Outside;
}

Ogre::String CaseBlindFileSystemArchive::resolveOnDisk(const Ogre::String& wanted) const {
    if (isRegularFile(mName + "/" + wanted)) return wanted;

    std::string resolved;
    std::string folder = mName;
    size_t start = 0;
    while (start <= wanted.size()) {
        size_t slash = wanted.find('/', start);
        std::string component = wanted.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? wanted.size() + 1 : slash + 1;
        std::string found;
        if (!findEntry(folder, component, found)) break;
        folder += "/" + found;
        resolved += resolved.empty() ? found : "/" + found;
    }
    if (start > wanted.size() && isRegularFile(folder)) return resolved;
    return wanted.find('/') == std::string::npos ? resolveBelow(wanted) : "";
}

void CaseBlindFileSystemArchive::keepInside(Ogre::StringVector& names) const {
    ListedInside inside(mName, placement);
    names.erase(std::remove_if(names.begin(), names.end(), [&](const std::string& name) { return !inside(name); }),
                names.end());
}

void CaseBlindFileSystemArchive::keepInside(Ogre::FileInfoList& infos) const {
    ListedInside inside(mName, placement);
    infos.erase(std::remove_if(infos.begin(), infos.end(),
                               [&](const Ogre::FileInfo& info) { return !inside(info.filename); }),
                infos.end());
}

bool CaseBlindFileSystemArchive::servesRecursiveLocation() const {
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
    namespace fs = std::filesystem;
    std::error_code error;
    std::string exact, blind;
    fs::recursive_directory_iterator it(mName, fs::directory_options::skip_permission_denied, error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (strcasecmp(entry.c_str(), bareName.c_str()) != 0 || !isRegularFile(it->path().string())) continue;
        const std::string relative = it->path().lexically_relative(mName).generic_string();
        std::string& best = entry == bareName ? exact : blind;
        if (best.empty() || relative < best) best = relative;
    }
    return exact.empty() ? blind : exact;
}

Ogre::DataStreamPtr CaseBlindFileSystemArchive::open(const Ogre::String& filename, bool readOnly) const {
    Ogre::String resolved = resolve(filename);
    if (resolved.empty()) {
        const bool leaves = qv::platform::spelledToLeave(filename) || reachesOutside(filename);
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND,
                    "Cannot open file: " + filename + (leaves ? " (it lies outside " + mName + ")" : ""),
                    "FileSystemArchive::open");
    }
    std::string fullPath = mName + "/" + resolved;
    struct stat info;
    ::stat(fullPath.c_str(), &info);
    auto* file = OGRE_NEW_T(std::ifstream, Ogre::MEMCATEGORY_GENERAL)(fullPath.c_str(), std::ios::in | std::ios::binary);
    if (!*file) {
        OGRE_DELETE_T(file, basic_ifstream, Ogre::MEMCATEGORY_GENERAL);
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "Cannot open file: " + filename,
                    "FileSystemArchive::open");
    }
    return Ogre::DataStreamPtr(OGRE_NEW Ogre::FileStreamDataStream(fullPath, file, size_t(info.st_size), true));
}

Ogre::StringVectorPtr CaseBlindFileSystemArchive::list(bool recursive, bool dirs) const {
    Ogre::StringVectorPtr names = listing->list(recursive, dirs);
    keepInside(*names);
    return names;
}

Ogre::FileInfoListPtr CaseBlindFileSystemArchive::listFileInfo(bool recursive, bool dirs) const {
    Ogre::FileInfoListPtr infos = listing->listFileInfo(recursive, dirs);
    keepInside(*infos);
    for (Ogre::FileInfo& info : *infos) info.archive = this;
    return infos;
}

Ogre::StringVectorPtr CaseBlindFileSystemArchive::find(const Ogre::String& pattern, bool recursive,
                                                      bool dirs) const {
    // OGRE's search reads the folder the pattern names, wherever it is.
    if (qv::platform::spelledToLeave(pattern)) return Ogre::StringVectorPtr(new Ogre::StringVector());
    Ogre::StringVectorPtr names = listing->find(pattern, recursive, dirs);
    keepInside(*names);
    // OGRE indexes a location by this search: a recursive one is also
    // indexed under the bare names of its subfolders' files, as the data
    // names them (opening resolves them below, see resolve).
    if (pattern == "*" && recursive && !dirs) appendBareNames(*names);
    return names;
}

Ogre::FileInfoListPtr CaseBlindFileSystemArchive::findFileInfo(const Ogre::String& pattern, bool recursive,
                                                              bool dirs) const {
    if ((searchSuppressed && !ogreMedia) || qv::platform::spelledToLeave(pattern))
        return Ogre::FileInfoListPtr(new Ogre::FileInfoList());
    Ogre::FileInfoListPtr infos = listing->findFileInfo(pattern, recursive, dirs);
    keepInside(*infos);
    for (Ogre::FileInfo& info : *infos) info.archive = this;
    return infos;
}

bool CaseBlindFileSystemArchive::exists(const Ogre::String& filename) const {
    return !resolve(filename).empty();
}

time_t CaseBlindFileSystemArchive::getModifiedTime(const Ogre::String& filename) const {
    struct stat info;
    Ogre::String resolved = resolve(filename);
    if (resolved.empty() || ::stat((mName + "/" + resolved).c_str(), &info) != 0) return 0;
    return info.st_mtime;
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
