/*
 * Checks what a video's header claims against the limits in VideoBounds. Each function stands
 * alone and returns an empty string when the value is within bounds, or otherwise a clause saying
 * why not.
 */
#include "Platform/Video/VideoBounds.h"

namespace qv::platform {

std::string pictureSizeProblem(std::int64_t width, std::int64_t height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    // Zero or negative sides are refused first, so they never reach the pixel product below.
    if (width <= 0 || height <= 0) return "its picture has no size (" + size + ")";
    if (width > VideoBounds::kMaxSide || height > VideoBounds::kMaxSide)
        return "its header claims pictures of " + size + ", more than " + std::to_string(VideoBounds::kMaxSide) +
               " on a side";
    // Both sides are at most 8192 here, so the product cannot overflow. An 8192 x 8192 picture
    // passes the side check but fails here: 67,108,864 pixels is more than 9,437,184.
    if (width * height > VideoBounds::kMaxFramePixels)
        return "its header claims pictures of " + size + ", " + std::to_string(width * height) +
               " pixels, more than the " + std::to_string(VideoBounds::kMaxFramePixels) + " a frame may have";
    return "";
}

std::string frameRateProblem(std::int64_t numerator, std::int64_t denominator) {
    if (numerator <= 0 || denominator <= 0) return "";  // no rate: the default one plays
    // Compared as a double, so 30000/1001 (about 29.97) passes, while 1/120 falls below 1/60 and
    // fails.
    const double rate = double(numerator) / double(denominator);
    if (rate >= VideoBounds::kMinFramesPerSecond && rate <= VideoBounds::kMaxFramesPerSecond) return "";
    return "its header claims " + std::to_string(numerator) + "/" + std::to_string(denominator) +
           " frames a second, outside the 1/60 to 1000 a video may have";
}

std::string streamCountProblem(unsigned streams) {
    // The bound is inclusive: 32 streams pass, 33 fail.
    if (streams <= VideoBounds::kMaxStreams) return "";
    return "it holds " + std::to_string(streams) + " streams, more than the " +
           std::to_string(VideoBounds::kMaxStreams) + " a video may have";
}

std::string attachedFilesProblem(unsigned files) {
    if (files <= VideoBounds::kMaxAttachedFiles) return "";
    return "it carries " + std::to_string(files) + " attached files, more than the " +
           std::to_string(VideoBounds::kMaxAttachedFiles) + " a video may have";
}

}  // namespace qv::platform
