/*
 * Holds the two fixed tables behind the declarations in HonestVideos.h: the videos the seed tool
 * encodes, and the combinations left out, each with why. Each getter builds its table once, on its
 * first call, and returns a reference that stays valid for the rest of the program.
 */
#include "tools/VideoSeeds/HonestVideos.h"

namespace qv::tools {

const std::vector<HonestVideo>& honestVideos() {
    // Fields run in this order: seed name, demuxer, video encoder, sound encoder, width, height,
    // frames. So the first row is a 32x24, four-frame MJPEG AVI with 16-bit PCM sound. Names must
    // stay unique, because the seed tool keys a map by them. The rows it damages by name must keep
    // those names, or its lookup throws and the tool exits 1.
    static const std::vector<HonestVideo> videos = {
        {"avi-mjpeg-pcm.avi", "avi", "mjpeg", "pcm_s16le", 32, 24, 4},
        {"avi-mpeg4-mp2.avi", "avi", "mpeg4", "mp2", 48, 32, 5},
        {"avi-mpeg1-mp3.avi", "avi", "mpeg1video", "libmp3lame", 32, 32, 4},
        {"avi-mpeg2-pcm.avi", "avi", "mpeg2video", "pcm_s16le", 64, 48, 4},
        {"avi-ffv1.avi", "avi", "ffv1", "", 16, 16, 3},
        {"avi-raw.avi", "avi", "rawvideo", "", 16, 16, 2},
        {"avi-vp8-mp2.avi", "avi", "libvpx", "mp2", 32, 24, 4},
        {"avi-vp9-mp3.avi", "avi", "libvpx-vp9", "libmp3lame", 32, 24, 4},
        {"avi-theora-vorbis.avi", "avi", "libtheora", "libvorbis", 32, 24, 4},
        {"mkv-mjpeg-vorbis.mkv", "matroska,webm", "mjpeg", "libvorbis", 32, 24, 4},
        {"mkv-mpeg4-opus.mkv", "matroska,webm", "mpeg4", "libopus", 48, 32, 5},
        {"mkv-mpeg1-mp2.mkv", "matroska,webm", "mpeg1video", "mp2", 32, 32, 4},
        {"mkv-mpeg2-mp3.mkv", "matroska,webm", "mpeg2video", "libmp3lame", 64, 48, 4},
        {"mkv-ffv1-pcm.mkv", "matroska,webm", "ffv1", "pcm_s16le", 16, 16, 3},
        {"mkv-vp8.mkv", "matroska,webm", "libvpx", "", 32, 24, 4},
        {"mkv-vp9-opus.mkv", "matroska,webm", "libvpx-vp9", "libopus", 32, 24, 4},
        {"mkv-theora-vorbis.mkv", "matroska,webm", "libtheora", "libvorbis", 32, 24, 4},
        {"webm-vp8-vorbis.webm", "matroska,webm", "libvpx", "libvorbis", 32, 24, 4},
        {"webm-vp9-opus.webm", "matroska,webm", "libvpx-vp9", "libopus", 48, 32, 4},
        {"webm-vp9.webm", "matroska,webm", "libvpx-vp9", "", 16, 16, 3},
        {"mpg-mpeg1-mp2.mpg", "mpeg", "mpeg1video", "mp2", 32, 32, 4},
        {"mpg-mpeg1-pcm.mpg", "mpeg", "mpeg1video", "pcm_s16be", 32, 24, 4},
        {"mpg-mpeg4-mp2.mpg", "mpeg", "mpeg4", "mp2", 32, 24, 4},
        {"vob-mpeg2-mp3.vob", "mpeg", "mpeg2video", "libmp3lame", 64, 48, 4},
        {"vob-mpeg2.vob", "mpeg", "mpeg2video", "", 32, 24, 3},
    };
    return videos;
}

const std::vector<std::string>& unwritableVideos() {
    static const std::vector<std::string> reasons = {
        "Bink: FFmpeg has no Bink encoder or muxer",
        "Opus in AVI: FFmpeg's AVI muxer has no tag for it",
    };
    return reasons;
}

}  // namespace qv::tools
