#include "OgreChanges/CaseBlindFileSystemArchive.h"

#include "OgreChanges/ArchiveFactoryOverride.h"

#include <OGRE/OgreDataStream.h>
#include <OGRE/OgreException.h>

#include <strings.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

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
}  // namespace

void setFileSystemSearchSuppressed(bool suppressed) { searchSuppressed = suppressed; }
bool fileSystemSearchSuppressed() { return searchSuppressed; }

CaseBlindFileSystemArchive::CaseBlindFileSystemArchive(const Ogre::String& name, Ogre::Archive* listing)
    : Ogre::Archive(name, fileSystemType), listing(listing) {}

CaseBlindFileSystemArchive::~CaseBlindFileSystemArchive() {
    if (Ogre::ArchiveFactory* original = originalArchiveFactory(fileSystemType)) {
        original->destroyInstance(listing);
    }
}

void CaseBlindFileSystemArchive::load() { listing->load(); }
void CaseBlindFileSystemArchive::unload() { listing->unload(); }

Ogre::String CaseBlindFileSystemArchive::resolve(const Ogre::String& filename) const {
    std::string wanted = filename;
    for (char& c : wanted) {
        if (c == '\\') c = '/';
    }
    if (wanted.empty()) return "";
    if (isRegularFile(mName + "/" + wanted)) return wanted;

    std::string resolved;
    std::string folder = mName;
    size_t start = 0;
    while (start <= wanted.size()) {
        size_t slash = wanted.find('/', start);
        std::string component = wanted.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? wanted.size() + 1 : slash + 1;
        if (component.empty() || component == ".") continue;
        std::string found;
        if (!findEntry(folder, component, found)) return "";
        folder += "/" + found;
        resolved += resolved.empty() ? found : "/" + found;
    }
    return isRegularFile(folder) ? resolved : "";
}

Ogre::DataStreamPtr CaseBlindFileSystemArchive::open(const Ogre::String& filename, bool readOnly) const {
    Ogre::String resolved = resolve(filename);
    if (resolved.empty()) {
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "Cannot open file: " + filename,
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
    return listing->list(recursive, dirs);
}

Ogre::FileInfoListPtr CaseBlindFileSystemArchive::listFileInfo(bool recursive, bool dirs) const {
    Ogre::FileInfoListPtr infos = listing->listFileInfo(recursive, dirs);
    for (Ogre::FileInfo& info : *infos) info.archive = this;
    return infos;
}

Ogre::StringVectorPtr CaseBlindFileSystemArchive::find(const Ogre::String& pattern, bool recursive,
                                                      bool dirs) const {
    return listing->find(pattern, recursive, dirs);
}

Ogre::FileInfoListPtr CaseBlindFileSystemArchive::findFileInfo(const Ogre::String& pattern, bool recursive,
                                                              bool dirs) const {
    if (searchSuppressed) return Ogre::FileInfoListPtr(new Ogre::FileInfoList());
    Ogre::FileInfoListPtr infos = listing->findFileInfo(pattern, recursive, dirs);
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

void installCaseBlindFileSystem() {
    static CaseBlindFileSystemArchiveFactory factory;
    replaceArchiveFactory(&factory);
}

}  // namespace qv::ogre
