#include "Quivrance/Resource/ZipArchive.h"

#include "OgreChanges/ArchiveFactoryOverride.h"
#include "OgreChanges/BareNameListing.h"
#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "OgreChanges/RefusedScripts.h"
#include "Platform/Files/ConfinedNames.h"
#include "Platform/Files/DataSizeBounds.h"
#include "Quivrance/Resource/Crc32.h"
#include "Quivrance/Resource/ScrambledZipIo.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Resource/Zip64Forms.h"
#include "Quivrance/Resource/ZipFileKind.h"
#include "Quivrance/Resource/ZipRepeatedBytes.h"

#include <OGRE/OgreException.h>
#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreStringConverter.h>

#include <zzip/lib.h>
#include <zzip/file.h>
#include <zzip/plugin.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

namespace qv::resource {

namespace {
// Entries are found by file name alone, whatever their letter case.
const Ogre::String zipType = "Zip";

std::list<const ZipArchive*>& openList() {
    static std::list<const ZipArchive*> archives;
    return archives;
}

// Data authored on Windows names entries with backslashes; zziplib only knows
// the forward slash.
std::string forwardSlashes(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// The key of an entry: its file name without folders, with ASCII letters in
// lower case (as the C locale's tolower, without a call per letter).
std::string fileNameKey(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string key(name.size() - start, '\0');
    for (size_t i = start; i < name.size(); ++i) {
        const char c = name[i];
        key[i - start] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return key;
}

[[noreturn]] void damagedEntry(const std::string& package, const std::string& entry, const std::string& why,
                               const char* source) {
    throw ZipEntryDamaged(Ogre::Exception::ERR_INVALID_STATE, package + ": entry '" + entry + "' is damaged: " + why,
                          source, __FILE__, __LINE__);
}

std::string zzipErrorText(int error) {
    switch (error) {
    case ZZIP_NO_ERROR: return "";
    case ZZIP_OUTOFMEM: return "Out of memory.";
    case ZZIP_DIR_OPEN:
    case ZZIP_DIR_STAT:
    case ZZIP_DIR_SEEK:
    case ZZIP_DIR_READ: return "Unable to read zip file.";
    case ZZIP_UNSUPP_COMPR: return "Unsupported compression format.";
    case ZZIP_CORRUPTED: return "Corrupted archive.";
    default: return "Unknown error.";
    }
}

// Reads count bytes at offset through the directory's I/O (unscrambled).
bool readZipBytes(ZZIP_DIR* dir, zzip_off_t offset, unsigned char* bytes, std::size_t count) {
    if (dir->io->fd.seeks(dir->fd, offset, SEEK_SET) != offset) return false;
    for (std::size_t done = 0; done < count;) {
        const zzip_ssize_t got = dir->io->fd.read(dir->fd, bytes + done, count - done);
        if (got <= 0) return false;
        done += std::size_t(got);
    }
    return true;
}

uint32_t littleEndianAt(const unsigned char* bytes, std::size_t size) {
    uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

// The offset of the local header whose bytes the entry at `at` says it
// repeats (ZipRepeatedBytes.h), or `at` when its header says none.
uint32_t repeatedBytesOffset(ZZIP_DIR* dir, uint32_t at) {
    // The local header: 30 bytes, the name's and the extra field's lengths at 26 and 28.
    unsigned char header[30];
    if (!readZipBytes(dir, zzip_off_t(at), header, sizeof header) || littleEndianAt(header, 4) != 0x04034b50)
        return at;
    const uint32_t nameSize = littleEndianAt(header + 26, 2), extraSize = littleEndianAt(header + 28, 2);
    std::vector<unsigned char> extra(extraSize);
    if (extra.empty() || !readZipBytes(dir, zzip_off_t(at) + 30 + nameSize, extra.data(), extra.size())) return at;
    for (std::size_t field = 0; field + 4 <= extra.size();) {
        const uint32_t id = littleEndianAt(&extra[field], 2), size = littleEndianAt(&extra[field + 2], 2);
        if (field + 4 + size > extra.size()) break;
        if (id == repeatedBytesField && size == repeatedBytesFieldSize)
            return littleEndianAt(&extra[field + 4], repeatedBytesFieldSize);
        field += 4 + size;
    }
    return at;
}

std::string withoutFullStop(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

ZipDirectory::~ZipDirectory() {
    if (!dir) return;
    // A suspended directory has no file: give it a harmless one to close.
    if (!fileOpen) dir->fd = ::open("/dev/null", O_RDONLY);
    zzip_dir_close(dir);
}

const ZipEntry* ZipDirectory::find(const std::string& anyName) const {
    auto found = byFileName.find(fileNameKey(anyName));
    return found == byFileName.end() ? nullptr : &found->second;
}

ZipArchive::ZipArchive(const Ogre::String& name, const Ogre::String& type) : Ogre::Archive(name, type) {}

ZipArchive::~ZipArchive() { unload(); }

const std::list<const ZipArchive*>& ZipArchive::openArchives() { return openList(); }

void ZipArchive::checkZzipError(int error, const std::string& operation) const {
    if (error == ZZIP_NO_ERROR) return;
    OGRE_EXCEPT(Ogre::Exception::ERR_INTERNAL_ERROR,
                mName + " - error whilst " + operation + ": " + zzipErrorText(error), "ZipArchive::checkZzipError");
}

void ZipArchive::load() {
    if (directory) return;
    auto placed = std::make_unique<ZipFile>(zipPlaceOf(mName));
    ZipFile::Opened zip = placed->open();
    if (!zip.descriptor) {
        const std::string description = mName + " - error whilst opening archive: " + zip.reason;
        if (zip.refusal == ZipFile::Opened::Refusal::Outside)
            throw ZipLiesOutside(Ogre::Exception::ERR_FILE_NOT_FOUND, description, "ZipArchive::checkZzipError",
                                 __FILE__, __LINE__);
        OGRE_EXCEPT(Ogre::Exception::ERR_INTERNAL_ERROR, description, "ZipArchive::checkZzipError");
    }
    // zziplib reads the 16-bit count of a zip's closing record alone: a zip
    // of more entries, counted by the format's 64-bit extension, is refused
    // rather than read in part. Its other 64-bit forms are read for zziplib.
    Zip64Reading zip64 = zip64Reading(zip.descriptor.get());
    if (zip64.entryCount > 0xFFFF)
        OGRE_EXCEPT(Ogre::Exception::ERR_INTERNAL_ERROR,
                    mName + " - error whilst opening archive: it holds " + std::to_string(zip64.entryCount) +
                        " entries, more than the 65535 the game's zip reader reads: keep at most 65535 files in a zip",
                    "ZipArchive::checkZzipError");
    if (!zip64.refusal.empty())
        OGRE_EXCEPT(Ogre::Exception::ERR_INTERNAL_ERROR, mName + " - error whilst opening archive: " + zip64.refusal,
                    "ZipArchive::checkZzipError");
    // zziplib is given a copy of the descriptor, which it closes with its
    // directory (and when it refuses the file); the one opened stays to say
    // what a file zziplib refuses is.
    const int fd = ::fcntl(zip.descriptor.get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) checkZzipError(ZZIP_DIR_OPEN, "opening archive");
    readThroughWindow(fd);
    if (!zip64.amendments.empty() && !amendReads(fd, std::move(zip64.amendments))) {
        scrambledZipIo()->fd.close(fd);
        checkZzipError(ZZIP_OUTOFMEM, "opening archive");
    }
    zzip_error_t error = ZZIP_NO_ERROR;
    ZZIP_DIR* dir = zzip_dir_fdopen_ext_io(fd, &error, nullptr, scrambledZipIo());
    if (!dir) {
        // Closed by zziplib unless it failed before it held it (out of memory).
        struct stat copy {};
        if (::fstat(fd, &copy) == 0 && copy.st_dev == placed->status().st_dev &&
            copy.st_ino == placed->status().st_ino)
            scrambledZipIo()->fd.close(fd);
        // zziplib's own word for an empty, cut or foreign file is "Unknown
        // error": what the file is is said instead, as its errors are.
        const std::string reason = unopenableZipReason(zip.descriptor.get(), mName);
        if (!reason.empty())
            OGRE_EXCEPT(Ogre::Exception::ERR_INTERNAL_ERROR, mName + " - error whilst opening archive: " + reason,
                        "ZipArchive::checkZzipError");
        // zziplib reports a file that is no zip as "no error" with no directory.
        checkZzipError(error == ZZIP_NO_ERROR ? ZZIP_CORRUPTED : error, "opening archive");
    }
    auto opened = std::make_shared<ZipDirectory>();
    opened->name = mName;
    opened->dir = dir;
    opened->fileOpen = true;

    opened->fileSize = uint64_t(placed->status().st_size);

    entries.clear();
    // The entries so far by what their directory says of their bytes: an
    // entry repeating an earlier one's bytes (ZipRepeatedBytes.h) is taken
    // at its word only when that entry's record says the same.
    using BytesKey = std::tuple<uint32_t, uint32_t, uint32_t, uint8_t>;
    std::map<BytesKey, std::vector<uint32_t>> earlierBytes;
    ZZIP_DIRENT entry;
    for (;;) {
        // zzip_dir_read reports the record it stands on; the record also
        // holds the CRC.
        const zzip_dir_hdr* record = dir->hdr;
        if (!zzip_dir_read(dir, &entry)) break;
        if (qv::platform::spelledToLeave(entry.d_name)) continue;
        Ogre::FileInfo info;
        info.archive = this;
        Ogre::StringUtil::splitFilename(entry.d_name, info.basename, info.path);
        info.filename = entry.d_name;
        // zziplib's entry gives the sizes as ints: 2 GiB and more read
        // negative there, not in the record.
        info.compressedSize = record ? size_t(record->d_csize) : size_t(uint32_t(entry.d_csize));
        info.uncompressedSize = record ? size_t(record->d_usize) : size_t(uint32_t(entry.st_size));
        if (info.basename.empty()) {
            // A folder entry: its name ends with the slash.
            info.filename = info.filename.substr(0, info.filename.length() - 1);
            Ogre::StringUtil::splitFilename(info.filename, info.basename, info.path);
            info.compressedSize = size_t(-1);
        } else if (record) {
            ZipEntry found;
            found.name = entry.d_name;
            found.record = record;
            found.compressedSize = record->d_csize;
            found.size = record->d_usize;
            found.crc = record->d_crc32;
            found.method = record->d_compr;
            found.bytesAt = record->d_off;
            std::vector<uint32_t>& alike =
                earlierBytes[BytesKey{found.crc, found.compressedSize, found.size, found.method}];
            if (!alike.empty() && std::find(alike.begin(), alike.end(), found.bytesAt) == alike.end()) {
                const uint32_t repeated = repeatedBytesOffset(dir, found.bytesAt);
                if (std::find(alike.begin(), alike.end(), repeated) != alike.end()) found.bytesAt = repeated;
            }
            alike.push_back(record->d_off);
            opened->byFileName.emplace(fileNameKey(found.name), std::move(found));
        }
        entries.push_back(info);
    }
    makeRoom();
    file = std::move(placed);
    directory = opened;
    openList().push_front(this);
}

void ZipArchive::unload() {
    openList().remove(this);
    // Entry streams still open keep the directory until they close.
    directory.reset();
    file.reset();
    entries.clear();
}

void ZipArchive::suspend() const {
    if (!directory || !directory->fileOpen) return;
    ZZIP_DIR* dir = directory->dir;
    if (directory->openStreams > 0) {
        // Their reads fail until the archive is used again.
        Ogre::LogManager::getSingleton().logMessage(mName + " has still opened streams", Ogre::LML_CRITICAL);
    }
    // The stream that last read keeps its place in the file for when the
    // file is reopened (zziplib saves it only when another stream reads).
    if (ZZIP_FILE* current = dir->currentfp) current->offset = dir->io->fd.seeks(dir->fd, 0, SEEK_CUR);
    dir->io->fd.close(dir->fd);
    // No descriptor: a read meanwhile fails instead of reading whatever file
    // the number is given to next.
    dir->fd = -1;
    dir->currentfp = nullptr;
    // zziplib's read caches, made again on demand.
    std::free(dir->cache.fp);
    dir->cache.fp = nullptr;
    std::free(dir->cache.buf32k);
    dir->cache.buf32k = nullptr;
    directory->fileOpen = false;
    openList().remove(this);
}

void ZipArchive::makeRoom() {
    auto& archives = openList();
    // The least recently used goes, also with entry streams open (it says so).
    while (archives.size() >= maxOpenFiles) archives.back()->suspend();
}

void ZipArchive::touch() const {
    if (!directory) {
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALID_STATE, mName + " is not loaded", "ZipArchive::touch");
    }
    auto& archives = openList();
    if (directory->fileOpen) {
        // To the front without giving up the list node.
        auto at = std::find(archives.begin(), archives.end(), this);
        if (at != archives.end())
            archives.splice(archives.begin(), archives, at);
        else
            archives.push_front(this);
        return;
    }
    ZipFile::Opened zip = file->reopen();
    if (!zip.descriptor) {
        // Its directory is that of the file first opened: the bytes of
        // another file are never read by it.
        const std::string reason = withoutFullStop(zip.reason);
        qv::core::reportDataError(mName, "closed to make room for other zips, it is not opened again: " + reason +
                                             "; nothing more is read from it");
        OGRE_EXCEPT(Ogre::Exception::ERR_INTERNAL_ERROR, mName + " - error whilst reopening archive: " + reason,
                    "ZipArchive::checkZzipError");
    }
    makeRoom();
    readThroughWindow(zip.descriptor.get());
    directory->dir->fd = zip.descriptor.release();
    directory->dir->currentfp = nullptr;
    directory->fileOpen = true;
    archives.push_front(this);
}

Ogre::DataStreamPtr ZipArchive::open(const Ogre::String& filename, bool) const {
    const bool scriptsParse = qv::ogre::takeAnnouncedScript(filename);
    const qv::platform::ConfinedName confined = qv::platform::confineName(filename);
    if (confined.leaves()) {
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND,
                    "Cannot open file: " + filename + " (it lies outside " + mName + ")", "ZipArchive::open");
    }
    try {
        touch();
    } catch (const Ogre::Exception&) {
        // A script of a zip refused at its reopen is passed over (RefusedScripts.h).
        if (scriptsParse)
            if (Ogre::DataStreamPtr empty = qv::ogre::refusedScriptReadEmpty(
                    mName + "/" + filename, "its zip " + mName + " is not opened again"))
                return empty;
        throw;
    }
    const ZipEntry* entry = directory->find(confined.path);
    if (!entry) throw Ogre::IOException(0, "Disc Ejection", "cellFsClose", __FILE__, __LINE__);
    // Sizes are the directory's word; what the bytes could really hold bounds them.
    const uint64_t compressed = entry->compressedSize, claimed = entry->size;
    if (compressed > directory->fileSize) {
        damagedEntry(mName, entry->name, std::to_string(compressed) + " compressed bytes in a package of " +
                                             std::to_string(directory->fileSize), "ZipArchive::open");
    }
    const uint64_t limit = entry->method == 0 ? compressed : std::max<uint64_t>(compressed, 1) * maxDeflateRatio;
    if (claimed > limit) {
        damagedEntry(mName, entry->name, "claims " + std::to_string(claimed) + " bytes from " +
                                             std::to_string(compressed) + " compressed bytes", "ZipArchive::open");
    }
    // Held to a zip entry's bound as it inflates too: zziplib inflates no
    // further than the stated size.
    if (const std::string past = qv::platform::sizePastBoundText(claimed, qv::platform::DataKind::ZipEntry);
        !past.empty()) {
        const std::string shown = mName + "/" + entry->name;
        if (scriptsParse)
            if (Ogre::DataStreamPtr empty = qv::ogre::refusedScriptReadEmpty(shown, past)) return empty;
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, shown + ": " + past, "ZipArchive::open");
    }
    // zziplib looks a name up from the first record on; starting it at the
    // entry's own record makes the open a constant-time step.
    zzip_dir_hdr* const first = directory->dir->hdr0;
    directory->dir->hdr0 = const_cast<zzip_dir_hdr*>(entry->record);
    ZZIP_FILE* file = zzip_file_open(directory->dir, entry->name.c_str(), ZZIP_ONLYZIP);
    directory->dir->hdr0 = first;
    if (!file) {
        int error = zzip_error(directory->dir);
        if (error == ZZIP_NO_ERROR) return Ogre::DataStreamPtr();
        throw Ogre::IOException(0, "Disc Ejection", "cellFsClose", __FILE__, __LINE__);
    }
    // Stream and count in one allocation.
    return std::make_shared<ZipDataStream>(filename, file, directory, *entry);
}

Ogre::StringVectorPtr ZipArchive::list(bool recursive, bool dirs) const {
    Ogre::StringVectorPtr names(OGRE_NEW_T(Ogre::StringVector, Ogre::MEMCATEGORY_GENERAL)(),
                                Ogre::SPFM_DELETE_T);
    for (const Ogre::FileInfo& info : entries) {
        if ((dirs == (info.compressedSize == size_t(-1))) && (recursive || info.path.empty())) {
            names->push_back(info.filename);
        }
    }
    return names;
}

Ogre::FileInfoListPtr ZipArchive::listFileInfo(bool recursive, bool dirs) const {
    Ogre::FileInfoListPtr infos(OGRE_NEW_T(Ogre::FileInfoList, Ogre::MEMCATEGORY_GENERAL)(),
                                Ogre::SPFM_DELETE_T);
    for (const Ogre::FileInfo& info : entries) {
        if ((dirs == (info.compressedSize == size_t(-1))) && (recursive || info.path.empty())) {
            infos->push_back(info);
        }
    }
    return infos;
}

Ogre::StringVectorPtr ZipArchive::find(const Ogre::String& pattern, bool recursive, bool dirs) const {
    Ogre::StringVectorPtr names(OGRE_NEW_T(Ogre::StringVector, Ogre::MEMCATEGORY_GENERAL)(),
                                Ogre::SPFM_DELETE_T);
    Ogre::FileInfoListPtr infos = findFileInfo(pattern, recursive, dirs);
    for (const Ogre::FileInfo& info : *infos) names->push_back(info.filename);
    // OGRE indexes a location by this search: a recursive one is also
    // indexed under the bare names of its entries in folders, by which the
    // zip finds them too (a folder location is indexed so as well).
    if (pattern == "*" && recursive && !dirs) qv::ogre::appendBareNames(*names);
    return names;
}

Ogre::FileInfoListPtr ZipArchive::findFileInfo(const Ogre::String& pattern, bool recursive, bool dirs) const {
    Ogre::FileInfoListPtr infos(OGRE_NEW_T(Ogre::FileInfoList, Ogre::MEMCATEGORY_GENERAL)(),
                                Ogre::SPFM_DELETE_T);
    if (qv::platform::spelledToLeave(pattern)) return infos;
    // A pattern with a folder part matches full names, others match base names.
    bool fullMatch = pattern.find('/') != Ogre::String::npos || pattern.find('\\') != Ogre::String::npos;
    std::string wanted = forwardSlashes(pattern);
    for (const Ogre::FileInfo& info : entries) {
        if ((dirs == (info.compressedSize == size_t(-1))) && (recursive || fullMatch || info.path.empty()) &&
            Ogre::StringUtil::match(fullMatch ? info.filename : info.basename, wanted, false)) {
            infos->push_back(info);
        }
    }
    return infos;
}

bool ZipArchive::exists(const Ogre::String& filename) const {
    const qv::platform::ConfinedName confined = qv::platform::confineName(filename);
    return confined && directory && directory->find(confined.path) != nullptr;
}

time_t ZipArchive::getModifiedTime(const Ogre::String& filename) const {
    // The zip file's own, as it was when its directory was read.
    return qv::platform::confineName(filename) && file ? file->status().st_mtime : 0;
}

ZipDataStream::ZipDataStream(const Ogre::String& name, ZZIP_FILE* file, std::shared_ptr<ZipDirectory> directory,
                             const ZipEntry& entry)
    : Ogre::DataStream(name), file(file), directory(std::move(directory)), entry(&entry) {
    mSize = entry.size;
    ++this->directory->openStreams;
}

ZipDataStream::~ZipDataStream() { close(); }

size_t ZipDataStream::read(void* buffer, size_t count) {
    // zziplib inflates into no room as an error: a read of nothing reads nothing.
    if (!file || count == 0) return 0;
    // Never past the stated size (held to the bound at the open), whatever
    // the deflated bytes would inflate to.
    const size_t at = size_t(zzip_tell(file));
    count = std::min(count, mSize - std::min(mSize, at));
    if (count == 0) return 0;
    // zziplib inflates a piece of its input at a time: read on until the
    // bytes asked for are there or the entry ends, so that a reader reading
    // an entry in one read of its size (OGRE's copy into memory) has it whole.
    size_t got = 0;
    bool ended = false;
    while (got < count && !ended) {
        const zzip_ssize_t piece = zzip_file_read(file, static_cast<char*>(buffer) + got, count - got);
        if (piece < 0) failedRead();
        got += size_t(piece);
        ended = piece == 0 || size_t(zzip_tell(file)) >= mSize;
    }
    const size_t end = at + got;
    // The entry's bytes ended before its stated size: the file ends under a
    // stored entry (a read of none), or the deflate stream ends, where
    // zziplib then stands at the stated size as if it had been read.
    if (end < mSize && ended) {
        endedShort = true;
        damagedEntry(directory->name, entry->name,
                     std::to_string(end) + " bytes where the directory says " + std::to_string(mSize),
                     "ZipDataStream::read");
    }
    // The CRC of the bytes from the start on, whatever seeks came between:
    // bytes read again are passed over, bytes skipped are taken once read.
    if (at <= checkedUpTo && end > checkedUpTo && checkedUpTo < mSize) {
        crc = crc32Update(crc, static_cast<const char*>(buffer) + (checkedUpTo - at), end - checkedUpTo);
        checkedUpTo = end;
        if (checkedUpTo >= mSize && crc != entry->crc)
            damagedEntry(directory->name, entry->name, "CRC mismatch", "ZipDataStream::read");
    }
    return got;
}

void ZipDataStream::failedRead() {
    ZZIP_DIR* dir = zzip_dirhandle(file);
    const int error = zzip_error(dir);
    // zlib's codes: the deflated bytes are no deflate stream, or end before
    // it does.
    if (error == Z_DATA_ERROR || error == Z_BUF_ERROR || error == Z_STREAM_ERROR || error == Z_NEED_DICT) {
        endedShort = true;
        const char* said = file->d_stream.msg;
        damagedEntry(directory->name, entry->name,
                     error == Z_BUF_ERROR || !said
                         ? std::string("its deflated bytes end before its end")
                         : std::string("its deflated bytes do not inflate (") + said + ")",
                     "ZipDataStream::read");
    }
    OGRE_EXCEPT(Ogre::Exception::ERR_INTERNAL_ERROR, mName + " - error from zziplib: " + zzipErrorText(error),
                "ZipDataStream::read");
}

void ZipDataStream::skip(long count) {
    endedShort = false;
    if (file) zzip_seek(file, zzip_off_t(count), SEEK_CUR);
}

void ZipDataStream::seek(size_t target) {
    endedShort = false;
    if (file) zzip_seek(file, zzip_off_t(target), SEEK_SET);
}

size_t ZipDataStream::tell() const { return file ? size_t(zzip_tell(file)) : 0; }

bool ZipDataStream::eof() const { return !file || endedShort || size_t(zzip_tell(file)) >= mSize; }

void ZipDataStream::close() {
    if (!file) return;
    zzip_file_close(file);
    file = nullptr;
    --directory->openStreams;
    directory.reset();
}

std::string ZipDataStream::fileOnDisk() const { return directory ? directory->name : std::string(); }

std::string ZipDataStream::partName() const {
    // Where the bytes were first stored: the names of one file's bytes are one part.
    return directory ? "bytes at " + std::to_string(entry->bytesAt) : std::string();
}

const Ogre::String& ZipArchiveFactory::getType() const { return zipType; }

Ogre::Archive* ZipArchiveFactory::createInstance(const Ogre::String& name, bool) {
    return OGRE_NEW ZipArchive(name, zipType);
}

void ZipArchiveFactory::destroyInstance(Ogre::Archive* archive) { OGRE_DELETE archive; }

void installArchiveFactories() {
    static ZipArchiveFactory zipFactory;
    qv::ogre::replaceArchiveFactory(&zipFactory);
    qv::ogre::installCaseBlindFileSystem();
}

}  // namespace qv::resource
