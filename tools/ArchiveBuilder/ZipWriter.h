#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Files/DataSizeBounds.h"

namespace qv::tools {

class EntryBytes;

// Builds an ordinary zip file in memory (stored or deflated entries, made on
// Unix, names not ASCII said to be UTF-8, no extra field but a repeated
// name's), for test fixtures and the demo's packages. A file is read as a
// stream, in pieces of readPieceBytes, each deflated as it comes: the zip
// holds what it stores of the file, never the file whole besides. The zip
// itself is made in memory (its entries' stored bytes are held until it is
// written).
class ZipWriter {
public:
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
    // why, when it cannot be read or is larger than a zip entry may be
    // (Platform/Files/DataSizeBounds.h), which its size says before any of
    // it is read.
    std::optional<std::size_t> addFile(const std::string& name, const std::string& path, bool compress,
                                       std::string& why);
    static constexpr std::size_t readPieceBytes = 64 * 1024;
    // The pieces read from files so far.
    std::uint64_t filePiecesRead() const { return piecesRead; }
    // What keeps the zip from being written, or "" when nothing does: the
    // zip format without its 64-bit extension, which this writer does not
    // write, counts at most 65,535 entries, and sizes and offsets below
    // 4 GiB; past them its fields would wrap, and readers would miss entries
    // or read the wrong bytes.
    std::string whyNotWritable() const;
    // The whole zip file; throws std::length_error when whyNotWritable says
    // a reason.
    std::string bytes() const;

private:
    struct Entry {
        std::string name;
        std::string stored;
        uint32_t crc;
        uint32_t size;
        uint16_t method;
        std::size_t bytesOf;  // the entry whose bytes it holds: itself, or one before it it repeats
    };
    std::size_t addTooLarge(const std::string& name, std::uint64_t size);
    std::size_t addMade(const std::string& name, EntryBytes& made);

    std::vector<Entry> entries;
    std::uint64_t piecesRead = 0;
    std::uint64_t localBytes = 0;  // the local headers and entry bytes so far: where the directory starts
    std::string tooLarge;          // the first entry too large for the format, said
};

// The bytes XORed with the game's one-byte key.
std::string scrambleBytes(std::string bytes);

bool writeFile(const std::string& path, const std::string& bytes);
bool readFile(const std::string& path, std::string& bytes);
// The same of a file of the game of that kind, refused from its size before
// any of it is read past the kind's bound (Platform/Files/DataSizeBounds.h):
// false then with why set to it, and why left as it was when the file
// cannot be read.
bool readBoundedFile(const std::string& path, qv::platform::DataKind kind, std::string& bytes, std::string& why);

}  // namespace qv::tools
