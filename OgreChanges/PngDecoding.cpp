#include "OgreChanges/PngDecoding.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "OgreChanges/CgbiPng.h"
#include "OgreChanges/PictureBounds.h"
#include "OgreChanges/PngChunkSieve.h"

namespace qv::ogre {

namespace {

// Ancillary chunks libpng would keep (text, palettes, unknown ones), and
// the bytes of any it would keep, at most: none is kept here (nor handed to
// it: PngChunkSieve.h), these bound what a libpng change in that could cost.
constexpr png_uint_32 kPngChunksKept = 64;
constexpr png_alloc_size_t kPngChunkBytesKept = PngChunkSieve::kMostBytesHanded;

// The bytes deflate makes of a byte of its stream at most: a match of 258
// bytes coded in two bits.
constexpr std::uint64_t kMostInflatedPerByte = 1032;

// What libpng's callbacks share with the decoding. libpng returns from an
// error by longjmp to the frame that handed it its work (pngSetUp's,
// pngFeed's): nothing between holds a destructor
// (the callbacks keep to plain values and memory allocated without
// throwing; what owns memory lives in decodePng's frame, above the jump).
struct PngRun {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::uint64_t fileBytes = 0;  // 0: not known
    bool cgbi = false;
    bool palette = false;
    std::uint32_t width = 0, height = 0;
    unsigned channels = 0;
    bool interlaced = false;
    std::unique_ptr<char[]> pixels;
    std::uint64_t rowsExpected = 0, rowsPlaced = 0;
    bool whole = false;
    // libpng's error, or (errorInGameWords) the game's words for the refusal.
    char error[256] = "";
    bool errorInGameWords = false;
    char firstWarning[256] = "";
    unsigned warnings = 0;
};

void copyMessage(char (&to)[256], const char* message) {
    std::strncpy(to, message ? message : "", sizeof to - 1);
    to[sizeof to - 1] = '\0';
}

// Returns to the frame that handed libpng its work (libpng's own handler
// would print the message first).
[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    copyMessage(static_cast<PngRun*>(png_get_error_ptr(png))->error, message);
    png_longjmp(png, 1);
}

// Warnings once the rows are whole concern only what follows them (data
// padding the compressed stream, which writers in use add): not said.
void pngWarning(png_structp png, png_const_charp message) {
    auto* run = static_cast<PngRun*>(png_get_error_ptr(png));
    if (run->whole) return;
    if (run->warnings++ == 0) copyMessage(run->firstWarning, message);
}

// Stops the decoding from a callback, run.error holding the game's words for why.
[[noreturn]] void refusePng(PngRun& run) {
    run.errorInGameWords = true;
    png_longjmp(run.png, 1);
}

// The rows of a pass, or of the picture when it is not interlaced.
std::uint64_t rowsOfPass(const PngRun& run, int pass) {
    if (!run.interlaced) return run.height;
    return PNG_PASS_COLS(run.width, pass) == 0 ? 0 : PNG_PASS_ROWS(run.height, pass);
}

// The bytes the compressed stream inflates to: each row of each pass a
// filter byte and its pixels' bits.
std::uint64_t inflatedRowBytes(const PngRun& run, unsigned bitsPerPixel) {
    std::uint64_t bytes = 0;
    for (int pass = 0; pass < (run.interlaced ? 7 : 1); ++pass) {
        const std::uint64_t across = run.interlaced ? PNG_PASS_COLS(run.width, pass) : run.width;
        bytes += rowsOfPass(run, pass) * (1 + (across * bitsPerPixel + 7) / 8);
    }
    return bytes;
}

// The header read: the transforms that give the STBI plug-in's pixels, and
// the pixels allocated, within the bounds.
void pngHeaderRead(png_structp png, png_infop info) {
    auto& run = *static_cast<PngRun*>(png_get_progressive_ptr(png));
    int depth = 0, colour = 0, interlace = 0;
    png_uint_32 width = 0, height = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    run.width = width;
    run.height = height;
    run.interlaced = interlace != PNG_INTERLACE_NONE;
    run.palette = colour == PNG_COLOR_TYPE_PALETTE;
    const std::uint64_t rowBytes = inflatedRowBytes(run, unsigned(depth) * png_get_channels(png, info));
    if (depth == 16) png_set_strip_16(png);
    if (run.palette) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_read_update_info(png, info);
    run.channels = png_get_channels(png, info);
    if (png_get_bit_depth(png, info) != 8 || byteFormatOfChannels(run.channels) == Ogre::PF_UNKNOWN)
        png_error(png, "no eight-bit pixels of one to four channels come of its header");
    const std::uint64_t bytes = std::uint64_t(width) * height * run.channels;
    // (Formatted in place: the refusal's jump passes over this frame.)
    const auto claimed = [&run](const char* words, unsigned long long claimedBytes, unsigned long long most) {
        std::snprintf(run.error, sizeof run.error, words, unsigned(run.width), unsigned(run.height), claimedBytes,
                      most);
        refusePng(run);
    };
    if (bytes > kMaxPictureDecodingBytes)
        claimed("its PNG header claims %u x %u pixels, whose decoding takes %llu bytes, more than the %llu a picture "
                "may take",
                bytes, kMaxPictureDecodingBytes);
    const std::uint64_t fewestFileBytes = (rowBytes + kMostInflatedPerByte - 1) / kMostInflatedPerByte;
    if (run.fileBytes > 0 && fewestFileBytes > run.fileBytes)
        claimed("its PNG header claims %u x %u pixels, which take %llu bytes at least, more than the %llu bytes of "
                "the file",
                fewestFileBytes, run.fileBytes);
    if (run.cgbi && depth == 16 && run.channels > 2) {
        copyMessage(run.error, "it is a CgBI PNG of 16-bit colour samples, which the game does not read");
        refusePng(run);
    }
    for (int pass = 0; pass < (run.interlaced ? 7 : 1); ++pass) run.rowsExpected += rowsOfPass(run, pass);
    run.pixels.reset(new (std::nothrow) char[bytes]);
    if (!run.pixels) {
        copyMessage(run.error, "there is no memory for its pixels");
        refusePng(run);
    }
}

// A row of the picture, or of one of Adam7's passes, put in place.
void pngRowRead(png_structp png, png_bytep row, png_uint_32 rowNumber, int pass) {
    auto* run = static_cast<PngRun*>(png_get_progressive_ptr(png));
    if (!row || !run->pixels) return;
    if (pass < 0 || pass > 6 || rowNumber >= rowsOfPass(*run, pass)) png_error(png, "a row out of its pass");
    const std::size_t pixelBytes = run->channels;
    if (!run->interlaced) {
        std::memcpy(&run->pixels[std::size_t(rowNumber) * run->width * pixelBytes], row, run->width * pixelBytes);
    } else {
        const std::size_t y = PNG_ROW_FROM_PASS_ROW(rowNumber, pass);
        const std::size_t across = PNG_PASS_COLS(run->width, pass);
        for (std::size_t i = 0; i < across; ++i) {
            const std::size_t x = PNG_COL_FROM_PASS_COL(i, pass);
            std::memcpy(&run->pixels[(y * run->width + x) * pixelBytes], row + i * pixelBytes, pixelBytes);
        }
    }
    // The block being read is read to its end, no more (libpng's pause
    // within the image data loses count of the block: it then reads on
    // without end).
    if (++run->rowsPlaced == run->rowsExpected) run->whole = true;
}

// libpng's limits and the transforms' callbacks; false when libpng stops
// (run.error says why).
bool pngSetUp(PngRun& run) {
    if (setjmp(png_jmpbuf(run.png))) return false;
    png_set_user_limits(run.png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_cache_max(run.png, kPngChunksKept);
    png_set_chunk_malloc_max(run.png, kPngChunkBytesKept);
    png_set_keep_unknown_chunks(run.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    // (Ancillary chunks keep libpng's default: the progressive reader
    // reckons a chunk's type under the chunk before it, so leaving their
    // CRCs unreckoned breaks the CRC of a critical chunk after one.)
    png_set_crc_action(run.png, PNG_CRC_WARN_USE, PNG_CRC_NO_CHANGE);
    // Nor is the stream's Adler-32, as the STBI plug-in did not reckon it:
    // the rows are whole before it, and their CRCs are checked. The
    // window the stream's header states is not heeded either: the plug-in
    // took back references of the whole 32 KiB.
    png_set_option(run.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_set_option(run.png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
    png_set_progressive_read_fn(run.png, &run, pngHeaderRead, pngRowRead, nullptr);
    return true;
}

// Hands libpng a piece of the file; false when it stops on an error (run.error says it).
bool pngFeed(PngRun& run, const char* bytes, std::size_t count) {
    if (setjmp(png_jmpbuf(run.png))) return false;
    png_process_data(run.png, run.info, reinterpret_cast<png_bytep>(const_cast<char*>(bytes)), count);
    return true;
}

// libpng's structures, destroyed however the decoding ends.
class PngStructs {
public:
    explicit PngStructs(PngRun& run) : mRun(run) {
        run.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &run, pngError, pngWarning);
        if (run.png) run.info = png_create_info_struct(run.png);
    }
    ~PngStructs() { png_destroy_read_struct(&mRun.png, mRun.info ? &mRun.info : nullptr, nullptr); }
    PngStructs(const PngStructs&) = delete;
    PngStructs& operator=(const PngStructs&) = delete;

private:
    PngRun& mRun;
};

std::string pngStopText(const PngRun& run) {
    return run.errorInGameWords ? std::string(run.error)
                                : decoderStopText("PNG", run.error, run.firstWarning, run.warnings);
}

}  // namespace

DecodedPicture decodePng(PictureBlocks& blocks) {
    PngRun run;
    run.fileBytes = blocks.fileBytes();
    run.cgbi = CgbiPng::isCgbi(blocks.data(), blocks.size());
    PngStructs structs(run);
    if (!run.png || !run.info) throw PictureDataError("the PNG decoder cannot be made: no memory");
    if (!pngSetUp(run)) throw PictureDataError(pngStopText(run));
    bool stopped = false;
    const PngChunkWalk::Feed feed = [&run, &stopped](const char* bytes, std::size_t count) {
        stopped = !pngFeed(run, bytes, count);
        return !stopped && !run.whole;
    };
    // libpng is handed the chunks it keeps alone (PngChunkSieve.h).
    PngChunkSieve sieve;
    const PngChunkWalk::Feed sieved = [&sieve, &feed](const char* bytes, std::size_t count) {
        return sieve.pass(bytes, count, feed);
    };
    CgbiPng cgbi;
    for (bool more = blocks.size() > 0; more && !run.whole; more = blocks.next()) {
        if (run.cgbi)
            cgbi.pass(blocks.data(), blocks.size(), sieved);
        else
            sieved(blocks.data(), blocks.size());
        if (!sieve.refusal().empty()) throw PictureDataError(sieve.refusal());
        // (Once the rows are whole, libpng reads on to the block's end: what
        // it stops on there is past the picture, unheeded as its warnings.)
        if (stopped && !run.whole) throw PictureDataError(pngStopText(run));
    }
    if (!run.whole)
        throw PictureDataError(run.pixels ? "the file ends after " + std::to_string(run.rowsPlaced) + " of the " +
                                                std::to_string(run.rowsExpected) + " rows of its picture"
                                          : std::string("the file ends before the PNG header is whole"));
    if (run.cgbi && !run.palette)
        cgbiPixelsAsPlugin(reinterpret_cast<unsigned char*>(run.pixels.get()), std::size_t(run.width) * run.height,
                           run.channels);
    return decodedPicture(run.width, run.height, run.channels, std::move(run.pixels), run.firstWarning, run.warnings);
}

}  // namespace qv::ogre
