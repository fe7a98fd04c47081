#pragma once
// A PNG's image data, as the STBI plug-in's decoder reads it: its chunks
// walked to the end chunk (lengths, types; their CRCs unread), its image
// data chunks joined and inflated. Where its inflater reaches the end of
// that data before the stream's last block, it reads zeros past it without
// end, its output doubling until memory fails (a PNG of 134 bytes took
// more than a gigabyte and a minute).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qv::loader {

// `count` bytes of the file at `at`, fewer where it ends.
using PngBytesAt = std::function<std::string(std::uint64_t at, std::size_t count)>;

// "" when the decoder reads the PNG's image data to the end of its stream
// within the data, or fails on the file by itself (no end chunk, a chunk
// past the file's end, a zlib header it refuses: OGRE throws); else what is
// wrong: an image data chunk runs past the file's end (the decoder
// allocates for it first), the stream ends after the data, yields more
// bytes than the rows take (height x (1 + row bytes), Adam7's passes
// summed), or is damaged.
// One inflate of the data into a fixed scratch buffer, counting.
std::string pngImageDataProblem(std::uint64_t fileBytes, const PngBytesAt& bytesAt);

}  // namespace qv::loader
