#include "tools/MediaWriters/DdsWriter.h"

#include <fstream>
#include <stdexcept>
#include <vector>

namespace qv::tools {

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

}  // namespace

void writeDds(const std::string& path, int width, int height, const std::function<Rgba(int x, int y)>& pixel) {
    // The header: magic, then the 124-byte surface description with a
    // 32-byte pixel format of four 8-bit channels (A8R8G8B8 in memory order
    // B, G, R, A).
    std::vector<std::uint8_t> out;
    out.insert(out.end(), {'D', 'D', 'S', ' '});
    put32(out, 124);
    put32(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);  // caps, height, width, pitch, pixel format
    put32(out, std::uint32_t(height));
    put32(out, std::uint32_t(width));
    put32(out, std::uint32_t(width) * 4);  // pitch
    put32(out, 0);                         // depth
    put32(out, 0);                         // mipmap count
    for (int i = 0; i < 11; ++i) put32(out, 0);
    put32(out, 32);                // pixel format size
    put32(out, 0x1 | 0x40);        // alpha pixels, RGB
    put32(out, 0);                 // four-character code
    put32(out, 32);                // bits per pixel
    put32(out, 0x00FF0000);        // red mask
    put32(out, 0x0000FF00);        // green mask
    put32(out, 0x000000FF);        // blue mask
    put32(out, 0xFF000000);        // alpha mask
    put32(out, 0x1000);            // caps: texture
    for (int i = 0; i < 4; ++i) put32(out, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba colour = pixel(x, y);
            out.insert(out.end(), {colour.b, colour.g, colour.r, colour.a});
        }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace qv::tools
