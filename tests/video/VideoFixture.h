#pragma once
// Small test videos (written by the tools' video writer): every frame one flat
// colour given as (Y, Cb, Cr), so decoded planes can be checked by value.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct FlatColour {
    std::uint8_t y, cb, cr;
};

struct VideoSpec {
    std::string codec = "mpeg1video";  // or "mjpeg"
    int width = 64, height = 48;
    int framesPerSecond = 25;
    std::vector<FlatColour> frames;
    bool withSound = false;  // one PCM track of a 440 Hz tone
    // The container follows the file name; unknown extensions get AVI.
};

// Throws std::runtime_error when FFmpeg cannot write the file.
void writeTestVideo(const std::string& path, const VideoSpec& spec);

// A fresh scratch folder under the system temporary folder.
std::string makeScratchFolder(const std::string& name);

}  // namespace qv::test
