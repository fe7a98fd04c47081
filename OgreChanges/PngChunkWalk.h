#pragma once
// A PNG's chunks walked as the file's pieces come in, for what libpng is
// handed: the signature passed on as it is, then each chunk's head (its
// length and type) shown to a choice, and the chunk passed on whole or left
// out. Only the heads are read: the chunks' contents and CRCs are libpng's
// to judge.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qv::ogre {

class PngChunkWalk {
public:
    // What a piece of the PNG is handed to: false stops the reading.
    using Feed = std::function<bool(const char* bytes, std::size_t count)>;

    enum class Choice { Pass, LeaveOut, Stop };
    // Given a chunk's head of 8 bytes; may hand `feed` bytes of its own
    // before the chunk (Stop when `feed` said stop).
    using Choose = std::function<Choice(const unsigned char* head)>;

    // Hands `feed` the file's next bytes, as `choose` has each chunk;
    // false once `feed` or `choose` has said stop.
    bool pass(const char* bytes, std::size_t count, const Feed& feed, const Choose& choose);

    // The length of a chunk whose head begins at `head`.
    static std::uint32_t lengthOf(const unsigned char* head) {
        return std::uint32_t(head[0]) << 24 | std::uint32_t(head[1]) << 16 | std::uint32_t(head[2]) << 8 | head[3];
    }

private:
    std::uint64_t mLeaveOut = 0;  // the file's bytes still to leave out (a chunk's)
    std::uint64_t mPass = 8;      // the file's bytes still to pass on as they are (the signature's first)
    unsigned char mHead[8] = {};
    std::size_t mHeadHave = 0;
};

}  // namespace qv::ogre
