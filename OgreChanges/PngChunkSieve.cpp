#include "OgreChanges/PngChunkSieve.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qv::ogre {

namespace {
bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

bool PngChunkSieve::passedOver(const unsigned char* type, std::uint32_t length) {
    if (length > 0x7FFFFFFFu || !std::all_of(type, type + 4, isLetter)) return false;
    // An ancillary chunk's type begins with a small letter.
    const bool ancillary = (type[0] & 0x20) != 0;
    return ancillary && std::memcmp(type, "tRNS", 4) != 0;
}

bool PngChunkSieve::pass(const char* bytes, std::size_t count, const PngChunkWalk::Feed& feed) {
    return mWalk.pass(bytes, count, feed, [this](const unsigned char* head) {
        const bool first = std::exchange(mFirstChunk, false);
        return !first && passedOver(head + 4, PngChunkWalk::lengthOf(head)) ? PngChunkWalk::Choice::LeaveOut
                                                                            : PngChunkWalk::Choice::Pass;
    });
}

}  // namespace qv::ogre
