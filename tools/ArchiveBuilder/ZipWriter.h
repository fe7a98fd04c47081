#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Files/DataSizeBounds.h"
#include "tools/ArchiveBuilder/OutputFile.h"

namespace qv::tools {

// Builds an ordinary zip file (stored or deflated entries, made on Unix,
// names not ASCII said to be UTF-8, no extra field but a repeated name's),
// for test fixtures, the ArchiveBuilder tool and the demo's packages. Each
// entry is written as it is made: its local header, its bytes (a file read
// as a stream, in pieces of readPieceBytes, each deflated as it comes), then
// its sizes and CRC written into the header again. Made into a file, the
// writer holds at most a few hundred KiB whatever the files' sizes (a piece
// read, deflate's state and a piece of its output), plus the directory's
// records (a name and a few numbers an entry, at most 65,535 entries); the
// zip goes to a temporary file beside the target, renamed into place by
// finish, so that a refused or failed zip leaves none half-written. Made in
// memory (the default), the writer holds the zip itself, for bytes().
class ZipWriter {
public:
    ZipWriter();
    // The zip made into the file at target, scrambled with the game's key
    // when asked; written there by finish.
    ZipWriter(const std::string& target, bool scrambled);
    ~ZipWriter();
    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;

    // Entries keep their names as given ("folder/name.ext"); a name ending in
    // "/" is a folder entry. Returns the entry's number.
    std::size_t add(const std::string& name, const std::string& bytes, bool compress = true);
    // Another name of an entry added before (a file with two names on disk):
    // an entry of its own holding the same bytes again, as every zip tool
    // reads a name, whose local header names the first entry's
    // (Quivrance/Resource/ZipRepeatedBytes.h), so that the game's zip reader
    // parses a script stored so once.
    void addName(const std::string& name, std::size_t entry);
    // The file at path as an entry, read piece by piece; nothing added, and
    // why, when it cannot be read or is larger than the game reads a file of
    // its kind (the kind its name says, as the game finds it: a mesh's bound
    // for "hero.mesh", a scene's for "intro.camera", a description's for
    // "hero.Visual", a zip entry's for a name of no bounded kind;
    // Platform/Files/DataSizeBounds.h), which its size says before any of it
    // is read.
    std::optional<std::size_t> addFile(const std::string& name, const std::string& path, bool compress,
                                       std::string& why);
    static constexpr std::size_t readPieceBytes = 64 * 1024;
    // The pieces read from files so far.
    std::uint64_t filePiecesRead() const { return piecesRead; }
    // What keeps the zip from being written, or "" when nothing does: the
    // zip format without its 64-bit extension, which this writer does not
    // write, counts at most 65,535 entries, and sizes and offsets below
    // 4 GiB; past them its fields would wrap, and readers would miss entries
    // or read the wrong bytes. Made into a file, what failed writing it.
    std::string whyNotWritable() const;
    // The whole zip file made in memory; throws std::length_error when
    // whyNotWritable says a reason.
    std::string bytes() const;
    // The zip made into a file, its directory written and the file renamed
    // into place; false, and why, when whyNotWritable says a reason or the
    // file cannot be written (nothing is then left at the target's place).
    bool finish(std::string& why);
    // finish in two steps: the zip written whole under its temporary name,
    // then renamed into place.
    bool finishUnplaced(std::string& why);
    bool place(std::string& why);
    // The temporary file a zip made into a file is written to until finish,
    // or "".
    std::string temporaryPath() const { return file ? file->temporaryPath() : std::string(); }

private:
    struct Entry {
        std::string name;
        std::uint64_t offset;  // of its local header
        std::uint64_t storedSize;
        uint32_t crc;
        uint32_t size;
        uint16_t method;
        std::size_t bytesOf;  // the entry whose bytes it holds: itself, or one before it it repeats
    };
    std::size_t addTooLarge(const std::string& name, std::uint64_t size);
    void emit(const char* bytes, std::size_t count);
    void emit(const std::string& bytes) { emit(bytes.data(), bytes.size()); }
    std::uint64_t written() const;
    // Takes an entry whose bytes are written: its header written again with
    // its method, CRC and sizes, and its index among the entries.
    std::size_t closeEntry(Entry entry, bool deflated, uint32_t crc, std::uint64_t size, std::uint64_t storedSize);
    void cutAt(std::uint64_t at);
    std::string directory() const;

    std::unique_ptr<OutputFile> file;  // none: made in memory
    std::string memory;
    std::vector<Entry> entries;
    std::uint64_t piecesRead = 0;
    std::string tooLarge;  // the first entry too large for the format, said
};

// The bytes XORed with the game's one-byte key.
std::string scrambleBytes(std::string bytes);

// The bytes of the file at path, which must be a file (PackedInput.h); false
// when it cannot be read, and why.
bool readFile(const std::string& path, std::string& bytes);
bool readFile(const std::string& path, std::string& bytes, std::string& why);
// The same of a file of the game of that kind, refused from its size before
// any of it is read past the kind's bound (Platform/Files/DataSizeBounds.h):
// false then with why set to it, or to why the file cannot be read (why
// left as it was when there is none).
bool readBoundedFile(const std::string& path, qv::platform::DataKind kind, std::string& bytes, std::string& why);

}  // namespace qv::tools
