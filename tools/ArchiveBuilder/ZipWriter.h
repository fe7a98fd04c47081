#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

// Builds an ordinary zip file in memory (stored or deflated entries, no
// extras), for test fixtures and the demo's packages.
class ZipWriter {
public:
    // Entries keep their names as given ("folder/name.ext"); a name ending in
    // "/" is a folder entry.
    void add(const std::string& name, const std::string& bytes, bool compress = true);
    // The whole zip file.
    std::string bytes() const;

private:
    struct Entry {
        std::string name;
        std::string stored;
        uint32_t crc;
        uint32_t size;
        uint16_t method;
    };
    std::vector<Entry> entries;
};

// The bytes XORed with the game's one-byte key.
std::string scrambleBytes(std::string bytes);

bool writeFile(const std::string& path, const std::string& bytes);
bool readFile(const std::string& path, std::string& bytes);

}  // namespace qv::tools
