#pragma once
// What a game's video may claim, checked on its headers before any of its
// frames is decoded, so that a small file cannot make each frame cost
// seconds and gigabytes, nor ask OGRE for a texture the card refuses.
// Honest game videos, 4K ones among them, lie well within.

#include <cstdint>
#include <string>

namespace qv::platform {

struct VideoBounds {
    // Every card of the GL 3 generation takes textures of 8192 a side.
    static constexpr int kMaxSide = 8192;
    // 4K at 16:9 (3840 x 2160 and 4096 x 2160 fit): a frame's planes take
    // 13.5 MiB, its texture 36 MiB, and a decoder holding a few dozen
    // frames stays far within the 512 MiB pictures are held to.
    static constexpr std::int64_t kMaxFramePixels = std::int64_t(4096) * 2304;
    // From a frame a minute to a thousand a second.
    static constexpr double kMinFramesPerSecond = 1.0 / 60.0;
    static constexpr double kMaxFramesPerSecond = 1000.0;
    // A picture, a sound track for each of the game's ten languages, and
    // room besides (subtitles, commentary).
    static constexpr unsigned kMaxStreams = 32;
    // Files a container carries along (Matroska's attachments: the fonts of
    // its subtitles, a cover) are no streams: nothing plays or probes them,
    // and honest files carry dozens. Held apart, to a bound of their own.
    static constexpr unsigned kMaxAttachedFiles = 256;
};

// "" when a picture of width x height is within the bounds, else why not.
std::string pictureSizeProblem(std::int64_t width, std::int64_t height);
// "" when numerator / denominator frames a second is within the bounds.
std::string frameRateProblem(std::int64_t numerator, std::int64_t denominator);
// "" when a file of that many streams (files carried along left out) is
// within the bounds.
std::string streamCountProblem(unsigned streams);
// "" when a file carrying that many files along is within the bounds.
std::string attachedFilesProblem(unsigned files);

}  // namespace qv::platform
