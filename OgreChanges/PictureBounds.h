#pragma once
// What a picture may ask of the game before any of its pixels is allocated,
// whichever decoder reads it.

#include <cstdint>

namespace qv::ogre {

// Pixels on a side at most: GL's largest texture on common hardware (a
// compositor's texture has the same bound).
constexpr std::uint32_t kMaxPictureSide = 16384;

// The decoded pixels of one picture, in bytes, at most: a picture of the
// largest sides at four bytes a pixel.
constexpr std::uint64_t kMaxDecodedPictureBytes = std::uint64_t(1) << 30;
static_assert(std::uint64_t(kMaxPictureSide) * kMaxPictureSide * 4 <= kMaxDecodedPictureBytes,
              "eight-bit pictures of up to four channels within the side bound fit the bytes bound");

// What the JPEG decoder may hold besides the pixels it gives: the
// coefficients of a progressive picture are kept whole between its scans,
// two bytes a sample, 1.5 GiB for three full channels of the largest sides.
constexpr std::uint64_t kMaxJpegDecoderBytes = 2 * kMaxDecodedPictureBytes;

// Scans of a progressive JPEG at most: each one costs a pass over every
// block of the picture, however few bytes it takes (the bound libjpeg-turbo
// itself offers its own callers).
constexpr int kMaxJpegScans = 500;

}  // namespace qv::ogre
