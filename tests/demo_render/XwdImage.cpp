/*
 * Reads an xwd window dump: the header is a run of 32-bit big-endian fields, after which come the
 * window name, the colour map and then the pixel rows. Each 24- or 32-bit pixel is assembled in
 * the dump's byte order and split into RGB by the header's masks. A short, malformed or
 * unsupported dump returns an empty image with the reason in error.
 */
#include "XwdImage.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qvtest {

namespace {

std::uint32_t bigEndian32(const std::vector<unsigned char>& data, size_t offset) {
    return std::uint32_t(data[offset]) << 24 | std::uint32_t(data[offset + 1]) << 16 |
           std::uint32_t(data[offset + 2]) << 8 | std::uint32_t(data[offset + 3]);
}

// The 8-bit value of a channel given by its mask.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    std::uint32_t value = (pixel >> shift) & mask;
    // Masks of 8 or more bits keep their top 8 bits (0x3ff is shifted right by 2); narrower ones
    // are scaled, so with a 5-bit mask 31 gives 255 and 16 gives 131.
    return std::uint8_t(mask >= 255 ? value >> (32 - __builtin_clz(mask) - 8) : value * 255 / mask);
}


}  // namespace

RgbImage readXwd(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fixed part of the header is 25 fields of 4 bytes.
    if (data.size() < 100) {
        error = "no window dump in " + path;
        return {};
    }
    auto field = [&](int index) { return bigEndian32(data, size_t(index) * 4); };
    // Field numbers follow the xwd header layout; format 2 is ZPixmap.
    const std::uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5);
    const std::uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    const std::uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16), colours = field(19);
    if (format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32)) {
        error = "unsupported dump: format " + std::to_string(format) + ", " + std::to_string(bitsPerPixel) + " bits";
        return {};
    }
    // Pixel rows begin after the header, whose size includes the window name, and the colour map's
    // entries of 12 bytes each.
    const size_t pixels = size_t(headerSize) + size_t(colours) * 12;
    const size_t bytesPerPixel = bitsPerPixel / 8;
    // Rows may be padded beyond width times pixel size, so rows are reached by bytesPerLine, and
    // every row must lie inside the file.
    if (width == 0 || height == 0 || bytesPerLine < width * bytesPerPixel ||
        data.size() < pixels + size_t(bytesPerLine) * height) {
        error = "truncated or malformed dump " + path;
        return {};
    }
    RgbImage image;
    image.width = int(width);
    image.height = int(height);
    image.rgb.resize(size_t(width) * height * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = &data[pixels + size_t(y) * bytesPerLine + x * bytesPerPixel];
            std::uint32_t value = 0;
            for (size_t i = 0; i < bytesPerPixel; ++i) {
                // With byte order 0 the bytes are read last to first, so the value is built most
                // significant first: 30 b0 f0 00 becomes 0x00f0b030.
                const size_t byte = byteOrder == 0 ? bytesPerPixel - 1 - i : i;  // 0: least significant first
                value = value << 8 | p[byte];
            }
            std::uint8_t* out = &image.rgb[(size_t(y) * width + x) * 3];
            out[0] = channel(value, redMask);
            out[1] = channel(value, greenMask);
            out[2] = channel(value, blueMask);
        }
    }
    return image;
}

}  // namespace qvtest
