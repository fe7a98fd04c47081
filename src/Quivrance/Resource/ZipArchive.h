#pragma once
#include <OGRE/OgreArchive.h>
#include <OGRE/OgreArchiveFactory.h>
#include <OGRE/OgreDataStream.h>
#include <OGRE/OgreException.h>

#include <zzip/lib.h>
#include <zzip/zzip.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "OgreChanges/ScriptsReadOnce.h"
#include "Quivrance/Resource/ZipFileOpening.h"

namespace qv::resource {

// What the zip's central directory says of one entry.
struct ZipEntry {
    std::string name;  // as stored, folders included
    // The entry's record in zziplib's directory (lives as long as the directory).
    const struct zzip_dir_hdr* record = nullptr;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    uint32_t crc = 0;
    uint8_t method = 0;  // 0 stored, 8 deflated
    // Where the bytes it holds were first stored: its own local header, or
    // that of an earlier entry it repeats under another name (a script with
    // two names, ZipRepeatedBytes.h), or whose local header its record
    // shares (packed games of earlier versions).
    uint32_t bytesAt = 0;
};

// An opened zip directory, shared by its archive and the entry streams read
// from it, so that neither outlives it nor closes it under the other.
struct ZipDirectory {
    ~ZipDirectory();

    std::string name;
    ZZIP_DIR* dir = nullptr;
    bool fileOpen = false;
    int openStreams = 0;
    uint64_t fileSize = 0;
    // Entries by lower-case file name without folders; the first of a name
    // in the zip's order wins, as zziplib's case-blind search would find it.
    std::unordered_map<std::string, ZipEntry> byFileName;

    const ZipEntry* find(const std::string& anyName) const;
};

// A zip whose name leads out of the folder the name is held to (a link
// there leads out): not opened.
class ZipLiesOutside : public Ogre::FileNotFoundException {
public:
    using Ogre::FileNotFoundException::FileNotFoundException;
};

// An entry whose bytes are not those its directory record says (its CRC,
// its length, deflated bytes that do not inflate): the one file is bad,
// not its zip nor the game's index.
class ZipEntryDamaged : public Ogre::InvalidStateException {
public:
    using Ogre::InvalidStateException::InvalidStateException;
};

// The engine's zip archive (location kind "Zip") for scrambled packages,
// read through the one descriptor its name led to when it was opened
// (ZipFileOpening.h):
// reads through the unscrambling I/O, finds entries by file name alone
// whatever their letter case, folder or slash, and keeps at most five zip
// files open at once: the least recently used is suspended (file closed,
// directory kept) when another needs room, logging " has still opened
// streams" when entry streams of it are open; their reads then fail with
// "ZipDataStream::read" until the archive is used again, and go on from
// where they were once it is; a suspended zip whose file is not the one
// first opened when it is used again is refused, said and never read.
// Failing to open an entry is a "Disc Ejection".
// A zip as zip tools write it, not scrambled, does not load: the error says
// so and how to scramble it, where zziplib would say "Unknown error".
//
// Entry sizes come from the central directory, which a damaged or hostile
// package may fill with anything: an entry claiming more than its compressed
// bytes can produce (more than they are when stored, more than the deflate
// ratio limit when deflated), or compressed bytes beyond the end of the
// package, is refused when opened. Wherever the reading of an entry ends
// its bytes are checked: a stream whose reads reach the stated size checks
// the CRC of the bytes from the start (read in any order), and bytes that
// end short of that size (a deflate stream ending early, a file cut under a
// stored entry) or deflated bytes that do not inflate are damage. Each
// error names the package and the entry ("PACKAGE: entry 'NAME' is
// damaged: CRC mismatch").
//
// Names are held to the package by the names' confinement rule
// (Platform/Files/ConfinedNames.h), as the folder archive holds them to its
// folder, so that a name a data file spells to leave the game's data ("..",
// an absolute path, a scheme or drive) is refused whichever archive it is
// asked of: exists() says no, open() throws OGRE's file-not-found exception
// (not "Disc Ejection": the package is readable, the name is wrong) and
// searches with such a pattern find nothing. Finding entries by their file
// name alone would otherwise read "../../outside/x.dds" as "x.dds". Entries
// the package itself stores under such names are left out of it.
class ZipArchive : public Ogre::Archive {
public:
    // More zip files than this stay mounted but have their file closed until
    // they are used again.
    static const size_t maxOpenFiles = 5;
    // Deflate cannot expand its input more than this (258-byte matches coded
    // in two bits).
    static const uint64_t maxDeflateRatio = 1032;

    ZipArchive(const Ogre::String& name, const Ogre::String& type);
    ~ZipArchive() override;

    bool isCaseSensitive() const override { return false; }
    void load() override;
    void unload() override;
    Ogre::DataStreamPtr open(const Ogre::String& filename, bool readOnly = true) const override;
    Ogre::StringVectorPtr list(bool recursive = true, bool dirs = false) const override;
    Ogre::FileInfoListPtr listFileInfo(bool recursive = true, bool dirs = false) const override;
    Ogre::StringVectorPtr find(const Ogre::String& pattern, bool recursive = true,
                               bool dirs = false) const override;
    Ogre::FileInfoListPtr findFileInfo(const Ogre::String& pattern, bool recursive = true,
                                       bool dirs = false) const override;
    bool exists(const Ogre::String& filename) const override;
    time_t getModifiedTime(const Ogre::String& filename) const override;

    // Whether the zip file is open now (not suspended or unloaded).
    bool isFileOpen() const { return directory && directory->fileOpen; }
    int openStreamCount() const { return directory ? directory->openStreams : 0; }

    // The archives whose zip file is open, most recently used first.
    static const std::list<const ZipArchive*>& openArchives();

private:
    void checkZzipError(int error, const std::string& operation) const;
    // Makes this archive the most recently used, reopening its file when it
    // was suspended.
    void touch() const;
    // Suspends least recently used archives until there is room for one more.
    static void makeRoom();
    void suspend() const;

    std::unique_ptr<ZipFile> file;
    std::shared_ptr<ZipDirectory> directory;
    Ogre::FileInfoList entries;
};

// A stream over one opened entry. Keeps the directory alive and counted as
// in use until it is closed. It names its zip and where the entry's bytes
// were first stored, so that an entry two locations of the zip reach, or
// the entries of a script packed with the names of its links
// (ZipRepeatedBytes.h), are parsed once (OgreChanges/ScriptsReadOnce.h).
class ZipDataStream : public Ogre::DataStream, public qv::ogre::StreamOfFilePart {
public:
    ZipDataStream(const Ogre::String& name, ZZIP_FILE* file, std::shared_ptr<ZipDirectory> directory,
                  const ZipEntry& entry);
    ~ZipDataStream() override;

    size_t read(void* buffer, size_t count) override;
    void skip(long count) override;
    void seek(size_t position) override;
    size_t tell() const override;
    bool eof() const override;
    void close() override;
    std::string fileOnDisk() const override;
    std::string partName() const override;

private:
    // Throws for a read zziplib failed: a damaged entry's deflated bytes,
    // or zziplib's error (a suspended zip).
    [[noreturn]] void failedRead();

    ZZIP_FILE* file;
    std::shared_ptr<ZipDirectory> directory;
    // The directory's record (its name for errors, its CRC); the held
    // directory keeps it alive.
    const ZipEntry* entry;
    // CRC of the entry's first checkedUpTo bytes, taken as reads reach them.
    uint32_t crc = 0;
    size_t checkedUpTo = 0;
    // A read found the entry's bytes ended before its size (said as
    // damage): the stream ends there, so readers looping to eof() end.
    bool endedShort = false;
};

class ZipArchiveFactory : public Ogre::ArchiveFactory {
public:
    const Ogre::String& getType() const override;
    using Ogre::ArchiveFactory::createInstance;
    Ogre::Archive* createInstance(const Ogre::String& name, bool readOnly) override;
    void destroyInstance(Ogre::Archive* archive) override;
};

// Serves the location kinds "Zip" and "FileSystem" with the engine's readers,
// whatever OGRE registered itself. Call after OGRE's Root exists; repeated
// calls are harmless.
void installArchiveFactories();

}  // namespace qv::resource
