#pragma once
// The demo level's parts by their colour on screen: each material of the
// level (demo/level/demoLevel.material) lights to a colour family that no
// other part shares; the sparks are the only magenta.

#include <array>
#include <cstddef>
#include <cstdint>

#include "XwdImage.h"

namespace qvtest {

enum class DemoPart { Ground, Wall, Pillar, Crate, Spark, Other, Count };

inline DemoPart demoPartOf(const std::uint8_t* rgb) {
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    if (r > 150 && b > 110 && r - g > 50 && b - g > 30) return DemoPart::Spark;
    if (g > r + 60 && g > b + 60) return DemoPart::Ground;
    if (r > g + 60 && r > b + 60 && g < 80) return DemoPart::Wall;
    if (b > r + 80 && b > g + 80) return DemoPart::Pillar;
    if (r > 90 && g > 80 && b < 60 && r - g < 60 && g - r < 60) return DemoPart::Crate;
    return DemoPart::Other;
}

// How many pixels of each part the image shows.
inline std::array<std::size_t, std::size_t(DemoPart::Count)> demoPartCounts(const RgbImage& image) {
    std::array<std::size_t, std::size_t(DemoPart::Count)> counts{};
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3) ++counts[std::size_t(demoPartOf(&image.rgb[i]))];
    return counts;
}

// Pixels that show a part in one image and not in the other: how much of
// it moved between them.
inline std::size_t pixelsOfPartChanged(const RgbImage& a, const RgbImage& b, DemoPart part) {
    if (a.rgb.size() != b.rgb.size()) return 0;
    std::size_t changed = 0;
    for (std::size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        changed += (demoPartOf(&a.rgb[i]) == part) != (demoPartOf(&b.rgb[i]) == part);
    return changed;
}

}  // namespace qvtest
