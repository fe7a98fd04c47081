// JPEG pictures of the forms writers give, written by libjpeg: sampling of
// the colour channels, baseline or progressive, restart markers, optimised
// tables, grey, RGB, CMYK and YCCK (with Adobe's marker); and damaged ones built
// from them or segment by segment; for the tests of the game's JPEG
// decoding and the texture fuzz target's seeds. Their samples are of a
// made-up photograph: gradients, edges and noise, so that every table and
// every size of difference is used.
#pragma once

#include <cstdio>
// clang-format off: jpeglib.h needs the standard types first.
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/TextureWriters/PictureWriters.h"

namespace qv::tools {

struct JpegForm {
    int width = 16, height = 16;
    // 1 (grey), 3 (YCbCr) or 4 (CMYK; YCCK when `ycck`).
    int components = 3;
    bool ycck = false;
    // The first channel's sampling against the others' (1, 1: none; 2, 2: 4:2:0).
    int lumaAcross = 2, lumaDown = 2;
    bool progressive = false;
    int restartRows = 0;  // restart markers every so many rows of blocks (0: none)
    bool optimised = false;
    int quality = 85;
    bool arithmetic = false;  // arithmetic coding in place of Huffman's
    // Three channels stored as RGB (named 'R', 'G' and 'B'), under Adobe's
    // marker; or under JFIF's, which says YCbCr (writers that mix them up).
    bool rgb = false;
    bool rgbUnderJfif = false;
    // Every sample 128 (a picture of one colour) in place of the made-up photograph.
    bool flat = false;
    // These samples (width x height x components) in place of the made-up photograph.
    std::vector<unsigned char> samples;
    // Four channels under Adobe's marker, as libjpeg writes them; without it,
    // CMYK that readers take as stored plainly (not inverted).
    bool adobeMarker = true;
    // A progression of these scans in place of libjpeg's (progressive only).
    std::vector<jpeg_scan_info> scans;
};

// Samples of the made-up photograph, `channels` to a pixel.
inline std::vector<unsigned char> photoSamples(int width, int height, int channels, unsigned seed = 1) {
    std::vector<unsigned char> samples(std::size_t(width) * height * channels);
    std::uint32_t noise = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const int gradient = (x * 255 / std::max(width, 1) + y * 97 / std::max(height, 1) + c * 60) % 256;
                const int edge = ((x / 5 + y / 7 + c) % 3 == 0) ? 90 : 0;
                samples[(std::size_t(y) * width + x) * channels + c] =
                    static_cast<unsigned char>((gradient + edge + int(noise >> 27)) % 256);
            }
    return samples;
}

namespace jpegwriter {
inline void writerFailed(j_common_ptr writer) {
    char text[JMSG_LENGTH_MAX];
    writer->err->format_message(writer, text);
    std::fprintf(stderr, "JPEG writer: %s\n", text);
    std::abort();  // the forms here are all libjpeg's own: a failure is a fault of this writer
}
}  // namespace jpegwriter

inline std::string jpegOf(const JpegForm& form, unsigned seed = 1) {
    jpeg_compress_struct writer{};
    jpeg_error_mgr errors{};
    writer.err = jpeg_std_error(&errors);
    errors.error_exit = jpegwriter::writerFailed;
    jpeg_create_compress(&writer);
    unsigned char* out = nullptr;
    unsigned long outBytes = 0;
    jpeg_mem_dest(&writer, &out, &outBytes);
    writer.image_width = JDIMENSION(form.width);
    writer.image_height = JDIMENSION(form.height);
    writer.input_components = form.components;
    writer.in_color_space = form.components == 1 ? JCS_GRAYSCALE : form.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&writer);
    if (form.components == 4) jpeg_set_colorspace(&writer, form.ycck ? JCS_YCCK : JCS_CMYK);
    if (form.components == 4 && !form.adobeMarker) writer.write_Adobe_marker = FALSE;
    if (form.components == 3 && form.rgb) {
        jpeg_set_colorspace(&writer, JCS_RGB);
        writer.write_JFIF_header = form.rgbUnderJfif ? TRUE : FALSE;
        writer.write_Adobe_marker = form.rgbUnderJfif ? FALSE : TRUE;
    }
    jpeg_set_quality(&writer, form.quality, TRUE);
    if (form.components > 1) {
        writer.comp_info[0].h_samp_factor = form.lumaAcross;
        writer.comp_info[0].v_samp_factor = form.lumaDown;
        for (int c = 1; c < form.components; ++c) writer.comp_info[c].h_samp_factor = writer.comp_info[c].v_samp_factor = 1;
        // Black keeps the full resolution of the first channel, as CMYK writers give it.
        if (form.components == 4 && !form.ycck) {
            writer.comp_info[3].h_samp_factor = form.lumaAcross;
            writer.comp_info[3].v_samp_factor = form.lumaDown;
        }
    }
    if (form.progressive && form.scans.empty()) jpeg_simple_progression(&writer);
    if (form.progressive && !form.scans.empty()) {
        writer.scan_info = form.scans.data();
        writer.num_scans = int(form.scans.size());
    }
    writer.restart_in_rows = form.restartRows;
    writer.optimize_coding = form.optimised ? TRUE : FALSE;
    writer.arith_code = form.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&writer, TRUE);
    const std::vector<unsigned char> samples =
        !form.samples.empty() ? form.samples
        : form.flat           ? std::vector<unsigned char>(std::size_t(form.width) * form.height * form.components, 128)
                              : photoSamples(form.width, form.height, form.components, seed);
    while (writer.next_scanline < writer.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(&samples[std::size_t(writer.next_scanline) * form.width * form.components]);
        jpeg_write_scanlines(&writer, &row, 1);
    }
    jpeg_finish_compress(&writer);
    std::string bytes(reinterpret_cast<const char*>(out), outBytes);
    jpeg_destroy_compress(&writer);
    std::free(out);
    return bytes;
}

// The bytes of a JPEG's segment of the marker, with its length.
inline std::string jpegSegment(unsigned marker, const std::string& data) {
    return PictureBytes().u8(0xFF).u8(marker).be16(std::uint32_t(data.size() + 2)).bytes + data;
}

// Two segments of camera data (of `cameraBytes` each, 65 KB as cameras
// write them) after the start, then `segments`, rows and the end: with the
// camera's 65 KB what follows lies past the first 64 KiB.
inline std::string jpegAfterCameraData(const std::string& segments, std::size_t cameraBytes = 65500) {
    return "\xFF\xD8" + jpegSegment(0xE1, "Exif" + std::string(cameraBytes + 27, '\x11')) +
           jpegSegment(0xE1, "http://ns.adobe.com/xap/1.0/" + std::string(cameraBytes, '\x22')) + segments +
           std::string(64, '\x55') + "\xFF\xD9";
}

// A grey frame of the sides, a table of DC differences naming one of
// `dcBits` bits, a scan's head.
inline std::string jpegWithDcTable(std::uint32_t width, std::uint32_t height, unsigned dcBits) {
    return jpegSegment(0xDB, std::string(1, '\0') + std::string(64, '\x01')) +
           jpegSegment(0xC0, PictureBytes().u8(8).be16(height).be16(width).u8(1).u8(1).u8(0x11).u8(0).bytes) +
           jpegSegment(0xC4, PictureBytes().u8(0x00).u8(1).zeros(15).u8(dcBits).bytes) +
           jpegSegment(0xC4, PictureBytes().u8(0x10).u8(1).zeros(15).u8(0).bytes) +
           jpegSegment(0xDA, PictureBytes().u8(1).u8(1).u8(0x00).u8(0).u8(63).u8(0).bytes);
}

// A progressive colour frame of the sides (no channel halved; three
// channels, or four), its tables and its first scan's head (the DC of every
// block, a bit each): the scan's data is the caller's.
inline std::string progressiveFrame(std::uint32_t width, std::uint32_t height, unsigned components = 3) {
    PictureBytes frame;
    frame.u8(8).be16(height).be16(width).u8(components);
    PictureBytes scan;
    scan.u8(components);
    for (unsigned component = 1; component <= components; ++component) {
        frame.u8(component).u8(0x11).u8(0);
        scan.u8(component).u8(0x00);
    }
    scan.u8(0).u8(0).u8(0);
    return jpegSegment(0xDB, std::string(1, '\0') + std::string(64, '\x01')) + jpegSegment(0xC2, frame.bytes) +
           jpegSegment(0xC4, PictureBytes().u8(0x00).u8(1).zeros(15).u8(0).bytes) + jpegSegment(0xDA, scan.bytes);
}

// A colour JPEG whose second quantisation table's marker is damaged
// (0xFF made 0x40): its chroma channels name a table never defined.
inline std::string undefinedTableJpeg() {
    std::string bytes = jpegOf({64, 64, 3});
    const std::size_t first = bytes.find("\xFF\xDB");
    bytes[bytes.find("\xFF\xDB", first + 2)] = '\x40';
    return bytes;
}

// The JPEG with its scan of the index given again `repeats` times after its
// last: each scan reaches to the tables or scan after it (the picture's end
// for the last).
inline std::string withScanRepeated(const std::string& bytes, std::size_t scan, int repeats) {
    std::size_t start = bytes.find("\xFF\xDA");
    for (std::size_t i = 0; i < scan; ++i) start = bytes.find("\xFF\xDA", start + 2);
    const std::size_t end = bytes.rfind("\xFF\xD9");
    const std::size_t next = std::min({bytes.find("\xFF\xDA", start + 2), bytes.find("\xFF\xC4", start + 2), end});
    std::string scans;
    for (int i = 0; i < repeats; ++i) scans += bytes.substr(start, next - start);
    return bytes.substr(0, end) + scans + "\xFF\xD9";
}

// A progressive JPEG (libjpeg's progression of ten scans) with the scan of
// the index given again `repeats` times after its last.
inline std::string repeatedScanJpeg(std::size_t scan, int repeats) {
    return withScanRepeated(jpegOf({32, 32, 3, false, 2, 2, true}), scan, repeats);
}

// A progressive grey picture of one colour, side x side pixels (libjpeg's
// progression of six scans), with its last scan, which refines 63
// coefficients of every block in a few bytes, given again `repeats` times.
inline std::string refinedAgainJpeg(int side, int repeats) {
    JpegForm form{side, side, 1, false, 1, 1, true};
    form.flat = true;
    return withScanRepeated(jpegOf(form), 5, repeats);
}

// 600 scans more, each the refining of the DC of every block, which reads a block once.
inline std::string manyScansJpeg() { return repeatedScanJpeg(6, 600); }

// 100 scans more, each the last refining of the luma's coefficients 1 to 63:
// 64 readings of each of its blocks.
inline std::string refiningScansJpeg() { return repeatedScanJpeg(9, 100); }

// A progressive YCbCr picture of mid grey written segment by segment, with
// the first channel's sampling against the others' as given: one scan of
// every block's DC, each the shortest code (a bit), the other coefficients
// never sent (zero). The fewest bytes a picture of its blocks takes, and
// its scan the decoder's least work: a large picture costs nothing to write.
inline std::string greyDcScanJpeg(std::uint32_t width, std::uint32_t height, unsigned lumaAcross, unsigned lumaDown) {
    const std::uint64_t units = std::uint64_t((width + 8 * lumaAcross - 1) / (8 * lumaAcross)) *
                                ((height + 8 * lumaDown - 1) / (8 * lumaDown));
    const std::uint64_t blocks = units * (lumaAcross * lumaDown + 2);
    PictureBytes frame;
    frame.u8(8).be16(height).be16(width).u8(3);
    frame.u8(1).u8((lumaAcross << 4) | lumaDown).u8(0).u8(2).u8(0x11).u8(0).u8(3).u8(0x11).u8(0);
    const std::string scan = PictureBytes().u8(3).u8(1).u8(0x00).u8(2).u8(0x00).u8(3).u8(0x00).u8(0).u8(0).u8(0).bytes;
    return "\xFF\xD8" + jpegSegment(0xDB, std::string(1, '\0') + std::string(64, '\x01')) +
           jpegSegment(0xC2, frame.bytes) + jpegSegment(0xC4, PictureBytes().u8(0x00).u8(1).zeros(15).u8(0).bytes) +
           jpegSegment(0xDA, scan) + std::string(std::size_t((blocks + 7) / 8), '\0') + "\xFF\xD9";
}

// A progressive picture of four channels at full resolution, every sample
// 128, written segment by segment as greyDcScanJpeg writes its three: CMYK
// (Adobe's marker, transform 0) or YCCK (transform 2).
inline std::string fourChannelDcScanJpeg(std::uint32_t width, std::uint32_t height, bool ycck) {
    const std::uint64_t blocks = std::uint64_t((width + 7) / 8) * ((height + 7) / 8) * 4;
    const std::string adobe = "Adobe" + PictureBytes().be16(100).be16(0).be16(0).u8(ycck ? 2 : 0).bytes;
    return "\xFF\xD8" + jpegSegment(0xEE, adobe) + progressiveFrame(width, height, 4) +
           std::string(std::size_t((blocks + 7) / 8), '\0') + "\xFF\xD9";
}

// A progressive grey picture of one colour written segment by segment: a
// scan coding every block's DC but its last bit (a bit a block, the fewest
// a block's DC takes), then `refinements` scans refining that bit that hold
// no data (the decoder reads the bit of each block as zero all the same).
inline std::string dcRefiningScansJpeg(std::uint32_t width, std::uint32_t height, int refinements) {
    const std::uint64_t blocks = std::uint64_t((width + 7) / 8) * ((height + 7) / 8);
    std::string bytes = "\xFF\xD8" + jpegSegment(0xDB, std::string(1, '\0') + std::string(64, '\x01')) +
                        jpegSegment(0xC2, PictureBytes().u8(8).be16(height).be16(width).u8(1).u8(1).u8(0x11).u8(0).bytes) +
                        jpegSegment(0xC4, PictureBytes().u8(0x00).u8(1).zeros(15).u8(0).bytes) +
                        jpegSegment(0xDA, PictureBytes().u8(1).u8(1).u8(0x00).u8(0).u8(0).u8(0x01).bytes) +
                        std::string(std::size_t((blocks + 7) / 8), '\0');
    const std::string refining = jpegSegment(0xDA, PictureBytes().u8(1).u8(1).u8(0x00).u8(0).u8(0).u8(0x10).bytes);
    for (int i = 0; i < refinements; ++i) bytes += refining;
    return bytes + "\xFF\xD9";
}

}  // namespace qv::tools
