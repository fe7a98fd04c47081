#pragma once
// Damage done to an entry of an ordinary zip (as ZipWriter makes it, before
// it is scrambled), for tests of how the game says a damaged entry.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace qvtest {

// Where the bytes of the entry named `name` begin: after its local header
// (30 bytes, its name and its extra field).
inline std::size_t entryBytesAt(const std::string& zip, const std::string& name) {
    auto field = [&zip](std::size_t at) {
        return std::size_t(std::uint8_t(zip[at])) | std::size_t(std::uint8_t(zip[at + 1])) << 8;
    };
    for (std::size_t at = zip.find("PK\x03\x04"); at != std::string::npos; at = zip.find("PK\x03\x04", at + 1))
        if (at + 30 <= zip.size() && field(at + 26) == name.size() && zip.compare(at + 30, name.size(), name) == 0)
            return at + 30 + field(at + 26) + field(at + 28);
    throw std::invalid_argument("no entry " + name);
}

// Flips one bit of the entry's stored or deflated bytes, `at` bytes in.
inline void flipBitOfEntry(std::string& zip, const std::string& name, std::size_t at, std::uint8_t bit = 0x10) {
    zip[entryBytesAt(zip, name) + at] = char(zip[entryBytesAt(zip, name) + at] ^ bit);
}

}  // namespace qvtest
