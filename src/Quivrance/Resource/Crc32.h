#pragma once
#include <cstddef>
#include <cstdint>

namespace qv::resource {

// The CRC-32 of zip entries (zlib's crc32: same polynomial, same running
// value), folded 64 bytes at a time with carry-less multiplication on
// processors that have it, so that checking what an entry delivers costs
// little next to inflating it.
uint32_t crc32Update(uint32_t crc, const void* data, size_t length);

}  // namespace qv::resource
