#pragma once
// A video file decoded by libavcodec in the test itself, independently of
// the game's decoder: what a viewer should see (each picture at its
// presentation time, as small RGB thumbnails) and hear (the sound track as
// mono samples at the capture's rate).

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// A picture reduced to kThumbWidth x kThumbHeight RGB cells (0-255 each),
// each cell the mean of the pixels it covers.
constexpr int kThumbWidth = 16, kThumbHeight = 12;
using Thumbnail = std::vector<float>;

// The thumbnail of the region (x, y, width, height) of an RGB picture of
// `pitch` bytes a row and 3 or 4 bytes a pixel (R, G, B first or, with
// bgr, B, G, R), rows from the top.
Thumbnail thumbnailOf(const std::uint8_t* pixels, int pitch, int bytesPerPixel, bool bgr, int x, int y, int width,
                      int height);
// Mean absolute difference of two thumbnails (0-255).
double thumbnailDistance(const Thumbnail& a, const Thumbnail& b);

struct ReferencePicture {
    double time = 0;  // presentation time, seconds from the stream's start
    Thumbnail thumbnail;
};

struct ReferenceDecoding {
    std::vector<ReferencePicture> pictures;  // in presentation order
    double frameDuration = 0;                 // from the stream's nominal rate
    std::vector<float> sound;                 // empty without a sound track
    int soundRate = 0;
    // Where the track's first sample lies on the picture's timeline.
    double soundStart = 0;
    // The picture's timeline: the last picture's time plus a frame.
    double length() const { return pictures.empty() ? 0 : pictures.back().time + frameDuration; }
    // The index of the picture due at `time` (the last one at or before it).
    std::size_t dueAt(double time) const;
    // The index of the picture most like `shown`, and how far it is.
    std::size_t closest(const Thumbnail& shown, double* distance) const;
};

// Throws std::runtime_error when FFmpeg cannot read the file.
ReferenceDecoding decodeReference(const std::string& path, int soundRate);

}  // namespace qv::test
