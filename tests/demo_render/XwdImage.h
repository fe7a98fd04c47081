#pragma once
// Reads a window dump written by xwd (ZPixmap, 24 or 32 bits per pixel) into
// plain RGB pixels.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3, rows top to bottom

    const std::uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// Empty image and a reason in `error` when the file is not a dump this reads.
RgbImage readXwd(const std::string& path, std::string& error);

}  // namespace qvtest
