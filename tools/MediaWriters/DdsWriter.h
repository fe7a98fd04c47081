#pragma once
// Uncompressed 32-bit DDS images (the loading screen's still picture).

#include <cstdint>
#include <functional>
#include <string>

namespace qv::tools {

struct Rgba {
    std::uint8_t r, g, b, a;
};

// Writes a width x height image whose pixel (x, y), y from the top, is
// pixel(x, y); throws std::runtime_error when the file cannot be written.
void writeDds(const std::string& path, int width, int height, const std::function<Rgba(int x, int y)>& pixel);

}  // namespace qv::tools
