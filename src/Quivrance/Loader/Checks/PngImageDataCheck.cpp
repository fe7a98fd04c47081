#include "Quivrance/Loader/Checks/PngImageDataCheck.h"

#include <zlib.h>

#include <algorithm>

namespace qv::loader {

namespace {
constexpr std::uint64_t kPngSignatureBytes = 8;
constexpr std::uint64_t kPngChunkHeadBytes = 8;  // length, type
constexpr std::uint64_t kPngChunkCrcBytes = 4;
// Image data is read from the file in pieces of so many bytes at most.
constexpr std::size_t kPngReadPiece = 64 * 1024;
constexpr std::size_t kPngScratchBytes = 16 * 1024;

constexpr std::uint32_t pngChunkType(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

std::uint32_t pngBe32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The first chunk's sides, bit depth, colour type and interlace method.
struct PngRows {
    std::uint32_t width = 0, height = 0;
    unsigned depth = 0, colour = 0, interlace = 0;
    bool read = false;

    // As the decoder takes them: a depth of 1, 2, 4, 8 or 16 bits (a
    // palette's 8 at most), a colour type it knows, Adam7 or none.
    bool decoderTakes() const {
        const bool depthKnown = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        const bool colourKnown = colour == 0 || colour == 2 || colour == 3 || colour == 4 || colour == 6;
        return depthKnown && colourKnown && !(colour == 3 && depth == 16) && interlace <= 1 && width > 0 && height > 0;
    }

    // The bytes the filtered rows take: a filter byte each, of each of Adam7's passes that has pixels.
    std::uint64_t bytes() const {
        static const unsigned channels[] = {1, 0, 3, 1, 2, 0, 4};
        const std::uint64_t bits = std::uint64_t(depth) * channels[colour];
        const auto rowsOf = [bits](std::uint64_t across, std::uint64_t down) {
            return across == 0 || down == 0 ? 0 : down * (1 + (across * bits + 7) / 8);
        };
        if (interlace == 0) return rowsOf(width, height);
        static const unsigned xStart[] = {0, 4, 0, 2, 0, 1, 0}, yStart[] = {0, 0, 4, 0, 2, 0, 1};
        static const unsigned xStep[] = {8, 8, 4, 4, 2, 2, 1}, yStep[] = {8, 8, 8, 4, 4, 2, 2};
        std::uint64_t total = 0;
        for (int pass = 0; pass < 7; ++pass)
            total += rowsOf((std::uint64_t(width) + xStep[pass] - 1 - xStart[pass]) / xStep[pass],
                            (std::uint64_t(height) + yStep[pass] - 1 - yStart[pass]) / yStep[pass]);
        return total;
    }
};

// Inflates the image data as it is given, piece by piece, into a scratch
// buffer whose bytes it only counts; stops at the stream's end, at a fault,
// or past the bytes the rows take.
class PngInflate {
public:
    enum class State { Reading, Ended, HeaderRefused, Damaged, TooLong, Unjudged };

    // `zlibHeader`: the stream starts with the two bytes the decoder checks
    // (a CgBI picture's has none).
    PngInflate(bool zlibHeader, std::uint64_t rowBytes) : mHeaderLeft(zlibHeader ? 2 : 0), mRowBytes(rowBytes) {
        if (inflateInit2(&mStream, -MAX_WBITS) != Z_OK) mState = State::Unjudged;
    }
    ~PngInflate() {
        if (mState != State::Unjudged) inflateEnd(&mStream);
    }
    PngInflate(const PngInflate&) = delete;
    PngInflate& operator=(const PngInflate&) = delete;

    State state() const { return mState; }
    bool headerRead() const { return mHeaderLeft == 0; }
    const std::string& fault() const { return mFault; }

    void feed(const unsigned char* data, std::size_t count) {
        for (; mHeaderLeft > 0 && count > 0 && mState == State::Reading; ++data, --count) {
            mHeader[2 - mHeaderLeft--] = *data;
            if (mHeaderLeft == 0 && !headerTaken()) mState = State::HeaderRefused;
        }
        while (count > 0 && mState == State::Reading) {
            const uInt piece = uInt(std::min<std::size_t>(count, kPngReadPiece));
            mStream.next_in = const_cast<Bytef*>(data);
            mStream.avail_in = piece;
            inflatePiece();
            const std::size_t used = piece - mStream.avail_in;
            data += used;
            count -= used;
            if (used == 0) break;
        }
    }

private:
    // As the decoder checks it: a multiple of 31, no preset dictionary, deflate.
    bool headerTaken() const {
        return (mHeader[0] * 256u + mHeader[1]) % 31 == 0 && !(mHeader[1] & 32) && (mHeader[0] & 15) == 8;
    }

    void inflatePiece() {
        while (mStream.avail_in > 0 && mState == State::Reading) {
            mStream.next_out = mScratch;
            mStream.avail_out = kPngScratchBytes;
            const int result = inflate(&mStream, Z_NO_FLUSH);
            mYielded += kPngScratchBytes - mStream.avail_out;
            if (mYielded > mRowBytes) mState = State::TooLong;
            else if (result == Z_STREAM_END) mState = State::Ended;
            else if (result == Z_DATA_ERROR) {
                mState = State::Damaged;
                mFault = mStream.msg ? mStream.msg : "damaged";
            } else if (result != Z_OK) mState = State::Unjudged;
        }
    }

    z_stream mStream{};
    State mState = State::Reading;
    unsigned mHeaderLeft;
    unsigned char mHeader[2] = {};
    std::uint64_t mRowBytes;
    std::uint64_t mYielded = 0;
    std::string mFault;
    unsigned char mScratch[kPngScratchBytes];
};

std::string pngInflateProblem(const PngInflate& inflater, std::uint64_t dataBytes, std::uint64_t rowBytes) {
    switch (inflater.state()) {
    case PngInflate::State::Reading:
        // The decoder reads zeros past the data: a header of them it refuses.
        if (!inflater.headerRead()) return "";
        return "its " + std::to_string(dataBytes) + " bytes of image data end before their compressed stream does";
    case PngInflate::State::TooLong:
        return "its image data inflates to more than the " + std::to_string(rowBytes) + " bytes its rows take";
    case PngInflate::State::Damaged: return "its image data is no deflate stream (" + inflater.fault() + ")";
    case PngInflate::State::Ended:
    case PngInflate::State::HeaderRefused:
    case PngInflate::State::Unjudged: break;
    }
    return "";
}
}  // namespace

std::string pngImageDataProblem(std::uint64_t fileBytes, const PngBytesAt& bytesAt) {
    // The decoder takes the first CgBI chunk before the end, wherever it
    // stands, for a stream without a zlib header; so the chunks are walked
    // once for the rows and that, then again to inflate.
    PngRows rows;
    bool zlibHeader = true;
    bool imageData = false;
    std::uint64_t dataBytes = 0;
    std::uint64_t at = kPngSignatureBytes;
    for (;;) {
        // A chunk past the file's end: the decoder reads zeros, a chunk of type 0 it refuses.
        if (fileBytes < kPngChunkHeadBytes || at > fileBytes - kPngChunkHeadBytes) return "";
        const std::string head = bytesAt(at, kPngChunkHeadBytes);
        if (head.size() < kPngChunkHeadBytes) return "";
        const std::uint32_t length = pngBe32(head, 0), type = pngBe32(head, 4);
        if (type == pngChunkType("IEND")) break;
        const std::uint64_t left = fileBytes - at - kPngChunkHeadBytes;
        // The decoder allocates for an image data chunk by its length
        // before it reads it (2 GB for a chunk of a file of 5 KB); others it
        // passes over, then fails on the zeros past the file's end.
        if (length > left && type == pngChunkType("IDAT") && rows.read)
            return "its image data chunk at byte " + std::to_string(at) + " gives " + std::to_string(length) +
                   " bytes, more than the " + std::to_string(left) + " bytes after it in the file";
        if (length > left) return "";
        if (type == pngChunkType("CgBI")) {
            zlibHeader = false;
        } else if (type == pngChunkType("IHDR")) {
            if (rows.read || length != 13) return "";
            const std::string fields = bytesAt(at + kPngChunkHeadBytes, 13);
            if (fields.size() < 13) return "";
            rows.width = pngBe32(fields, 0);
            rows.height = pngBe32(fields, 4);
            rows.depth = static_cast<unsigned char>(fields[8]);
            rows.colour = static_cast<unsigned char>(fields[9]);
            rows.interlace = static_cast<unsigned char>(fields[12]);
            rows.read = true;
            if (!rows.decoderTakes()) return "";
        } else if (type == pngChunkType("IDAT")) {
            if (!rows.read) return "";
            imageData = true;
            dataBytes += length;
        } else if (type != pngChunkType("PLTE") && type != pngChunkType("tRNS") && !(type & (1u << 29))) {
            return "";  // a critical chunk the decoder does not know: it fails
        }
        at += kPngChunkHeadBytes + length + kPngChunkCrcBytes;
    }
    if (!imageData) return "";

    const std::uint64_t rowBytes = rows.bytes();
    PngInflate inflater(zlibHeader, rowBytes);
    for (at = kPngSignatureBytes; inflater.state() == PngInflate::State::Reading;) {
        const std::string head = bytesAt(at, kPngChunkHeadBytes);
        const std::uint32_t length = pngBe32(head, 0), type = pngBe32(head, 4);
        if (type == pngChunkType("IEND")) break;
        for (std::uint64_t read = 0; type == pngChunkType("IDAT") && read < length &&
                                    inflater.state() == PngInflate::State::Reading;) {
            const std::string piece =
                bytesAt(at + kPngChunkHeadBytes + read, std::size_t(std::min<std::uint64_t>(length - read, kPngReadPiece)));
            if (piece.empty()) return "";
            inflater.feed(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
            read += piece.size();
        }
        at += kPngChunkHeadBytes + length + kPngChunkCrcBytes;
    }
    return pngInflateProblem(inflater, dataBytes, rowBytes);
}

}  // namespace qv::loader
