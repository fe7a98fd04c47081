// QvVideoSeeds <output directory>: writes the video fuzz target's seeds,
// each one a video file as it lies in the game's folders: the honest videos
// (HonestVideos.h), written by FFmpeg's own encoders and muxers
// (tools/MediaWriters/VideoWriter.h), and damaged forms of them: files cut
// short, AVI files whose headers count more frames than their packets hold,
// raw frames of another size than their header says, absurd frame rates and
// sides far past any screen's.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "tools/MediaWriters/VideoWriter.h"
#include "tools/ToolOptions/SeedWriterMain.h"
#include "tools/VideoSeeds/HonestVideos.h"

namespace {

namespace fs = std::filesystem;

void writeSeed(const fs::path& output, const std::string& name, const std::string& bytes) {
    std::ofstream out(output / name, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + (output / name).string());
}

// A few frames of a moving gradient, so that predicted frames differ.
void paintGradient(int frame, qv::tools::VideoPicture& picture) {
    for (int row = 0; row < picture.height; ++row)
        for (int x = 0; x < picture.width; ++x)
            picture.y[row * picture.yStride + x] = std::uint8_t(16 + (x * 7 + row * 3 + frame * 23) % 219);
    for (int row = 0; row < (picture.height + 1) / 2; ++row)
        for (int x = 0; x < (picture.width + 1) / 2; ++x) {
            picture.cb[row * picture.chromaStride + x] = std::uint8_t(64 + (x * 5 + frame * 11) % 128);
            picture.cr[row * picture.chromaStride + x] = std::uint8_t(64 + (row * 5 + frame * 17) % 128);
        }
}

std::string written(const fs::path& scratch, const qv::tools::HonestVideo& video) {
    qv::tools::VideoSpec spec;
    spec.codec = video.videoCodec;
    spec.width = video.width;
    spec.height = video.height;
    spec.framesPerSecond = 25;
    spec.frameCount = video.frames;
    spec.paint = paintGradient;
    spec.keyFrameInterval = 2;
    spec.withSound = !video.soundCodec.empty();
    if (spec.withSound) spec.soundCodec = video.soundCodec;
    // MPEG program streams carry PCM at 48 kHz and 44.1 kHz only.
    if (video.soundCodec == "pcm_s16be") spec.soundRate = 48000;
    const fs::path path = scratch / video.file;
    try {
        qv::tools::writeVideo(path.string(), spec);
    } catch (const std::exception& error) {
        throw std::runtime_error(video.file + ": " + error.what());
    }
    return qv::tools::scratchFileBytes(path);
}

// The AVI header chunk `fourcc` (its data's offset) of the first video
// stream's list for strh and strf, of the file for avih.
std::size_t aviChunk(const std::string& bytes, const char* fourcc) {
    std::size_t from = 0;
    if (std::strcmp(fourcc, "avih") != 0) {
        for (from = bytes.find("strh"); from != std::string::npos && bytes.compare(from + 8, 4, "vids") != 0;
             from = bytes.find("strh", from + 4)) {
        }
        if (from == std::string::npos) throw std::runtime_error("no video stream header");
    }
    const std::size_t at = bytes.find(fourcc, from);
    if (at == std::string::npos) throw std::runtime_error(std::string("no ") + fourcc + " chunk");
    return at + 8;
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + std::size_t(i)) = char((value >> (8 * i)) & 0xFF);
}

// The file and video stream headers' frame count (AVIMAINHEADER
// dwTotalFrames, AVISTREAMHEADER dwLength).
std::string withFrameCount(std::string bytes, std::uint32_t frames) {
    put32(bytes, aviChunk(bytes, "avih") + 16, frames);
    put32(bytes, aviChunk(bytes, "strh") + 32, frames);
    return bytes;
}

// The video stream header's rate as dwRate / dwScale frames a second.
std::string withRate(std::string bytes, std::uint32_t rate, std::uint32_t scale) {
    const std::size_t header = aviChunk(bytes, "strh");
    put32(bytes, header + 20, scale);
    put32(bytes, header + 24, rate);
    return bytes;
}

// The sides in the file header and in the video format (BITMAPINFOHEADER).
std::string withSides(std::string bytes, std::uint32_t width, std::uint32_t height) {
    const std::size_t file = aviChunk(bytes, "avih"), format = aviChunk(bytes, "strf");
    put32(bytes, file + 32, width);
    put32(bytes, file + 36, height);
    put32(bytes, format + 4, width);
    put32(bytes, format + 8, height);
    return bytes;
}

void writeSeeds(const fs::path& output, const fs::path& scratch) {
    std::map<std::string, std::string> honest;
    for (const qv::tools::HonestVideo& video : qv::tools::honestVideos()) {
        honest[video.file] = written(scratch, video);
        writeSeed(output, video.file, honest[video.file]);
    }
    for (const char* file : {"avi-mjpeg-pcm.avi", "avi-mpeg4-mp2.avi", "mkv-vp9-opus.mkv", "webm-vp8-vorbis.webm",
                             "mpg-mpeg1-mp2.mpg", "mkv-theora-vorbis.mkv"}) {
        const std::string& bytes = honest.at(file);
        writeSeed(output, std::string("cut-") + file, bytes.substr(0, bytes.size() * 3 / 5));
    }
    writeSeed(output, "overcounted-avi-mjpeg-pcm.avi", withFrameCount(honest.at("avi-mjpeg-pcm.avi"), 40));
    writeSeed(output, "overcounted-avi-mpeg4-mp2.avi", withFrameCount(honest.at("avi-mpeg4-mp2.avi"), 1000));
    writeSeed(output, "raw-wider.avi", withSides(honest.at("avi-raw.avi"), 64, 16));
    writeSeed(output, "raw-narrower.avi", withSides(honest.at("avi-raw.avi"), 8, 16));
    writeSeed(output, "rate-huge.avi", withRate(honest.at("avi-mjpeg-pcm.avi"), 0x7FFFFFFF, 1));
    writeSeed(output, "rate-tiny.avi", withRate(honest.at("avi-mjpeg-pcm.avi"), 1, 0x7FFFFFFF));
    // 2^32 - 1 frames at a frame a minute: the last ones 8000 years on.
    writeSeed(output, "endless-slow.avi",
              withRate(withFrameCount(honest.at("avi-mjpeg-pcm.avi"), 0xFFFFFFFF), 1, 60));
    writeSeed(output, "rate-zero.avi", withRate(honest.at("avi-mpeg4-mp2.avi"), 0, 0));
    // Raw frames: no frame of the sides decodes, so FFmpeg's probe keeps those the header says.
    writeSeed(output, "sides-huge.avi", withSides(honest.at("avi-raw.avi"), 30000, 30000));
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    return qv::tools::runSeedWriter(argc, argv, "QvVideoSeeds", "engine_video", writeSeeds);
}
