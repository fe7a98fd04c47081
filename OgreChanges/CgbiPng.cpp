/*
 * Streams a CgBI PNG to libpng as a standard one, then reworks the pixels libpng decodes. pass
 * lets PngChunkWalk split the bytes and answers at each chunk head: the first head is dropped, and
 * the prebuilt header chunk is fed just before the first IDAT.
 */
#include "OgreChanges/CgbiPng.h"

#include <zlib.h>

#include <cstring>
#include <utility>

namespace qv::ogre {

namespace {

// An image data chunk holding zlib's header of a deflate stream of a 32 KiB
// window, with its CRC.
struct ZlibHeaderChunk {
    unsigned char bytes[14] = {0, 0, 0, 2, 'I', 'D', 'A', 'T', 0x78, 0x01};
    ZlibHeaderChunk() {
        // The CRC covers the chunk's type and data, bytes 4 to 9, and is stored big-endian in
        // bytes 10 to 13.
        const uLong crc = crc32(crc32(0, nullptr, 0), bytes + 4, 6);
        for (int i = 0; i < 4; ++i) bytes[10 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    }
};

}  // namespace

bool CgbiPng::isCgbi(const char* bytes, std::size_t count) {
    // Bytes 12 to 15 are the first chunk's type, after the 8-byte signature and the 4-byte length.
    return count >= 16 && std::memcmp(bytes + 12, "CgBI", 4) == 0;
}

bool CgbiPng::pass(const char* bytes, std::size_t count, const Feed& feed) {
    static const ZlibHeaderChunk zlibHeader;
    return mWalk.pass(bytes, count, feed, [this, &feed](const unsigned char* head) {
        if (std::exchange(mCgbiChunk, false)) return PngChunkWalk::Choice::LeaveOut;
        if (!mImageDataSeen && std::memcmp(head + 4, "IDAT", 4) == 0) {
            mImageDataSeen = true;
            if (!feed(reinterpret_cast<const char*>(zlibHeader.bytes), sizeof zlibHeader.bytes))
                return PngChunkWalk::Choice::Stop;
        }
        return PngChunkWalk::Choice::Pass;
    });
}

void cgbiPixelsAsPlugin(unsigned char* pixels, std::size_t pixelCount, unsigned channels) {
    if (channels != 3 && channels != 4) return;
    for (unsigned char* pixel = pixels; pixel != pixels + pixelCount * channels; pixel += channels) {
        const unsigned blue = pixel[0];
        if (channels == 4 && pixel[3] != 0) {
            const unsigned alpha = pixel[3], half = alpha / 2;
            // Red, stored third, goes first: red stored as 100 under an alpha of 200 gives (25500
            // + 100) / 200 = 128.
            pixel[0] = static_cast<unsigned char>((pixel[2] * 255u + half) / alpha);
            pixel[1] = static_cast<unsigned char>((pixel[1] * 255u + half) / alpha);
            pixel[2] = static_cast<unsigned char>((blue * 255u + half) / alpha);
        } else {
            pixel[0] = pixel[2];
            pixel[2] = static_cast<unsigned char>(blue);
        }
    }
}

}  // namespace qv::ogre
