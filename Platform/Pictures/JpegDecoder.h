#pragma once
// One decoding of JPEG pictures by libjpeg-turbo for every reader of them,
// the game's textures and the movie player's bitmaps alike: the decoder's
// record with its errors caught (a fatal one stops the decoder for good,
// with what it said), a source over the reader's bytes (JpegBytes.h), and
// the bounds, each checked before the decoder spends time or memory on it:
//  - the sides the reader allows, and no arithmetic coding (its blocks may
//    take less than a bit each, so that no count of bytes bounds them);
//  - 1, 3 or 4 components;
//  - the reader's pixels and the decoder's own memory (the coefficients a
//    progressive picture keeps whole between its scans, and the bytes held
//    for it, below) within the bytes the reader allows them, together or
//    each apart;
//  - blocks the data can code: each block's DC takes a bit at least, so a
//    picture's blocks are 8 times its bytes at most (where the reader knows
//    them);
//  - the work of its scans (JpegWork.h): kMaxJpegScans, and the blocks they
//    walk within what the data's bytes pay for. A picture of several scans
//    is read to its end marker first and held, its scans counted from
//    their headers, so that one past the bound is refused before the
//    decoder allocates or walks anything; libjpeg-turbo's progress monitor
//    counts each scan again as the decoder starts it (and, where the bytes
//    are not known, holds a scan's walk as it goes on to what the bytes
//    read so far pay for).
// Bytes before the start marker that are fill bytes (0xFF), which may stand
// before any marker, are passed over; at the end of the bytes the decoder
// is given an end marker, after its warning, as libjpeg's own sources do:
// what it has is the picture.
//
// libjpeg-turbo's errors return by longjmp to the call that began them:
// every call into it is one of the member functions here, and nothing
// between them and the library holds a destructor.

#include <cstdio>
// clang-format off: jpeglib.h needs the standard types first.
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/Pictures/JpegBytes.h"

namespace qv::platform {

struct JpegLimits {
    std::uint32_t maxSide = JPEG_MAX_DIMENSION;
    // The reader's pixels, and the decoder's memory with them unless it is
    // bounded apart.
    std::uint64_t maxDecodingBytes = 0;
    // The decoder's own memory apart from the pixels (a progressive
    // picture's coefficients, the bytes held for it); 0: within
    // maxDecodingBytes with them.
    std::uint64_t maxDecoderBytes = 0;
    // Bytes at the start of the stream that other pictures share (a movie's
    // JPEG tables, joined to each of its pictures): they pay for none of
    // this picture's blocks and walks, which each picture would otherwise
    // buy again with the same bytes.
    std::uint64_t sharedBytes = 0;
};

class JpegDecoder {
public:
    enum class Header { Image, TablesOnly, Failed };

    JpegDecoder(JpegBytes& bytes, const JpegLimits& limits);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Reads the markers up to the image's first scan, checking its
    // coding, sides and components; or, an image not required, up to the
    // end of a stream of tables alone (kept for the images that follow).
    Header readHeader(bool imageRequired);
    // After the image's header (and the output colour space the reader set
    // on record()): checks the picture against the bounds, its pixels
    // taking the reader `pixelBytes`, and starts its decompression.
    bool start(std::uint64_t pixelBytes);
    // The next row of the output, as many samples as output_width x
    // output_components.
    bool readRow(unsigned char* row);
    // The coefficients of the image whose header was read, within the
    // bounds (its pixels are not made).
    bool readCoefficients(jvirt_barray_ptr** coefficients);
    // Ends the image, read whole or not; the tables stay for the next.
    bool finish();
    // Drops the bytes handed to the decoder and not read yet: the reader
    // moved in its file, and the next read starts there.
    void dropBuffered();

    bool failed() const { return mFailed; }
    // The decoder's record, while it is usable (null after a failure).
    jpeg_decompress_struct* record() { return mCreated ? &mDecoder : nullptr; }
    const jpeg_decompress_struct* record() const { return mCreated ? &mDecoder : nullptr; }
    // What stopped the decoding, in words that follow "...: " (the bounds'
    // own, or "the JPEG decoder stops: ..." with the warnings before).
    const char* failure() const { return mFailure; }
    // The decoder's first warning about the data ("" for none), and how many.
    const char* firstWarning() const { return mFirstWarning; }
    unsigned warnings() const { return mWarnings; }

private:
    friend struct JpegCallbacks;

    bool usable() const { return mCreated && !mFailed; }
    // The landing of a longjmp: the record destroyed, the failure kept.
    bool stopped();
    [[noreturn]] void stop();
    [[noreturn]] void refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void checkImageHeader();
    void checkBounds(std::uint64_t pixelBytes);
    // The bytes the decoder's own memory may take beside pixelBytes.
    std::uint64_t decoderBytesBound(std::uint64_t pixelBytes) const;
    [[noreturn]] void stopOnReadFailure();

    // The work of the scans (JpegWork.h): a scan's walks, and the check
    // of a count of scans and walks against the bounds and the data's bytes.
    std::uint64_t scanWalks(int count, const int* components, int firstCoefficient, int lastCoefficient,
                            int refiningBit) const;
    void checkWork(int scans, std::uint64_t walked, std::optional<std::uint64_t> bytes);
    struct LookedScans {
        int scans = 0;
        std::uint64_t walked = 0;
    };
    void lookAhead(std::uint64_t memoryLeft);
    bool walkMarkers(std::size_t& at, LookedScans& looked, std::optional<std::uint64_t> bytes);
    void countWork();
    // Bytes the decoder has read; those of the image, from its header to
    // the end of the data, where the reader knows them, and those of the
    // image up to `end` (the shared bytes left out of both).
    std::uint64_t consumed() const;
    std::optional<std::uint64_t> imageBytes() const;
    std::uint64_t paidBytesTo(std::uint64_t end) const;

    jpeg_decompress_struct mDecoder{};
    jpeg_error_mgr mErrors{};
    jpeg_source_mgr mSource{};
    jpeg_progress_mgr mProgress{};
    std::jmp_buf mJump{};
    JpegBytes& mBytes;
    JpegLimits mLimits;
    bool mCreated = false;
    bool mFailed = false;
    // The stream started and nothing handed yet; the end marker handed.
    bool mAtStart = true;
    bool mGivingEnd = false;
    // Bytes handed to the decoder (passed over too), and those it had read
    // as the image's header began.
    std::uint64_t mHanded = 0;
    std::uint64_t mConsumedAtImage = 0;
    // The rest of a picture of several scans, read ahead for the decoder.
    std::vector<unsigned char> mHeld;
    bool mDataHeld = false;
    // The image's scans counted, the number of the last, the walks of
    // those before it and its own.
    int mScans = 0;
    int mLastScan = 0;
    std::uint64_t mWalksBefore = 0;
    std::uint64_t mScanWalks = 0;
    char mFailure[2 * JMSG_LENGTH_MAX + 192] = "";
    char mReadFailure[256] = "";
    char mFirstWarning[JMSG_LENGTH_MAX] = "";
    unsigned mWarnings = 0;
};

}  // namespace qv::platform
