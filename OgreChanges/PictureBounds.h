#pragma once
// What a picture may ask of the game before any of its pixels is allocated,
// whichever decoder reads it: the game's PNG and JPEG codecs and the checks
// that hold the other formats to their decoders alike (a JPEG's scans are
// held besides to the work its bytes pay for: Platform/Pictures/JpegWork.h).

#include <cstdint>

namespace qv::ogre {

// Pixels on a side at most: GL's largest texture on common hardware (a
// compositor's texture has the same bound).
constexpr std::uint32_t kMaxPictureSide = 16384;

// The bytes a picture's decoding may hold at once, its decoded pixels and
// the decoder's own memory together (512 MiB: 16384 x 8192 pixels of four
// bytes). A format that does not hold its pixels to its file (a GIF's
// screen, a run-length coded picture, a progressive JPEG's coefficients)
// lets a small file claim that much; with the copies OGRE and its texture
// make, a game holds a picture of the bound in about a gigabyte.
constexpr std::uint64_t kMaxPictureDecodingBytes = std::uint64_t(512) << 20;

}  // namespace qv::ogre
