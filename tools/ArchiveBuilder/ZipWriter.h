#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

// Builds an ordinary zip file in memory (stored or deflated entries, no
// extras), for test fixtures and the demo's packages.
class ZipWriter {
public:
    // Entries keep their names as given ("folder/name.ext"); a name ending in
    // "/" is a folder entry. Returns the entry's number.
    std::size_t add(const std::string& name, const std::string& bytes, bool compress = true);
    // Another name of an entry added before: a record of the zip's directory
    // naming the same stored bytes, which are stored once (as a file with two
    // links on disk). The game's zip reader tells such names apart from
    // entries of their own (ZipDataStream::partName).
    void addName(const std::string& name, std::size_t entry);
    // The whole zip file.
    std::string bytes() const;

private:
    struct Entry {
        std::string name;
        std::string stored;
        uint32_t crc;
        uint32_t size;
        uint16_t method;
        std::size_t bytesOf;  // the entry whose bytes it names: itself, or one before it
    };
    std::vector<Entry> entries;
};

// The bytes XORed with the game's one-byte key.
std::string scrambleBytes(std::string bytes);

bool writeFile(const std::string& path, const std::string& bytes);
bool readFile(const std::string& path, std::string& bytes);

}  // namespace qv::tools
