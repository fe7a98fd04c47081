#pragma once
// The demo's videos and the loading screen's picture, made with FFmpeg's
// encoders: three logo clips and a notice for the intro, and the looping
// loading video, each in the 4:3 and the 16:9 layout the players choose
// from, under <videos>/Fullscreen/<layout>/; the loading pictures under
// <textures>/Loading/.

#include <string>

namespace qv::tools {

// Throws std::runtime_error on failure.
void writeDemoVideos(const std::string& videosDirectory, const std::string& texturesDirectory);

}  // namespace qv::tools
