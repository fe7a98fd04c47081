#pragma once
#include <cstddef>
#include <string>

namespace qv::resource {

// One-byte XOR key of the game's scrambled index files and zip packages.
constexpr unsigned char scrambleKey = 0x9D;

// XORs every byte with the key, 64 bytes a step (every byte of a package
// goes through here, and zziplib reads in 32 KiB pieces).
inline void scramble(void* data, size_t length) {
    typedef unsigned char Block __attribute__((vector_size(16), aligned(1)));
    unsigned char* bytes = static_cast<unsigned char*>(data);
    const Block key = {scrambleKey, scrambleKey, scrambleKey, scrambleKey, scrambleKey, scrambleKey,
                       scrambleKey, scrambleKey, scrambleKey, scrambleKey, scrambleKey, scrambleKey,
                       scrambleKey, scrambleKey, scrambleKey, scrambleKey};
    size_t i = 0;
    for (; i + 64 <= length; i += 64) {
        Block* at = reinterpret_cast<Block*>(bytes + i);
        at[0] ^= key;
        at[1] ^= key;
        at[2] ^= key;
        at[3] ^= key;
    }
    for (; i < length; ++i) bytes[i] ^= scrambleKey;
}

inline std::string scrambled(std::string text) {
    scramble(&text[0], text.size());
    return text;
}

}  // namespace qv::resource
