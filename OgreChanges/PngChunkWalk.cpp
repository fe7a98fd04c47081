/*
 * Walks a PNG whose pieces may split anywhere. mPass starts at 8, so the signature is fed
 * unchanged. Each 8-byte head is then gathered in mHead across pieces and shown to choose, and the
 * chunk's data and CRC are fed through mPass or dropped through mLeaveOut.
 */
#include "OgreChanges/PngChunkWalk.h"

#include <algorithm>
#include <cstring>

namespace qv::ogre {

bool PngChunkWalk::pass(const char* bytes, std::size_t count, const Feed& feed, const Choose& choose) {
    while (count > 0) {
        if (mLeaveOut > 0 || mPass > 0) {
            const std::size_t piece = std::size_t(std::min<std::uint64_t>(mLeaveOut > 0 ? mLeaveOut : mPass, count));
            if (mLeaveOut > 0) {
                mLeaveOut -= piece;
            } else {
                if (!feed(bytes, piece)) return false;
                mPass -= piece;
            }
            bytes += piece;
            count -= piece;
            continue;
        }
        const std::size_t piece = std::min(sizeof mHead - mHeadHave, count);
        std::memcpy(mHead + mHeadHave, bytes, piece);
        mHeadHave += piece;
        bytes += piece;
        count -= piece;
        if (mHeadHave < sizeof mHead) break;
        mHeadHave = 0;
        // A head claiming 13 bytes gives a rest of 17; summed in 64 bits, a length of 0xFFFFFFFF
        // plus 4 cannot wrap.
        const std::uint64_t rest = std::uint64_t(lengthOf(mHead)) + 4;  // its data and CRC
        switch (choose(mHead)) {
        case Choice::Stop: return false;
        case Choice::LeaveOut: mLeaveOut = rest; break;
        case Choice::Pass:
            if (!feed(reinterpret_cast<const char*>(mHead), sizeof mHead)) return false;
            mPass = rest;
            break;
        }
    }
    return true;
}

}  // namespace qv::ogre
