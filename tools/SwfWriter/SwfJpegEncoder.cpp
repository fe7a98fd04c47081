/*
 * Compresses RGB pixels to JPEG in memory with libjpeg, either as one full stream or as a
 * tables-only stream plus an abbreviated image stream. Compressor owns one compression object and
 * the buffer that jpeg_mem_dest fills; callers start compression, call WriteRows, then TakeOutput.
 * The split path reuses one Compressor, so both streams are built from the same tables.
 */
#include "tools/SwfWriter/SwfJpegEncoder.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
// libjpeg needs FILE and size_t declared first.
#include <jpeglib.h>

namespace qv { namespace swf {

namespace {

struct Compressor {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    unsigned char* out = nullptr;
    unsigned long outSize = 0;

    Compressor(int width, int height, int quality) {
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &out, &outSize);
        cinfo.image_width = width;
        cinfo.image_height = height;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, quality, TRUE);
    }
    ~Compressor() {
        jpeg_destroy_compress(&cinfo);
        // Frees a buffer still held if TakeOutput never ran; after TakeOutput out is null, and
        // free does nothing with null.
        std::free(out);
    }
    Bytes TakeOutput() {
        Bytes b(out, out + outSize);
        std::free(out);
        out = nullptr;
        outSize = 0;
        return b;
    }
    void WriteRows(const Bytes& rgb) {
        size_t pitch = static_cast<size_t>(cinfo.image_width) * 3;
        // Each row is width*3 bytes, so a 4x2 image needs 24 bytes; shorter data throws before any
        // row is written.
        if (rgb.size() < pitch * cinfo.image_height) throw std::invalid_argument("pixel data too short");
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + pitch * cinfo.next_scanline);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
    }
};

}  // namespace

Bytes EncodeJpeg(int width, int height, const Bytes& rgb, int quality) {
    Compressor c(width, height, quality);
    jpeg_start_compress(&c.cinfo, TRUE);
    c.WriteRows(rgb);
    return c.TakeOutput();
}

SplitJpeg EncodeSplitJpeg(int width, int height, const Bytes& rgb, int quality) {
    SplitJpeg split;
    Compressor c(width, height, quality);
    // Writes only the quantization and Huffman tables to the current memory destination.
    jpeg_write_tables(&c.cinfo);
    split.tables = c.TakeOutput();
    // TakeOutput released the tables buffer, so a fresh memory destination is needed for the image
    // pass.
    jpeg_mem_dest(&c.cinfo, &c.out, &c.outSize);
    jpeg_start_compress(&c.cinfo, FALSE);  // abbreviated: no tables
    c.WriteRows(rgb);
    split.image = c.TakeOutput();
    return split;
}

}}  // namespace qv::swf
