/*
 * Generates the demo's intro clips, its loading clip and its loading picture from formulas. Each
 * clip is a VideoSpec whose paint callback fills one picture per frame through paint(). paint()
 * samples a colour function at every pixel centre, converts the colour with samplesOf and stores
 * chroma at half resolution each way; writeVideo then encodes the spec. writeDemoVideos makes
 * every clip once for each entry of kLayouts, in that layout's own folder, creating the folder
 * first. It also writes the loading picture through writeDds under two names.
 */
#include "tools/DemoMedia/DemoVideos.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "tools/MediaWriters/DdsWriter.h"
#include "tools/MediaWriters/VideoWriter.h"

namespace qv::tools {

namespace {

struct Colour {
    double r, g, b;  // 0 to 1
};

// Studio-range samples of a colour (ITU-R BT.601).
struct Samples {
    std::uint8_t y, cb, cr;
};

Samples samplesOf(const Colour& c) {
    // Rounds and clamps to 0-255 so that out-of-range results cannot wrap in the byte.
    auto clamp = [](double v) { return std::uint8_t(std::lround(std::min(255.0, std::max(0.0, v)))); };
    // White {1,1,1} gives Y = 16 + 219 = 235 and Cb = Cr = 128; black gives Y = 16.
    return {clamp(16 + 65.481 * c.r + 128.553 * c.g + 24.966 * c.b),
            clamp(128 - 37.797 * c.r - 74.203 * c.g + 112.0 * c.b),
            clamp(128 + 112.0 * c.r - 93.786 * c.g - 18.214 * c.b)};
}

// Paints the picture pixel by pixel from a colour function of the point
// (x, y), both from 0 to 1, y down.
template <class Shade>
void paint(VideoPicture& picture, Shade shade) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // Samples at pixel centres, so on a 160-wide picture x runs from 0.003125 to 0.996875.
            const Samples s = samplesOf(shade((x + 0.5) / picture.width, (y + 0.5) / picture.height));
            picture.y[y * picture.yStride + x] = s.y;
            // Chroma takes the top-left pixel of each 2x2 block rather than an average; each plane
            // is indexed through its own stride, which may exceed the width.
            if (x % 2 == 0 && y % 2 == 0) {
                picture.cb[(y / 2) * picture.chromaStride + x / 2] = s.cb;
                picture.cr[(y / 2) * picture.chromaStride + x / 2] = s.cr;
            }
        }
}

struct Layout {
    const char* name;
    int width, height;
};
// Every clip is written once per entry; name gives both the folder and the file suffix.
const Layout kLayouts[] = {{"4_3", 160, 120}, {"16_9", 192, 108}};

// A studio logo: a square that grows out of the centre on its background.
VideoSpec logoClip(const Layout& layout, Colour background, Colour mark) {
    VideoSpec spec;
    spec.codec = "mjpeg";
    spec.width = layout.width;
    spec.height = layout.height;
    spec.framesPerSecond = 25;
    spec.frameCount = 15;
    // Multiplying x offsets by width/height measures both axes in picture heights, so the mark
    // stays square in either layout.
    const double aspect = double(layout.width) / layout.height;
    spec.paint = [=](int frame, VideoPicture& picture) {
        // The half-size grows from 0.1 to 0.35 of the height over frames 0 to 14, the last of the
        // 15 frames.
        const double size = 0.1 + 0.25 * frame / 14.0;
        paint(picture, [&](double x, double y) {
            const bool inside = std::fabs((x - 0.5) * aspect) < size && std::fabs(y - 0.5) < size;
            return inside ? mark : background;
        });
    };
    return spec;
}

// The notice: lines of "text" appearing one after the other.
VideoSpec noticeClip(const Layout& layout) {
    VideoSpec spec;
    spec.codec = "mjpeg";
    spec.width = layout.width;
    spec.height = layout.height;
    spec.framesPerSecond = 25;
    spec.frameCount = 15;
    spec.paint = [](int frame, VideoPicture& picture) {
        // One more line appears every 3 frames: frame 7 shows 1 + 2 = 3 lines, and frame 14 shows
        // 5.
        const int lines = 1 + frame / 3;
        paint(picture, [&](double x, double y) {
            const int line = int((y - 0.2) / 0.12);
            const bool onLine = y > 0.2 && line < lines && std::fmod(y - 0.2, 0.12) < 0.05 && x > 0.15 && x < 0.85;
            return onLine ? Colour{0.85, 0.85, 0.85} : Colour{0.05, 0.05, 0.1};
        });
    };
    return spec;
}

// The loading video: a bright dot going round a ring, two seconds a turn,
// so that the loop is seamless.
VideoSpec loadingClip(const Layout& layout) {
    VideoSpec spec;
    spec.codec = "mjpeg";
    spec.width = layout.width;
    spec.height = layout.height;
    spec.framesPerSecond = 25;
    spec.frameCount = 50;
    const double aspect = double(layout.width) / layout.height;
    spec.paint = [=](int frame, VideoPicture& picture) {
        // 50 frames at 25 per second make one 2-second turn, and frame 50 would equal frame 0, so
        // the loop repeats no frame.
        const double angle = 2 * M_PI * frame / 50.0;
        // Dividing the cosine by the aspect undoes the aspect scaling in the shade below, which
        // keeps the dot on the ring of radius 0.3 heights.
        const double dotX = 0.5 + 0.3 * std::cos(angle) / aspect, dotY = 0.5 + 0.3 * std::sin(angle);
        paint(picture, [&](double x, double y) {
            const double ring = std::hypot((x - 0.5) * aspect, y - 0.5);
            const double dot = std::hypot((x - dotX) * aspect, y - dotY);
            // Tested first, so the dot covers the ring where they overlap.
            if (dot < 0.08) return Colour{1.0, 0.8, 0.2};
            if (std::fabs(ring - 0.3) < 0.02) return Colour{0.3, 0.3, 0.45};
            return Colour{0.08, 0.08, 0.15};
        });
    };
    return spec;
}

void writeLoadingPicture(const std::string& path) {
    // A framed picture: a sky above hills, the level's colours.
    writeDds(path, 128, 128, [](int x, int y) {
        // A 4-pixel frame around the 128x128 picture.
        if (x < 4 || y < 4 || x >= 124 || y >= 124) return Rgba{230, 200, 60, 255};
        // The horizon lies between y 68 and 92 (80 ± 12) and waves along x; larger y, lower in the
        // picture, is grass.
        const double hill = 80 + 12 * std::sin(x * 0.08);
        if (y > hill) return Rgba{60, 150, 70, 255};
        // The sky brightens downward toward the hills: at y 60 it is (120, 160, 220).
        return Rgba{std::uint8_t(90 + y / 2), std::uint8_t(140 + y / 3), 220, 255};
    });
}

}  // namespace

void writeDemoVideos(const std::string& videosDirectory, const std::string& texturesDirectory) {
    namespace fs = std::filesystem;
    for (const Layout& layout : kLayouts) {
        const fs::path folder = fs::path(videosDirectory) / "Fullscreen" / layout.name;
        // The folder must exist before the writer opens files in it.
        fs::create_directories(folder);
        // Gives names such as VID_005_Legals_16_9.bik.
        const std::string suffix = std::string("_") + layout.name + ".bik";
        writeVideo((folder / ("VID_003_Pelagon" + suffix)).string(),
                   logoClip(layout, {0.1, 0.2, 0.5}, {0.95, 0.75, 0.2}));
        writeVideo((folder / ("VID_002_Tamsel" + suffix)).string(),
                   logoClip(layout, {0.45, 0.1, 0.1}, {0.9, 0.9, 0.9}));
        writeVideo((folder / ("VID_004_Halvorn" + suffix)).string(),
                   logoClip(layout, {0.1, 0.35, 0.15}, {0.2, 0.8, 0.9}));
        writeVideo((folder / ("VID_005_Legals" + suffix)).string(), noticeClip(layout));
        writeVideo((folder / ("VID_006_Loading" + suffix)).string(), loadingClip(layout));
    }
    const fs::path pictures = fs::path(texturesDirectory) / "Loading";
    fs::create_directories(pictures);
    // The same picture is written under both layout names.
    writeLoadingPicture((pictures / "IMG_006_Loading_4_3.tga.dds").string());
    writeLoadingPicture((pictures / "IMG_006_Loading_16_9.tga.dds").string());
}

}  // namespace qv::tools
