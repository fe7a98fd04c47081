#pragma once
#include <cstddef>
#include <string>

namespace qv::resource {

// One-byte XOR key of the game's scrambled index files and zip packages.
constexpr unsigned char scrambleKey = 0x9D;

inline void scramble(void* data, size_t length) {
    unsigned char* bytes = static_cast<unsigned char*>(data);
    for (size_t i = 0; i < length; ++i) bytes[i] ^= scrambleKey;
}

inline std::string scrambled(std::string text) {
    scramble(&text[0], text.size());
    return text;
}

}  // namespace qv::resource
