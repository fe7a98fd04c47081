/*
 * Serves a stream's first bytes from memory, read once as it is wrapped, and the rest from the
 * wrapped stream; while the position is within the head, that stream stays at the head's end, so a
 * read crossing it goes on where the head stopped.
 */
#include "Quivrance/Loader/Checks/HeldHeadStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qv::loader {

HeldHeadStream::HeldHeadStream(Ogre::DataStreamPtr opened, std::size_t headBytes)
    : Ogre::DataStream(opened->getName(), READ), mRest(std::move(opened)) {
    mSize = mRest->size();
    mHead.resize(headBytes);
    std::size_t got = 0;
    // A stream may give fewer bytes than asked before its end.
    for (std::size_t piece; got < headBytes && (piece = mRest->read(&mHead[got], headBytes - got)) > 0;) got += piece;
    // A stream shorter than headBytes leaves a shorter head: 10 bytes asked of a 4-byte stream
    // hold 4.
    mHead.resize(got);
}

size_t HeldHeadStream::read(void* buffer, size_t count) {
    char* into = static_cast<char*>(buffer);
    std::size_t done = 0;
    if (mPosition < mHead.size()) {
        done = std::min(count, mHead.size() - mPosition);
        std::memcpy(into, mHead.data() + mPosition, done);
        mPosition += done;
    }
    if (done < count) {
        const std::size_t got = mRest->read(into + done, count - done);
        done += got;
        mPosition += got;
    }
    return done;
}

void HeldHeadStream::skip(long count) {
    const long long target = (long long)mPosition + count;
    // Only a skip that starts and ends past the head goes to the wrapped stream; any other becomes
    // a seek, clamped at 0.
    if (mPosition >= mHead.size() && target >= (long long)mHead.size()) {
        mRest->skip(count);
        mPosition = mRest->tell();
    } else {
        seek(std::size_t(std::max(0LL, target)));
    }
}

void HeldHeadStream::seek(size_t position) {
    if (position > mHead.size()) {
        mRest->seek(position);
        mPosition = std::max(mRest->tell(), mHead.size());
        return;
    }
    // Returning within the head rewinds the wrapped stream to the head's end, where the next read
    // past the head must go on.
    if (mPosition > mHead.size()) mRest->seek(mHead.size());
    mPosition = position;
}

bool HeldHeadStream::eof() const { return mPosition >= mHead.size() && mRest->eof(); }

void HeldHeadStream::close() {
    mRest->close();
    mHead = std::string();
    mPosition = 0;
}

}  // namespace qv::loader
