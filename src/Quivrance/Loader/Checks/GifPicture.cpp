#include "Quivrance/Loader/Checks/PictureReaders.h"

#include <algorithm>
#include <cmath>

// A GIF as the STBI plug-in's decoder (stb_image 2.23) reads it: the whole
// screen held three times over (its picture, the background and which pixel
// each frame drew: 9 bytes a pixel) before any frame is read, then the first
// frame's LZW codes, drawn where the frame lies on the screen; the rest of
// the screen is background. The frame's pixels come from its codes: a code
// gives at most the 4096 pixels of the longest string its table holds, and
// codes take 12 bits once the table is that long, so a frame's compressed
// bytes give at most 4096 x 8 / 12 pixels each; past the file's end the
// decoder stops. A frame claiming more pixels than its bytes can give is
// refused, as a header claiming more than its file holds. The screen beyond
// the frame takes no bytes at all (a GIF of 35 bytes claimed a screen of
// 7700 x 7700, 509 MiB of decoding): it is held to the pixels the whole
// file's bytes give at that densest, past kPixelsBeyondTheBytes, which an
// honest GIF's frames covering its screen give, and which a writer's logical
// screen around a small frame takes. The decoder walks each code's whole
// string, its pixels drawn or not, to the end code: codes giving more pixels
// than the frame has (a frame of 16 x 16 pixels whose 1.2 MB of codes walked
// 2.5 billion, 10 s of CPU) are held to the frame's pixels, past
// kGifCodePixelsBeyondTheFrame; a writer's codes give the frame's pixels
// alone, so that margin does not follow the screen's.

namespace qv::loader::pictures {

namespace {
constexpr double kGifScreenBytesPerPixel = 4 + 4 + 1;
constexpr double kGifLongestString = 4096, kGifWidestCode = 12;
constexpr double kGifMostPixelsPerByte = kGifLongestString * 8 / kGifWidestCode;
constexpr unsigned kGifFrame = 0x2C, kGifExtension = 0x21, kGifControl = 0xF9;
constexpr double kGifCodePixelsBeyondTheFrame = 65536;

// The bytes of a colour table of the flags' size, when the flags give one.
std::uint64_t gifTableBytes(std::uint32_t flags) { return (flags & 0x80) ? 3 * (2u << (flags & 7)) : 0; }

// The first frame's sides and the compressed bytes after it, found as the
// decoder walks the blocks before it; none when the decoder refuses the
// file before the frame's codes (no frame, a block it does not know, a
// frame beyond the screen or without a colour table, codes wider than 12 bits).
struct GifFrame {
    bool found = false;
    double width = 0, height = 0;
    double codeBytes = 0;
    // The pixels of the strings its codes give, as the decoder walks them
    // (counted to a few thousand past its own and kGifCodePixelsBeyondTheFrame).
    double codePixels = 0;
};

constexpr unsigned kGifMostCodes = 8192;

// The frame's LZW codes read as the decoder reads them, from their blocks
// (bytes past the file's end read as 0, a block length there ending them),
// to the end code, the blocks' end or a code the decoder refuses: the
// pixels of each code's string, which the decoder walks whole whether the
// frame takes them or not; the walk stops once they are more than `most`.
class GifCodeWalk {
public:
    GifCodeWalk(const std::string& file, std::uint64_t& at, unsigned minimumCodeSize)
        : mFile(file), mAt(at), mClear(1u << minimumCodeSize), mMinimumCodeSize(minimumCodeSize) {
        for (unsigned root = 0; root < mClear; ++root) mLength[root] = 1;
        restart();
    }

    double pixels(double most) {
        while (mPixels <= most) {
            while (mValidBits < mCodeSize) {
                if (mLeftInBlock == 0 && (mLeftInBlock = next()) == 0) return mPixels;
                --mLeftInBlock;
                mBits |= next() << mValidBits;
                mValidBits += 8;
            }
            const unsigned code = mBits & ((1u << mCodeSize) - 1);
            mBits >>= mCodeSize;
            mValidBits -= mCodeSize;
            if (code == mClear) {
                restart();
                continue;
            }
            if (code == mClear + 1 || code > mAvailable) return mPixels;
            if (mOldCode >= 0) {
                if (++mAvailable > kGifMostCodes) return mPixels;
                mLength[mAvailable - 1] = mLength[mOldCode] + 1;
            } else if (code == mAvailable) {
                return mPixels;
            }
            mPixels += mLength[code];
            if ((mAvailable & ((1u << mCodeSize) - 1)) == 0 && mAvailable <= 0xFFF) ++mCodeSize;
            mOldCode = int(code);
        }
        return mPixels;
    }

private:
    std::uint32_t next() { return mAt < mFile.size() ? static_cast<unsigned char>(mFile[mAt++]) : 0; }
    void restart() {
        mCodeSize = mMinimumCodeSize + 1;
        mAvailable = mClear + 2;
        mOldCode = -1;
    }

    const std::string& mFile;
    std::uint64_t& mAt;
    const unsigned mClear, mMinimumCodeSize;
    unsigned mCodeSize = 0, mAvailable = 0, mValidBits = 0, mLeftInBlock = 0;
    std::uint32_t mBits = 0;
    int mOldCode = -1;
    double mPixels = 0;
    std::uint32_t mLength[kGifMostCodes] = {};
};

GifFrame gifFirstFrame(const PictureHead& head) {
    GifFrame frame;
    const std::string& file = head.bytes();
    std::uint64_t at = 13 + gifTableBytes(head.fileLe(10, 1));
    const auto next = [&file, &at]() -> std::uint32_t {
        return at < file.size() ? static_cast<unsigned char>(file[at++]) : 0;
    };
    // Blocks of a length byte each, to one of length 0 (or the file's end);
    // the bytes they hold.
    const auto subBlocks = [&file, &at, &next] {
        std::uint64_t held = 0;
        for (std::uint32_t length; (length = next()) != 0; at += length)
            held += std::min<std::uint64_t>(length, at < file.size() ? file.size() - at : 0);
        return held;
    };
    for (;;) {
        const std::uint32_t tag = next();
        if (tag == kGifExtension) {
            if (next() == kGifControl) {
                const std::uint32_t length = next();
                if (length != 4) {
                    // The decoder passes over it and reads the next block's tag there.
                    at += length;
                    continue;
                }
                at += 4;
            }
            subBlocks();
            continue;
        }
        if (tag != kGifFrame) return frame;
        const std::uint32_t x = head.fileLe(at, 2), y = head.fileLe(at + 2, 2);
        frame.width = head.fileLe(at + 4, 2);
        frame.height = head.fileLe(at + 6, 2);
        at += 8;
        const std::uint32_t flags = next();
        if (x + frame.width > head.fileLe(6, 2) || y + frame.height > head.fileLe(8, 2)) return frame;
        if (!(flags & 0x80) && !(head.fileLe(10, 1) & 0x80)) return frame;
        at += gifTableBytes(flags);
        const std::uint32_t minimumCodeSize = next();
        if (minimumCodeSize > 12) return frame;
        frame.found = true;
        const std::uint64_t codesAt = at;
        frame.codeBytes = double(subBlocks());
        at = codesAt;
        frame.codePixels =
            GifCodeWalk(file, at, minimumCodeSize).pixels(frame.width * frame.height + kGifCodePixelsBeyondTheFrame);
        return frame;
    }
}

std::string gifFrameProblem(const PictureHead& head, const PictureClaim& claim) {
    const GifFrame frame = gifFirstFrame(head);
    if (!frame.found) return "";
    const double most = std::floor(frame.codeBytes * kGifMostPixelsPerByte);
    const std::string framed =
        claimText(claim) + ", whose first frame of " + sideText(frame.width) + " x " + sideText(frame.height) + " pixels";
    if (frame.width * frame.height > most)
        return framed + " has " + sideText(frame.codeBytes) + " bytes of compressed pixels, which give " +
               sideText(most) + " pixels at most";
    if (frame.codePixels > frame.width * frame.height + kGifCodePixelsBeyondTheFrame)
        return framed + " has codes whose strings the decoder walks, more than " +
               sideText(frame.width * frame.height + kGifCodePixelsBeyondTheFrame) + " pixels (its own and " +
               sideText(kGifCodePixelsBeyondTheFrame) + " besides)";
    return "";
}
}  // namespace

PictureClaim gifClaim(const PictureHead& head) {
    PictureClaim claim;
    claim.format = "GIF";
    claim.width = head.fileLe(6, 2);
    claim.height = head.fileLe(8, 2);
    claim.decodedBytes = claim.width * claim.height * kGifScreenBytesPerPixel;
    // (Reckoned in this order, exact for any whole number of pixels.)
    claim.fewestBytes =
        std::max(0.0, claim.width * claim.height - kPixelsBeyondTheBytes) * kGifWidestCode / (kGifLongestString * 8);
    claim.laterProblem = gifFrameProblem;
    return claim;
}

}  // namespace qv::loader::pictures
