#include "OgreChanges/JpegDecoding.h"

#include <cstdio>
// clang-format off: jpeglib.h needs the standard types first.
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <new>

#include "OgreChanges/PictureBounds.h"

namespace qv::ogre {

namespace {

// What libjpeg-turbo's callbacks share with the decoding. Its errors return
// by longjmp to jpegDecodeRows' frame: nothing between holds a destructor
// (the callbacks keep to plain values; a stream's exception is caught where
// it is thrown and becomes the decoder's error); what owns memory lives in
// decodeJpeg's frame, above the jump.
struct JpegRun {
    jpeg_decompress_struct decoder{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    PictureBlocks* blocks = nullptr;
    bool created = false;
    std::unique_ptr<char[]> pixels;
    std::uint32_t width = 0, height = 0;
    unsigned channels = 0;
    // The decoder's error, or (bounded) the game's words for the refusal.
    char error[JMSG_LENGTH_MAX + 128] = "";
    bool errorInGameWords = false;
    char readFailure[256] = "";
    char firstWarning[JMSG_LENGTH_MAX] = "";
    unsigned warnings = 0;
    // The readings of blocks the scans reached so far take, and the most they may.
    int scansCounted = 0;
    std::uint64_t blockReadings = 0, mostBlockReadings = 0;
};

JpegRun& runOf(j_common_ptr decoder) { return *static_cast<JpegRun*>(decoder->client_data); }
JpegRun& runOf(j_decompress_ptr decoder) { return *static_cast<JpegRun*>(decoder->client_data); }

[[noreturn]] void stopJpeg(JpegRun& run) { std::longjmp(run.jump, 1); }

[[noreturn]] void jpegError(j_common_ptr decoder) {
    JpegRun& run = runOf(decoder);
    if (decoder->err->msg_code == JERR_NO_BACKING_STORE) {
        std::snprintf(run.error, sizeof run.error,
                      "its JPEG header claims %u x %u pixels, whose decoding takes more than the %llu bytes a picture "
                      "may take",
                      unsigned(run.decoder.image_width), unsigned(run.decoder.image_height),
                      static_cast<unsigned long long>(kMaxPictureDecodingBytes));
        run.errorInGameWords = true;
    }
    else if (decoder->err->msg_code == JERR_FILE_READ && run.readFailure[0])
        std::snprintf(run.error, sizeof run.error, "the file cannot be read: %s", run.readFailure);
    else
        decoder->err->format_message(decoder, run.error);
    stopJpeg(run);
}

void jpegMessage(j_common_ptr decoder, int level) {
    JpegRun& run = runOf(decoder);
    if (level < 0 && run.warnings++ == 0) decoder->err->format_message(decoder, run.firstWarning);
}

void jpegOutput(j_common_ptr) {}

// Scans are counted as the decoder reaches them (it reads a progressive
// picture whole as its decoding starts), each before its data is decoded,
// with the readings of blocks it takes.
void jpegProgress(j_common_ptr common) {
    JpegRun& run = runOf(common);
    const jpeg_decompress_struct& decoder = run.decoder;
    if (decoder.input_scan_number <= run.scansCounted) return;
    run.scansCounted = decoder.input_scan_number;
    if (run.scansCounted > kMaxJpegScans) {
        std::snprintf(run.error, sizeof run.error, "its progressive scans are more than %d", kMaxJpegScans);
        run.errorInGameWords = true;
        stopJpeg(run);
    }
    const bool refining = decoder.progressive_mode && decoder.Ah > 0 && decoder.Ss > 0;
    run.blockReadings += std::uint64_t(decoder.MCUs_per_row) * decoder.MCU_rows_in_scan * decoder.blocks_in_MCU *
                         (refining ? std::uint64_t(decoder.Se - decoder.Ss + 2) : 1);
    if (run.blockReadings <= run.mostBlockReadings) return;
    std::snprintf(run.error, sizeof run.error,
                  "its scans read each of its blocks more than %llu times (a refining scan once for each coefficient "
                  "of its band)",
                  static_cast<unsigned long long>(kMaxJpegBlockReadings));
    run.errorInGameWords = true;
    stopJpeg(run);
}

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void jpegSourceStart(j_decompress_ptr) {}
void jpegSourceEnd(j_decompress_ptr) {}

// The stream's exceptions stop here; false with the failure kept.
template <typename Read>
bool readCatching(JpegRun& run, Read read) {
    try {
        read();
        return true;
    } catch (const std::exception& e) {
        std::snprintf(run.readFailure, sizeof run.readFailure, "%s", e.what());
    } catch (...) {
        std::snprintf(run.readFailure, sizeof run.readFailure, "an unknown failure");
    }
    return false;
}

// At the file's end the decoder is given an end marker, after its warning,
// as libjpeg's own sources do: what it has is the picture.
boolean jpegFill(j_decompress_ptr decoder) {
    JpegRun& run = runOf(decoder);
    bool more = false;
    if (!readCatching(run, [&run, &more] { more = run.blocks->next(); })) ERREXIT(decoder, JERR_FILE_READ);
    if (!more) {
        WARNMS(decoder, JWRN_JPEG_EOF);
        run.source.next_input_byte = kEndOfImage;
        run.source.bytes_in_buffer = sizeof kEndOfImage;
        return TRUE;
    }
    run.source.next_input_byte = reinterpret_cast<const JOCTET*>(run.blocks->data());
    run.source.bytes_in_buffer = run.blocks->size();
    return TRUE;
}

void jpegSkip(j_decompress_ptr decoder, long count) {
    JpegRun& run = runOf(decoder);
    if (count <= 0) return;
    if (std::size_t(count) <= run.source.bytes_in_buffer) {
        run.source.next_input_byte += count;
        run.source.bytes_in_buffer -= std::size_t(count);
        return;
    }
    const std::uint64_t rest = std::uint64_t(count) - run.source.bytes_in_buffer;
    run.source.bytes_in_buffer = 0;
    if (!readCatching(run, [&run, rest] { run.blocks->skip(rest); })) ERREXIT(decoder, JERR_FILE_READ);
}

// Fill bytes (0xFF) may stand before any marker, the start's too, and the
// STBI plug-in passed over them; libjpeg-turbo takes the file's first two
// bytes for the start marker. It is handed the last of them on, where they
// end within the first block (else it refuses the file in its words).
void passFillBytes(jpeg_source_mgr& source) {
    while (source.bytes_in_buffer > 2 && source.next_input_byte[0] == 0xFF && source.next_input_byte[1] == 0xFF) {
        ++source.next_input_byte;
        --source.bytes_in_buffer;
    }
}

// The STBI plug-in's RGB of a CMYK pixel (or of a YCCK one, which the
// decoder makes CMYK): each of C, M and Y times K, as stored.
unsigned char timesBlack(unsigned channel, unsigned black) {
    const unsigned product = channel * black + 128;
    return static_cast<unsigned char>((product + (product >> 8)) >> 8);
}

void rgbOfCmyk(const JSAMPLE* cmyk, unsigned char* rgb, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3)
        for (int channel = 0; channel < 3; ++channel) rgb[channel] = timesBlack(cmyk[channel], cmyk[3]);
}

// Whether a picture's three channels are named R, G and B: the STBI
// plug-in read such channels as RGB whatever marker came with them, where
// libjpeg-turbo takes a JFIF marker (or Adobe's transform 1) for YCbCr.
bool channelsNamedRgb(const jpeg_decompress_struct& decoder) {
    const int names[3] = {'R', 'G', 'B'};
    for (int i = 0; i < 3; ++i)
        if (decoder.comp_info[i].component_id != names[i]) return false;
    return true;
}

void refuseInGameWords(JpegRun& run, const char* text) {
    std::snprintf(run.error, sizeof run.error, "%s", text);
    run.errorInGameWords = true;
}

// Whether the picture the header claims is within the bounds, before the
// decoder allocates for it: its pixels and the decoder's own memory (the
// coefficients of a progressive picture, kept whole between its scans)
// within kMaxPictureDecodingBytes together, and its blocks within what
// the file can code (each block's DC, in the first scan that codes it,
// takes a bit at least: the blocks of every component are 8 times the
// file's bytes at most). Else run.error says why.
bool withinBounds(JpegRun& run) {
    jpeg_decompress_struct& decoder = run.decoder;
    const auto claimed = [&run](const char* words, unsigned long long bytes, unsigned long long most) {
        std::snprintf(run.error, sizeof run.error, words, unsigned(run.decoder.image_width),
                      unsigned(run.decoder.image_height), bytes, most);
        run.errorInGameWords = true;
        return false;
    };
    const std::uint64_t pixelBytes = std::uint64_t(decoder.image_width) * decoder.image_height * run.channels;
    if (pixelBytes > kMaxPictureDecodingBytes)
        return claimed("its JPEG header claims %u x %u pixels, whose decoding takes %llu bytes, more than the %llu a "
                       "picture may take",
                       pixelBytes, kMaxPictureDecodingBytes);
    std::uint64_t blocks = 0;
    for (int i = 0; i < decoder.num_components; ++i)
        blocks += std::uint64_t(decoder.comp_info[i].width_in_blocks) * decoder.comp_info[i].height_in_blocks;
    const std::uint64_t fewestFileBytes = (blocks + 7) / 8;
    const std::uint64_t fileBytes = run.blocks->fileBytes();
    if (fileBytes > 0 && fewestFileBytes > fileBytes)
        return claimed("its JPEG header claims %u x %u pixels, which take %llu bytes at least, more than the %llu "
                       "bytes of the file",
                       fewestFileBytes, fileBytes);
    run.mostBlockReadings = blocks * kMaxJpegBlockReadings;
    // (0 would leave the decoder's memory unbounded.)
    decoder.mem->max_memory_to_use = long(std::max<std::uint64_t>(kMaxPictureDecodingBytes - pixelBytes, 1));
    return true;
}

// The decoding, from the header to the last row; false when the decoder
// stopped or the picture is beyond the bounds (run.error says which).
bool jpegDecodeRows(JpegRun& run) {
    if (setjmp(run.jump)) return false;
    jpeg_decompress_struct& decoder = run.decoder;
    decoder.err = jpeg_std_error(&run.errors);
    run.errors.error_exit = jpegError;
    run.errors.emit_message = jpegMessage;
    run.errors.output_message = jpegOutput;
    jpeg_create_decompress(&decoder);
    run.created = true;
    decoder.client_data = &run;
    run.source.init_source = jpegSourceStart;
    run.source.fill_input_buffer = jpegFill;
    run.source.skip_input_data = jpegSkip;
    run.source.resync_to_restart = jpeg_resync_to_restart;
    run.source.term_source = jpegSourceEnd;
    run.source.next_input_byte = reinterpret_cast<const JOCTET*>(run.blocks->data());
    run.source.bytes_in_buffer = run.blocks->size();
    decoder.src = &run.source;
    run.progress.progress_monitor = jpegProgress;
    decoder.progress = &run.progress;

    passFillBytes(run.source);
    jpeg_read_header(&decoder, TRUE);
    if (decoder.arith_code) {
        refuseInGameWords(run, "it is an arithmetic-coded JPEG, which the game does not read");
        return false;
    }
    if (decoder.image_width > kMaxPictureSide || decoder.image_height > kMaxPictureSide) {
        std::snprintf(run.error, sizeof run.error, "its JPEG header claims %u x %u pixels, more than %u on a side",
                      unsigned(decoder.image_width), unsigned(decoder.image_height), unsigned(kMaxPictureSide));
        run.errorInGameWords = true;
        return false;
    }
    switch (decoder.num_components) {
    case 1: decoder.out_color_space = JCS_GRAYSCALE; break;
    case 3:
        if (channelsNamedRgb(decoder)) decoder.jpeg_color_space = JCS_RGB;
        decoder.out_color_space = JCS_RGB;
        break;
    case 4: decoder.out_color_space = JCS_CMYK; break;
    default:
        refuseInGameWords(run, "its JPEG header gives a number of components other than 1, 3 and 4");
        return false;
    }
    run.channels = decoder.num_components == 1 ? 1 : 3;
    if (!withinBounds(run)) return false;
    jpeg_start_decompress(&decoder);
    run.width = decoder.output_width;
    run.height = decoder.output_height;
    const std::size_t rowBytes = std::size_t(decoder.output_width) * run.channels;
    run.pixels.reset(new (std::nothrow) char[rowBytes * decoder.output_height]);
    if (!run.pixels) {
        refuseInGameWords(run, "there is no memory for its pixels");
        return false;
    }
    const bool cmyk = decoder.out_color_space == JCS_CMYK;
    JSAMPARRAY cmykRow =
        cmyk ? decoder.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE, decoder.output_width * 4, 1)
             : nullptr;
    while (decoder.output_scanline < decoder.output_height) {
        auto* row = reinterpret_cast<unsigned char*>(&run.pixels[decoder.output_scanline * rowBytes]);
        JSAMPROW target = cmyk ? cmykRow[0] : row;
        if (jpeg_read_scanlines(&decoder, &target, 1) != 1) {
            refuseInGameWords(run, "the decoder gave no more rows");
            return false;
        }
        if (cmyk) rgbOfCmyk(cmykRow[0], row, decoder.output_width);
    }
    return true;
}

std::string jpegStopText(const JpegRun& run) {
    return run.errorInGameWords ? std::string(run.error) : decoderStopText("JPEG", run.error, run.firstWarning, run.warnings);
}

}  // namespace

DecodedPicture decodeJpeg(PictureBlocks& blocks) {
    JpegRun run;
    run.blocks = &blocks;
    const bool decoded = jpegDecodeRows(run);
    // Frees whatever the decoder allocated; the rows after the picture's are not read.
    if (run.created) jpeg_destroy_decompress(&run.decoder);
    if (!decoded) throw PictureDataError(jpegStopText(run));
    return decodedPicture(run.width, run.height, run.channels, std::move(run.pixels), run.firstWarning, run.warnings);
}

}  // namespace qv::ogre
