// The honest videos of the video fuzz target's seeds: every container the
// game plays holding each video encoder FFmpeg writes into it, and each
// sound encoder in each container that takes it, tiny (a few frames of 16x16
// to 64x48). The seeds' tool writes them; the table test of honest videos
// plays each one from the seeds' folder.
#pragma once

#include <string>
#include <vector>

namespace qv::tools {

struct HonestVideo {
    std::string file;        // its seed's name; the extension picks the container
    std::string container;   // as FFmpeg's demuxer is named
    std::string videoCodec;  // FFmpeg's encoder
    std::string soundCodec;  // FFmpeg's encoder; "" for a silent video
    int width = 32, height = 24;
    int frames = 4;
};

const std::vector<HonestVideo>& honestVideos();

// Combinations the list leaves out because this FFmpeg cannot write them
// (Bink has no encoder; a container refuses a codec), each with why.
const std::vector<std::string>& unwritableVideos();

}  // namespace qv::tools
