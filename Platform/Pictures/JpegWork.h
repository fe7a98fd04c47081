#pragma once
// The work a JPEG may make its decoder do, whoever reads it (JpegDecoder.h).
//
// libjpeg-turbo walks every block a scan covers, whether the scan holds data
// for it or not: a scan of no data costs a few nanoseconds a block, 2.8
// million blocks of a 13312 x 13312 grey picture 10 to 40 ms, and a few
// hundred such scans took half a minute. A scan refining a band of AC
// coefficients walks the band in each block besides (each coefficient coded
// before takes a correction bit): one refining 63 of them costs about four
// walks of a block. So a scan counts a walk for each block it covers, and a
// refining scan a sixteenth of a walk more for each coefficient of its band.
//
// What an honest encoder pays for the walks: a scan of the DC of N blocks
// costs N bits at least (a Huffman code of one bit, or the refining bit,
// for each block); a scan of AC coefficients covers up to 32767 blocks of
// nothing in two bytes (one run to the end of the band). The walks an
// honest progression makes of each block: libjpeg's (cjpeg's, and the ten
// scans cameras write) 14 of a grey picture and 12 of a colour one, one
// that codes the DC once and refines each AC band twice 13. Of a picture of
// one colour, whose bytes are its DC scans' bits alone, that is 48 walks a
// byte (cjpeg's, colour; it codes and refines the DC: two bits a block) or
// 56 (grey), to 103 (the DC coded once): a JPEG may have its decoder walk
// 128 blocks a byte of its data, past a floor for the scans of small
// pictures, and kMaxJpegWalks at most whatever its bytes.

#include <cstdint>

namespace qv::platform {

// Scans at most: each one also costs its set-up (the tables it names built
// again), and libjpeg-turbo advises its callers to hold untrusted files to
// about this many.
constexpr int kMaxJpegScans = 500;

// Walks of a block a byte of the JPEG's data pays for.
constexpr std::uint64_t kJpegWalksPerByte = 128;
// Walks any JPEG may take, however few its bytes (about 10 ms).
constexpr std::uint64_t kJpegWalksFloor = std::uint64_t(1) << 20;
// Walks at most (about a second): 24 walks of each block of the largest
// progressive picture the bound of 512 MiB of decoding admits (2.8 million
// blocks, their coefficients kept whole between scans), where honest
// progressions take 12 to 14.
constexpr std::uint64_t kMaxJpegWalks = std::uint64_t(1) << 26;

// The walks of a scan over `blocks` blocks; `refiningBand` the coefficients
// of the AC band it refines (0 for any other scan).
constexpr std::uint64_t jpegScanWalks(std::uint64_t blocks, unsigned refiningBand) {
    return blocks + blocks * refiningBand / 16;
}

// The walks a JPEG of `bytes` bytes may take.
constexpr std::uint64_t jpegWalksAllowed(std::uint64_t bytes) {
    const std::uint64_t paid = bytes > (kMaxJpegWalks - kJpegWalksFloor) / kJpegWalksPerByte
                                   ? kMaxJpegWalks
                                   : kJpegWalksFloor + bytes * kJpegWalksPerByte;
    return paid < kMaxJpegWalks ? paid : kMaxJpegWalks;
}

}  // namespace qv::platform
