/*
 * Decides chunk by chunk what the PNG decoder is handed. Pass drives a PngChunkWalk, whose choice
 * leaves out ancillary chunks after the first, stops on any other chunk but IDAT longer than
 * kMostBytesHanded (keeping the reason in mRefusal), and passes the rest. The walk's place and the
 * first-chunk flag last across calls, so one sieve must be handed the file's pieces in order.
 */
#include "OgreChanges/PngChunkSieve.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace qv::ogre {

namespace {
bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A palette's 256 entries: libpng passes over a longer tRNS as invalid.
constexpr std::uint32_t kLongestTransparency = 256;
}  // namespace

bool PngChunkSieve::passedOver(const unsigned char* type, std::uint32_t length) {
    if (length > 0x7FFFFFFFu || !std::all_of(type, type + 4, isLetter)) return false;
    // An ancillary chunk's type begins with a small letter.
    const bool ancillary = (type[0] & 0x20) != 0;
    // For example, a tRNS of 300 bytes is left out while one of 256 passes, and a tEXt of any
    // length is left out.
    return ancillary && (std::memcmp(type, "tRNS", 4) != 0 || length > kLongestTransparency);
}

bool PngChunkSieve::pass(const char* bytes, std::size_t count, const PngChunkWalk::Feed& feed) {
    return mWalk.pass(bytes, count, feed, [this](const unsigned char* head) {
        const bool first = std::exchange(mFirstChunk, false);
        const std::uint32_t length = PngChunkWalk::lengthOf(head);
        if (!first && passedOver(head + 4, length)) return PngChunkWalk::Choice::LeaveOut;
        if (length > kMostBytesHanded && std::memcmp(head + 4, "IDAT", 4) != 0 &&
            std::all_of(head + 4, head + 8, isLetter)) {
            mRefusal = "its " + std::string(reinterpret_cast<const char*>(head + 4), 4) + " chunk claims " +
                       std::to_string(length) + " bytes, more than the " + std::to_string(kMostBytesHanded) +
                       " the PNG decoder reads of a chunk other than the image data";
            return PngChunkWalk::Choice::Stop;
        }
        return PngChunkWalk::Choice::Pass;
    });
}

}  // namespace qv::ogre
