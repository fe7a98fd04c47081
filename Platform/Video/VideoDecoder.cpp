#include "Platform/Video/VideoDecoder.h"
#include "Platform/Video/FFmpegLibraries.h"

#include "Platform/Video/VideoBounds.h"
#include "Platform/Video/VideoInput.h"
#include "Platform/Video/VideoSound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <mutex>

namespace qv::platform {

namespace {

using Clock = std::chrono::steady_clock;

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg().av_strerror(code, text, sizeof text);
    return text;
}

struct CodecFreer {
    void operator()(AVCodecContext* context) const { ffmpeg().avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { ffmpeg().av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { ffmpeg().av_packet_free(&packet); }
};

}  // namespace

struct VideoDecoder::Impl {
    // The input first, so that it goes last.
    std::unique_ptr<VideoInput> input;
    AVFormatContext* format = nullptr;
    std::unique_ptr<AVCodecContext, CodecFreer> codec;
    // The last picture received, kept whole when the codec has no more to
    // give (the codec empties the frame it is handed even then).
    std::unique_ptr<AVFrame, FrameFreer> frame{ffmpeg().av_frame_alloc()};
    std::unique_ptr<AVFrame, FrameFreer> incoming{ffmpeg().av_frame_alloc()};
    std::unique_ptr<AVPacket, PacketFreer> packet{ffmpeg().av_packet_alloc()};
    SwsContext* scaler = nullptr;
    int videoStream = -1;
    std::unique_ptr<VideoSound> sound;

    std::uint32_t frameCount = 0;
    // The count is the video packets the file holds (its container stores
    // none), and those read since the start of the input.
    bool countedByPackets = false;
    std::uint32_t packetsRead = 0;
    std::uint32_t current = 1;   // frame that doFrame decodes
    std::uint32_t decoded = 0;   // frame held in `frame` (0: none)
    bool endOfInput = false;
    bool readError = false;
    std::string failure;  // FFmpeg's reason, when readError
    bool unreadable = false;  // the file failed, not the codec
    std::string damage;   // the frames ended before the header's count, until taken
    bool damageFound = false;
    int droppedInRow = 0;
    std::uint32_t rateNumerator = 25, rateDenominator = 1;
    VideoFrameBuffers buffers;

    // Frame n is due at clockStart + (n - clockFrame) frame durations; a
    // pause moves the start on by the time spent paused. The clock counts
    // from the frame it was last set to, not from frame 1: a forged count
    // and rate (2^32 - 1 frames at a frame a minute) put the last frames
    // further from the first than the clock's nanoseconds reach.
    Clock::time_point clockStart = Clock::now();
    std::uint32_t clockFrame = 1;
    bool isPaused = false;
    Clock::time_point pausedAt;

    ~Impl() {
        if (scaler) ffmpeg().sws_freeContext(scaler);
    }

    Clock::duration frameDuration() const {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(rateDenominator) / double(rateNumerator)));
    }
    // Frames after clockFrame come one a frame duration of real time, so
    // the offset outgrows the clock only after centuries of play: it stops
    // there rather than overflow.
    Clock::time_point dueTime(std::uint32_t number) const {
        if (number <= clockFrame) return clockStart;
        constexpr double kMaxOffsetSeconds = 100.0 * 365 * 24 * 3600;
        const double seconds = double(number - clockFrame) * double(rateDenominator) / double(rateNumerator);
        return clockStart + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(std::min(seconds, kMaxOffsetSeconds)));
    }
    // Frame `number` is due now.
    void setClock(std::uint32_t number) {
        clockStart = now();
        clockFrame = number;
    }
    Clock::time_point now() const { return isPaused ? pausedAt : Clock::now(); }

    void rewindInput() {
        ffmpeg().av_seek_frame(format, videoStream, 0, AVSEEK_FLAG_BACKWARD);
        ffmpeg().avcodec_flush_buffers(codec.get());
        if (sound) sound->flushDecoder();
        decoded = 0;
        packetsRead = 0;
        endOfInput = false;
    }

    void endInput() {
        endOfInput = true;
        ffmpeg().avcodec_send_packet(codec.get(), nullptr);
    }

    bool failDecoding(bool fileFailed, int code) {
        readError = true;
        unreadable = fileFailed;
        failure = avError(code);
        return false;
    }

    // "frame 3 does not decode (why)", when readError.
    std::string failedFrame(const std::string& frameName) const {
        return frameName + (unreadable ? " cannot be read (" : " does not decode (") + failure + ")";
    }

    // Pulls the next decoded video frame into `frame` (left as it was when
    // there is none); audio packets met on the way feed the sound track.
    // False at the end of the input or on error (readError, failure).
    bool receiveNextFrame() {
        for (;;) {
            int result = ffmpeg().avcodec_receive_frame(codec.get(), incoming.get());
            if (result == 0) {
                // The codec's pixel bound lets a frame of 65000 x 16 through
                // in a file whose header says 160 x 120: its sides are
                // checked here, before anything converts it.
                const std::string sizeProblem = pictureSizeProblem(incoming->width, incoming->height);
                if (!sizeProblem.empty()) {
                    ffmpeg().av_frame_unref(incoming.get());
                    readError = true;
                    unreadable = false;
                    failure = sizeProblem;
                    return false;
                }
                ffmpeg().av_frame_unref(frame.get());
                ffmpeg().av_frame_move_ref(frame.get(), incoming.get());
                return true;
            }
            if (result == AVERROR_EOF) return false;
            if (result != AVERROR(EAGAIN)) return failDecoding(false, result);
            if (endOfInput) return false;
            result = ffmpeg().av_read_frame(format, packet.get());
            if (result == AVERROR_EOF) {
                endInput();
                continue;
            }
            if (result < 0) return failDecoding(true, result);
            if (packet->stream_index == videoStream) {
                // A frame the file ends inside: the file was cut there, and
                // its frames end before it.
                if (packet->flags & AV_PKT_FLAG_CORRUPT) {
                    ffmpeg().av_packet_unref(packet.get());
                    endInput();
                    continue;
                }
                ++packetsRead;
                result = ffmpeg().avcodec_send_packet(codec.get(), packet.get());
                ffmpeg().av_packet_unref(packet.get());
                if (result < 0) return failDecoding(false, result);
                continue;
            }
            if (sound && packet->stream_index == sound->streamIndex()) sound->feed(packet.get());
            ffmpeg().av_packet_unref(packet.get());
        }
    }

    // The frames ended at frame `last`, before the count the header gave:
    // the video ends there from now on, said once. Honest files say so too
    // (FFmpeg's AVI writer counts one frame more than it writes beside a
    // sound track): the words blame no one.
    void endAt(std::uint32_t last) {
        if (!damageFound)
            damage = "its header counts " + std::to_string(frameCount) + " frames, but its frames end at frame " +
                     std::to_string(last) +
                     " (the file is cut, damaged or counted high by its writer); the video ends there";
        damageFound = true;
        frameCount = last;
        current = last;
    }

    // Every packet counted was read whole, and the frames still end before
    // the count: some packets show nothing (VP8's hidden frames, as its two
    // passes write them). The video ends at its last frame, and nothing is
    // wrong with the file.
    bool framesEndAtCountedPackets() const { return countedByPackets && packetsRead >= frameCount; }

    void endQuietlyAt(std::uint32_t last) {
        frameCount = last;
        current = last;
    }

    bool convertInto(const VideoFrameBuffers::Frame& target) {
        if (!target.y.buffer || !target.cr.buffer || !target.cb.buffer) return false;
        if (frame->width <= 0 || frame->height <= 0 || frame->format < 0) return false;
        scaler = ffmpeg().sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                      buffers.yWidth, buffers.yHeight, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                      nullptr, nullptr, nullptr);
        if (!scaler) return false;
        std::uint8_t* planes[4] = {target.y.buffer, target.cb.buffer, target.cr.buffer, nullptr};
        int pitches[4] = {target.y.pitch, target.cb.pitch, target.cr.pitch, 0};
        ffmpeg().sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, pitches);
        return true;
    }
};

std::unique_ptr<VideoDecoder> VideoDecoder::open(OwnedDescriptor file, const std::string& name, int soundTrack,
                                               std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::unique_ptr<VideoDecoder>();
    };
    // The libraries are loaded by the first video.
    std::string unavailable;
    if (!FFmpegLibraries::load(&unavailable)) return fail(unavailable);
    // Failures come back as error texts; FFmpeg's own chatter stays off.
    static std::once_flag quiet;
    std::call_once(quiet, [] { ffmpeg().av_log_set_level(AV_LOG_QUIET); });
    auto impl = std::make_unique<Impl>();
    std::string refusal;
    impl->input = VideoInput::open(std::move(file), name, refusal);
    if (!impl->input) return fail(refusal);
    AVFormatContext* format = impl->format = impl->input->format();

    const AVCodec* decoder = nullptr;
    impl->videoStream = ffmpeg().av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (impl->videoStream < 0 || !decoder) return fail("no video stream");
    AVStream* stream = format->streams[impl->videoStream];
    impl->codec.reset(ffmpeg().avcodec_alloc_context3(decoder));
    if (!impl->codec) return fail("out of memory");
    ffmpeg().avcodec_parameters_to_context(impl->codec.get(), stream->codecpar);
    // A frame whose own header claims more than the bound is not decoded.
    impl->codec->max_pixels = VideoBounds::kMaxFramePixels;
    const int result = ffmpeg().avcodec_open2(impl->codec.get(), decoder, nullptr);
    if (result < 0) return fail(avError(result));
    const std::string sizeProblem = pictureSizeProblem(impl->codec->width, impl->codec->height);
    if (!sizeProblem.empty()) return fail(sizeProblem);

    AVRational rate = ffmpeg().av_guess_frame_rate(format, stream, nullptr);
    const std::string rateProblem = frameRateProblem(rate.num, rate.den);
    if (!rateProblem.empty()) return fail(rateProblem);
    if (rate.num > 0 && rate.den > 0) {
        impl->rateNumerator = std::uint32_t(rate.num);
        impl->rateDenominator = std::uint32_t(rate.den);
    }

    // Containers that do not store the frame count are counted packet by packet.
    if (stream->nb_frames > 0) {
        impl->frameCount = std::uint32_t(stream->nb_frames);
    } else {
        impl->countedByPackets = true;
        while (ffmpeg().av_read_frame(format, impl->packet.get()) >= 0) {
            if (impl->packet->stream_index == impl->videoStream) ++impl->frameCount;
            ffmpeg().av_packet_unref(impl->packet.get());
        }
        ffmpeg().av_seek_frame(format, impl->videoStream, 0, AVSEEK_FLAG_BACKWARD);
    }
    if (impl->frameCount == 0) return fail("no video frames");

    impl->sound = VideoSound::create(format, soundTrack);
    // The first frame is decoded now: a video that shows nothing is refused
    // at its open rather than failing at its first frame in play.
    if (!impl->receiveNextFrame())
        return fail(impl->readError ? impl->failedFrame("its first frame") : "none of its frames decodes");
    impl->decoded = 1;
    impl->buffers.frameCount = 1;
    impl->buffers.yWidth = impl->codec->width;
    impl->buffers.yHeight = impl->codec->height;
    impl->buffers.cWidth = (impl->codec->width + 1) / 2;
    impl->buffers.cHeight = (impl->codec->height + 1) / 2;
    impl->clockStart = Clock::now();
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(impl)));
}

VideoDecoder::VideoDecoder(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}
VideoDecoder::~VideoDecoder() = default;

int VideoDecoder::width() const { return mImpl->buffers.yWidth; }
int VideoDecoder::height() const { return mImpl->buffers.yHeight; }
std::uint32_t VideoDecoder::frameCount() const { return mImpl->frameCount; }
std::uint32_t VideoDecoder::frameNumber() const { return mImpl->current; }
std::uint32_t VideoDecoder::frameRate() const { return mImpl->rateNumerator; }
std::uint32_t VideoDecoder::frameRateDivisor() const { return mImpl->rateDenominator; }
bool VideoDecoder::readError() const { return mImpl->readError; }
std::string VideoDecoder::readErrorText() const {
    const Impl& d = *mImpl;
    if (!d.readError) return "frame " + std::to_string(d.current) + " cannot be shown (no frame buffers)";
    return d.failedFrame("frame " + std::to_string(d.decoded + 1));
}

std::string VideoDecoder::takeDamage() {
    std::string damage;
    damage.swap(mImpl->damage);
    return damage;
}
bool VideoDecoder::hasSound() const { return mImpl->sound != nullptr; }

void VideoDecoder::getFrameBuffersInfo(VideoFrameBuffers& buffers) const {
    buffers = VideoFrameBuffers();
    buffers.frameCount = 1;
    buffers.yWidth = mImpl->buffers.yWidth;
    buffers.yHeight = mImpl->buffers.yHeight;
    buffers.cWidth = mImpl->buffers.cWidth;
    buffers.cHeight = mImpl->buffers.cHeight;
    buffers.frames[0].y.allocate = buffers.frames[0].cr.allocate = buffers.frames[0].cb.allocate = true;
}

void VideoDecoder::registerFrameBuffers(const VideoFrameBuffers& buffers) {
    // The sizes stay the decoder's own: only the planes are taken.
    for (int i = 0; i < VideoFrameBuffers::kMaxFrames; ++i) mImpl->buffers.frames[i] = buffers.frames[i];
    mImpl->buffers.frameIndex = std::clamp(buffers.frameIndex, 0, VideoFrameBuffers::kMaxFrames - 1);
}

bool VideoDecoder::doFrame() {
    Impl& d = *mImpl;
    if (d.decoded > d.current) d.rewindInput();
    while (d.decoded < d.current) {
        if (!d.receiveNextFrame()) {
            if (d.readError) return false;
            if (d.decoded == 0) {
                // Rewound, the file gives no frame any more (cut meanwhile).
                d.readError = true;
                d.unreadable = true;
                d.failure = "the file holds no frame any more";
                return false;
            }
            // The container promised more frames than it holds: the last
            // decoded frame ends the video.
            if (d.framesEndAtCountedPackets())
                d.endQuietlyAt(d.decoded);
            else
                d.endAt(d.decoded);
            break;
        }
        ++d.decoded;
    }
    if (d.sound) d.sound->service(!d.isPaused);
    return d.convertInto(d.buffers.frames[d.buffers.frameIndex]);
}

bool VideoDecoder::shouldSkip() {
    Impl& d = *mImpl;
    if (d.isPaused || d.current >= d.frameCount) return false;
    if (d.now() <= d.dueTime(d.current + 1) + d.frameDuration()) {
        d.droppedInRow = 0;
        return false;
    }
    if (d.droppedInRow < VideoBounds::kMaxDroppedFrames) {
        ++d.droppedInRow;
        return true;
    }
    // Too far behind to catch up at a bounded cost: the frame just decoded
    // is shown as due now, and the clock goes on from it.
    d.setClock(d.current);
    d.droppedInRow = 0;
    return false;
}

void VideoDecoder::nextFrame() {
    Impl& d = *mImpl;
    if (d.current >= d.frameCount) {
        d.current = 1;
        d.rewindInput();
        d.setClock(1);
    } else {
        ++d.current;
    }
}

bool VideoDecoder::wait() const {
    const Impl& d = *mImpl;
    if (d.isPaused) return true;
    return Clock::now() < d.dueTime(d.current);
}

void VideoDecoder::pause(bool paused) {
    Impl& d = *mImpl;
    if (paused == d.isPaused) return;
    if (paused) {
        d.pausedAt = Clock::now();
    } else {
        d.clockStart += Clock::now() - d.pausedAt;
    }
    d.isPaused = paused;
    if (d.sound) d.sound->setPaused(paused);
}

bool VideoDecoder::paused() const { return mImpl->isPaused; }

void VideoDecoder::gotoFrame(std::uint32_t frame) {
    Impl& d = *mImpl;
    frame = std::clamp<std::uint32_t>(frame, 1, d.frameCount);
    if (frame <= d.decoded) d.rewindInput();
    if (d.sound && frame == 1) d.sound->restart();
    d.current = frame;
    // The clock follows: the target frame is due now.
    d.setClock(frame);
}

void VideoDecoder::setSoundOn(bool on) {
    if (mImpl->sound) mImpl->sound->setOn(on);
}

DecodedFrame decodeCurrentFrame(VideoDecoder& video) {
    const std::uint32_t wanted = video.frameNumber();
    if (!video.doFrame()) return DecodedFrame::Failed;
    return video.frameNumber() < wanted ? DecodedFrame::LastAgain : DecodedFrame::New;
}

}  // namespace qv::platform
