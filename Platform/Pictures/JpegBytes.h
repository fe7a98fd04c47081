#pragma once
// A JPEG's bytes as their reader hands them to the decoder (JpegDecoder.h),
// block after block: a texture's stream read in large blocks, a movie's
// file, a copy in memory.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qv::platform {

class JpegBytes {
public:
    struct Block {
        const unsigned char* data = nullptr;
        std::size_t size = 0;
    };

    virtual ~JpegBytes() = default;

    // The decoder starts reading a stream: its header, or the next image's
    // header in the same file.
    virtual void start() {}
    // The next block, which stays valid until the next call; empty at the
    // end of the bytes. A reader's exception stops the decoder, which says
    // what was thrown.
    virtual Block next() = 0;
    // Passes over `count` bytes after the block handed last; gives how many
    // there were to pass over (fewer at the end).
    virtual std::uint64_t skip(std::uint64_t count) = 0;
    // The bytes after the block handed last, where the reader knows them.
    virtual std::optional<std::uint64_t> bytesLeft() const { return std::nullopt; }
};

}  // namespace qv::platform
