// Fuzz target: a video file as the game plays it. Each input is the bytes
// of a video file, handed to the game's video layer as the game hands it
// its files, by descriptor (Platform/Video/VideoDecoder.h): FFmpeg probes
// it, the container is held to the game's list (VideoInput.h) and its
// streams' headers are read; then its frames are decoded one after the
// other and converted into planes of the sizes the decoder gives, allocated
// and pitched as the video resource allocates them
// (Quivrance/Resource/Video/BinkTextures.cpp), as a video plays to its
// end; then it loops (the input sought back to its start) and is played
// again from its first frame, as a stopped video is. Its sound track is
// decoded and queued on OpenAL, on a device that mixes only when asked
// (OpenAL's loopback device), so that no mixing thread runs beside the
// target and the played buffers come back as the frames go.
//
// The work per input is bounded here: at most kFramesPerPass frames a pass,
// and no frame decoded of a video whose sides pass kMaxPixels (the game's
// own bound on sides is the video layer's to keep, not this target's).
// Pacing runs on a clock of the target's own, moved on by kStepSeconds a
// frame shown (the sound's clock moves with the samples mixed), and FFmpeg
// decodes with one thread: nothing of a run depends on the machine's speed
// or load, so that a run repeats (CI runs it twice and compares). Late
// frames are caught up on as in play (decoded, not shown; a seek when far
// behind). A video the layer refuses is no find; a signal, a sanitizer
// report or a run past its time is.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Files/OwnedDescriptor.h"
#include "Platform/Video/VideoDecoder.h"

namespace {

using qv::platform::VideoDecoder;
using qv::platform::VideoFrameBuffers;

constexpr std::uint32_t kFramesPerPass = 12;
constexpr long kMaxPixels = 1024L * 1024L;
constexpr ALCint kMixRate = 22050;
// The time a frame shown moves the clock on, and the samples mixed meanwhile.
constexpr double kStepSeconds = 0.05;
constexpr ALCsizei kMixedPerFrame = ALCsizei(kMixRate * kStepSeconds);

// The target's own wall clock, moved on only by the frames shown.
double drivenSeconds = 0;
std::chrono::steady_clock::time_point drivenNow() {
    return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(drivenSeconds)));
}

// With QV_VIDEO_FUZZ_TRACE set, what each run opened, refused and decoded
// goes to the standard output: how a find is read.
const bool tracingVideo = std::getenv("QV_VIDEO_FUZZ_TRACE") != nullptr;

void traceVideo(const std::string& line) {
    if (tracingVideo) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
}

LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
ALCdevice* loopback = nullptr;

// The loopback device's context made current: the video layer's sound
// takes the context that is current (VideoSound.h).
void setUpSound() {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !renderSamples || !(loopback = open(nullptr))) return;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,           ALC_FREQUENCY,   kMixRate,
                                 0};
    static ALCcontext* context = alcCreateContext(loopback, attributes);
    if (!context || !alcMakeContextCurrent(context)) {
        std::fprintf(stderr, "engine_video: no loopback sound context: videos play silent\n");
        renderSamples = nullptr;
        return;
    }
    std::atexit([] {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(loopback);
    });
}

void mixFrame() {
    static std::vector<std::int16_t> mixed(std::size_t(kMixedPerFrame) * 2);
    if (renderSamples) renderSamples(loopback, mixed.data(), kMixedPerFrame);
    drivenSeconds += kStepSeconds;
}

// The video resource's planes: each layer asked for, of its exact size,
// its pitch its width.
struct Planes {
    std::vector<std::uint8_t> layers[3];

    void give(VideoDecoder& decoder) {
        VideoFrameBuffers buffers;
        decoder.getFrameBuffersInfo(buffers);
        VideoFrameBuffers::Frame& frame = buffers.frames[0];
        qv::platform::VideoPlane* planes[3] = {&frame.y, &frame.cr, &frame.cb};
        for (int layer = 0; layer < 3; ++layer) {
            if (!planes[layer]->allocate) continue;
            const bool luma = layer == 0;
            const int width = luma ? buffers.yWidth : buffers.cWidth, height = luma ? buffers.yHeight : buffers.cHeight;
            layers[layer].assign(std::size_t(width) * std::size_t(height), luma ? 16 : 128);
            planes[layer]->buffer = layers[layer].data();
            planes[layer]->pitch = width;
        }
        buffers.frameIndex = 0;
        decoder.registerFrameBuffers(buffers);
    }
};

// Frames from the current one on, as Video::update takes them: the next
// made current once due, then decoded, late ones dropped; a read error ends
// the video.
std::uint32_t playPass(VideoDecoder& decoder) {
    std::uint32_t decoded = 0;
    for (std::uint32_t shown = 0; shown < kFramesPerPass && !decoder.readError(); ++shown) {
        if (!decoder.doFrame()) break;
        ++decoded;
        while (decoder.shouldSkip() && decoded < 4 * kFramesPerPass) {
            decoder.nextFrame();
            if (!decoder.doFrame()) return decoded;
            ++decoded;
        }
        mixFrame();
        (void)decoder.waitForNext();
        const bool last = decoder.frameNumber() >= decoder.frameCount();
        decoder.nextFrame();
        if (last) break;
    }
    return decoded;
}

void playVideo(const std::uint8_t* data, std::size_t size) {
    const int file = ::memfd_create("fuzzVideo", MFD_CLOEXEC);
    if (file < 0) {
        std::perror("engine_video: memfd_create");
        std::abort();
    }
    qv::platform::OwnedDescriptor descriptor(file);
    for (std::size_t written = 0; written < size;) {
        const ssize_t got = ::write(file, data + written, size - written);
        if (got <= 0) std::abort();
        written += std::size_t(got);
    }
    std::string error;
    std::unique_ptr<VideoDecoder> decoder = VideoDecoder::open(std::move(descriptor), "fuzzVideo.bik", 0, &error);
    if (!decoder) {
        traceVideo("refused: " + error);
        return;
    }
    traceVideo("opened " + std::to_string(decoder->width()) + "x" + std::to_string(decoder->height()) + ", " +
               std::to_string(decoder->frameCount()) + " frames at " + std::to_string(decoder->frameRate()) + "/" +
               std::to_string(decoder->frameRateDivisor()) + (decoder->hasSound() ? ", with sound" : ""));
    if (long(decoder->width()) * long(decoder->height()) > kMaxPixels) return;
    drivenSeconds = 0;
    decoder->setTimeSource(drivenNow);
    Planes planes;
    planes.give(*decoder);
    // The clock at the far end of the count its header gives, before any
    // pass finds where its frames end: a forged count at a frame a minute
    // puts its last frames centuries after its first.
    decoder->gotoFrame(decoder->frameCount() - 1);
    decoder->nextFrame();
    (void)decoder->wait();
    decoder->gotoFrame(1);
    // To its end (or the bound), on into its loop, then again from its
    // first frame as a video stopped and played again.
    std::uint32_t decoded = playPass(*decoder);
    decoded += playPass(*decoder);
    decoder->gotoFrame(1);
    decoded += playPass(*decoder);
    traceVideo("decoded " + std::to_string(decoded) + " frames" + (decoder->readError() ? ", then a read error" : ""));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = (setUpSound(), VideoDecoder::setDecodingThreads(1), true);
    (void)ready;
    playVideo(data, size);
    return 0;
}
