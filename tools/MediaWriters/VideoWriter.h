#pragma once
// Videos written with FFmpeg's own encoders, frame by frame from a painter,
// so tests and the demo make their own video files.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv::tools {

// One frame's planes in studio range (Y 16 to 235, Cb and Cr 16 to 240);
// the chroma planes are half the size in both directions, rounded up.
struct VideoPicture {
    int width = 0, height = 0;
    std::uint8_t* y = nullptr;
    int yStride = 0;
    std::uint8_t* cb = nullptr;
    std::uint8_t* cr = nullptr;
    int chromaStride = 0;

    // The whole picture in one colour.
    void fill(std::uint8_t luma, std::uint8_t blue, std::uint8_t red);
};

struct VideoSpec {
    std::string codec = "mpeg1video";  // any FFmpeg video encoder's name: "mjpeg", "libvpx", ...
    int width = 64, height = 48;
    int framesPerSecond = 25;
    int frameCount = 0;
    // Paints frame i (from 0) into the picture.
    std::function<void(int frame, VideoPicture& picture)> paint;
    // Whether frame i is written; a frame left out leaves its time to the
    // one before (the timestamps kept, as variable-rate recorders write).
    // Null: every frame.
    std::function<bool(int frame)> keepFrame;
    bool withSound = false;  // one mono track of a 440 Hz tone
    // The track's sample at a time in seconds (-1 to 1); empty: the tone.
    std::function<double(double seconds)> soundWave;
    // Further sound tracks after the first (with withSound), each its own
    // wave, in the same encoder and rate: a file dubbed into languages.
    std::vector<std::function<double(double seconds)>> moreSoundTracks;
    // The sound's encoder (FFmpeg's name) and sample rate; an encoder that
    // takes a list of rates and not this one gets the first of its list.
    std::string soundCodec = "pcm_s16le";
    int soundRate = 22050;
    // Every frame a key frame by default; more lets frames predict others.
    int keyFrameInterval = 1;
    // Frames predicted from both sides (B-frames) between the others.
    int maxBFrames = 0;
    // Files carried along in the container (Matroska: a subtitle track's
    // fonts), each a few bytes named font<i>.ttf.
    int attachedFonts = 0;
    // Encoded twice, the second pass reading the first's statistics, at
    // this many bits a second, with the encoder's own options besides (for
    // VP8, "auto-alt-ref": hidden frames that are never shown, as its two
    // passes write them). 0: one pass at a fixed quality.
    int twoPassBitRate = 0;
    std::vector<std::pair<std::string, std::string>> encoderOptions;
    // The container follows the file name; unknown extensions get AVI.
};

// Throws std::runtime_error when FFmpeg cannot write the file.
void writeVideo(const std::string& path, const VideoSpec& spec);

}  // namespace qv::tools
