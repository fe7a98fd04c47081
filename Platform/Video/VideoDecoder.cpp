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
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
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

std::atomic<int> decodingThreads{0};

// Video packets read ahead of the codec, while the sound is read ahead of
// the picture: bounded in bytes besides the sound's bound in time.
constexpr std::size_t kMostPacketBytesAhead = 64u << 20;

struct PacketQueue {
    std::deque<AVPacket*> packets;
    std::size_t bytes = 0;

    ~PacketQueue() { clear(); }
    void push(AVPacket* packet) {
        AVPacket* held = ffmpeg().av_packet_alloc();
        ffmpeg().av_packet_move_ref(held, packet);
        bytes += std::size_t(std::max(held->size, 0));
        packets.push_back(held);
    }
    AVPacket* pop() {
        AVPacket* front = packets.front();
        packets.pop_front();
        bytes -= std::size_t(std::max(front->size, 0));
        return front;
    }
    void clear() {
        for (AVPacket* packet : packets) ffmpeg().av_packet_free(&packet);
        packets.clear();
        bytes = 0;
    }
};

}  // namespace

struct VideoDecoder::Impl {
    // The input first, so that it goes last.
    std::unique_ptr<VideoInput> input;
    AVFormatContext* format = nullptr;
    std::unique_ptr<AVCodecContext, CodecFreer> codec;
    // The picture of frame `decoded`, kept whole when the codec has no more
    // to give; and the one after it, decoded ahead (its time tells when it
    // is due), not converted.
    std::unique_ptr<AVFrame, FrameFreer> frame{ffmpeg().av_frame_alloc()};
    std::unique_ptr<AVFrame, FrameFreer> ahead{ffmpeg().av_frame_alloc()};
    bool aheadReady = false;
    double frameTime = 0, aheadTime = 0;  // seconds from the first frame
    std::unique_ptr<AVPacket, PacketFreer> packet{ffmpeg().av_packet_alloc()};
    PacketQueue videoPackets;
    SwsContext* scaler = nullptr;
    int videoStream = -1;
    double timeBase = 0;     // seconds a tick of the video stream
    double firstTime = 0;    // the first frame's timestamp, in seconds
    bool firstTimeKnown = false;
    std::unique_ptr<VideoSound> sound;

    std::uint32_t frameCount = 0;
    // When the container says the video ends (seconds, its own timestamps;
    // 0: it does not say).
    double statedEnd = 0;
    double endSlack() const { return 2 * frameDuration() + 1e-3; }
    std::uint32_t current = 1;   // frame that doFrame decodes
    std::uint32_t decoded = 0;   // frame held in `frame` (0: none)
    std::uint32_t shown = 0;     // frame last converted into the planes
    bool endOfInput = false;
    bool codecDrained = false;
    bool held = false;  // reading stopped at the sound's bound
    static constexpr double kUnbounded = std::numeric_limits<double>::infinity();
    bool corruptSeen = false;  // a packet the file ends inside or flags
    bool readError = false;
    std::string failure;  // FFmpeg's reason, when readError
    bool unreadable = false;  // the file failed, not the codec
    std::string damage;   // the frames ended before the header's count, until taken
    bool damageFound = false;
    std::uint32_t skippedThisStep = 0;
    std::uint32_t rateNumerator = 25, rateDenominator = 1;
    VideoFrameBuffers buffers;

    // The wall clock reads `anchorValue` at `anchorTime` and runs from
    // there; paused, it reads `pausedValue`.
    VideoDecoder::TimeSource timeSource = [] { return Clock::now(); };
    double anchorValue = 0;
    Clock::time_point anchorTime = Clock::now();
    bool isPaused = false;
    double pausedValue = 0;

    ~Impl() {
        if (scaler) ffmpeg().sws_freeContext(scaler);
    }

    double frameDuration() const { return double(rateDenominator) / double(rateNumerator); }

    double clock() {
        if (isPaused) return pausedValue;
        const Clock::time_point now = timeSource();
        if (sound && sound->sounding()) {
            // The sound leads; the wall clock follows it, and takes over
            // where it stops (a gap, its end).
            anchorValue = sound->position() - firstTime;
            anchorTime = now;
            return anchorValue;
        }
        return anchorValue + std::chrono::duration<double>(now - anchorTime).count();
    }

    void setClock(double value) {
        anchorValue = pausedValue = value;
        anchorTime = timeSource();
    }

    // Where frame n's picture is due when it is not decoded yet: after the
    // frame decoded by the frames between, at the header's rate.
    double estimatedTime(std::uint32_t number) const {
        if (decoded == 0 || number <= 1) return double(number > 0 ? number - 1 : 0) * frameDuration();
        return frameTime + (double(number) - double(decoded)) * frameDuration();
    }

    double pictureTime(const AVFrame* picture, double previous) {
        const std::int64_t stamp = picture->best_effort_timestamp;
        if (stamp == AV_NOPTS_VALUE) return previous + frameDuration();
        const double seconds = double(stamp) * timeBase;
        if (!firstTimeKnown) {
            firstTime = seconds;
            firstTimeKnown = true;
        }
        return seconds - firstTime;
    }

    // The time frame n is due.
    double dueTime(std::uint32_t number) {
        if (number == decoded && decoded > 0) return frameTime;
        if (number == decoded + 1) {
            if (fillAhead(VideoSound::kQueueAheadSeconds)) return aheadTime;
            // The frames ended: the last stays up for a frame's time.
            if (!readError && codecDrained) return frameTime + frameDuration();
            if (held && !readError) {
                // A second of sound lies before the next picture: it is
                // not due before that sound is heard, unless the file's
                // sound runs a little ahead of its pictures.
                if (clock() >= estimatedTime(number) && fillAhead(VideoSound::kMostAheadSeconds)) return aheadTime;
                if (held && !readError) return kUnbounded;
            }
        }
        return estimatedTime(number);
    }

    void rewindInput(double to = 0) {
        ffmpeg().av_seek_frame(format, videoStream, 0, AVSEEK_FLAG_BACKWARD);
        ffmpeg().avcodec_flush_buffers(codec.get());
        videoPackets.clear();
        if (sound) {
            sound->flushDecoder();
            sound->restart(to + firstTime);
        }
        decoded = 0;
        shown = 0;
        aheadReady = false;
        endOfInput = false;
        codecDrained = false;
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

    // Whether the sound wants more read: less than `limit` seconds queued.
    bool soundWantsMore(double limit = VideoSound::kQueueAheadSeconds) const {
        return sound && sound->queuedAhead() < limit && videoPackets.bytes < kMostPacketBytesAhead;
    }

    // Reads one packet: video packets wait for the codec, sound packets go
    // to the sound. False at the end of the input or on a read error.
    bool readPacket() {
        if (endOfInput) return false;
        const int result = ffmpeg().av_read_frame(format, packet.get());
        if (result == AVERROR_EOF) {
            endOfInput = true;
            return false;
        }
        if (result < 0) {
            endOfInput = true;
            corruptSeen = true;
            return failDecoding(true, result);
        }
        if (packet->stream_index == videoStream) {
            // A frame the file ends inside: the file was cut there, and
            // its frames end before it.
            if (packet->flags & AV_PKT_FLAG_CORRUPT) {
                corruptSeen = true;
                endOfInput = true;
            } else if (packet->size > 0) {
                // (An empty packet is a frame its writer dropped: the one
                // before stays up, by the timestamps.)
                videoPackets.push(packet.get());
            }
        } else if (sound && packet->stream_index == sound->streamIndex()) {
            sound->feed(packet.get());
        }
        ffmpeg().av_packet_unref(packet.get());
        return true;
    }

    // Keeps the sound about a second ahead of what is heard.
    void readSoundAhead() {
        while (soundWantsMore() && readPacket()) {
        }
    }

    // Pulls the next picture into `into`. Reading stops where the sound is
    // queued `soundLimit` seconds ahead (false, nothing wrong; held set).
    // False at the end of the frames or on error (readError, failure).
    bool receivePicture(AVFrame* into, double soundLimit) {
        held = false;
        for (;;) {
            if (codecDrained) return false;
            int result = ffmpeg().avcodec_receive_frame(codec.get(), into);
            if (result == 0) {
                // The codec's pixel bound lets a frame of 65000 x 16 through
                // in a file whose header says 160 x 120: its sides are
                // checked here, before anything converts it.
                const std::string sizeProblem = pictureSizeProblem(into->width, into->height);
                if (!sizeProblem.empty()) {
                    ffmpeg().av_frame_unref(into);
                    readError = true;
                    unreadable = false;
                    failure = sizeProblem;
                    return false;
                }
                return true;
            }
            if (result == AVERROR_EOF) {
                codecDrained = true;
                return false;
            }
            if (result != AVERROR(EAGAIN)) return failDecoding(false, result);
            if (videoPackets.packets.empty()) {
                if (endOfInput) {
                    ffmpeg().avcodec_send_packet(codec.get(), nullptr);
                    continue;
                }
                if (sound && !soundWantsMore(soundLimit)) {
                    held = true;
                    return false;
                }
                if (!readPacket() && readError) return false;
                continue;
            }
            AVPacket* next = videoPackets.pop();
            result = ffmpeg().avcodec_send_packet(codec.get(), next);
            ffmpeg().av_packet_free(&next);
            if (result < 0 && result != AVERROR(EAGAIN)) return failDecoding(false, result);
        }
    }

    // The frame after `decoded`, decoded into `ahead` (reading no further
    // than `soundLimit` seconds of sound ahead of what is heard).
    bool fillAhead(double soundLimit = kUnbounded) {
        if (aheadReady) return true;
        if (readError) return false;
        if (!receivePicture(ahead.get(), soundLimit)) return false;
        aheadTime = pictureTime(ahead.get(), decoded ? frameTime : -frameDuration());
        aheadReady = true;
        return true;
    }

    // Makes the frame ahead the one decoded.
    bool advanceDecoded() {
        if (!fillAhead()) return false;
        std::swap(frame, ahead);
        ffmpeg().av_frame_unref(ahead.get());
        frameTime = aheadTime;
        aheadReady = false;
        ++decoded;
        return true;
    }

    // The frames ended at frame `last`: the video ends there from now on.
    // Said once when the file is cut or damaged: a packet flagged corrupt,
    // a read failed, or the frames end before the time the container
    // states for the video's end (its count at its rate where it stores
    // one, else its stream's duration, else the file's) by more than two
    // frames: AVI writers count one or two frames more than they write
    // beside a sound track.
    void endAt(std::uint32_t last) {
        const bool whole =
            !corruptSeen && (statedEnd <= 0 || frameTime + firstTime + frameDuration() + endSlack() >= statedEnd);
        if (!whole && !damageFound)
            damage = "its header counts " + std::to_string(frameCount) + " frames, but its frames end at frame " +
                     std::to_string(last) + " (the file is cut or damaged); the video ends there";
        if (!whole) damageFound = true;
        frameCount = last;
        current = last;
    }

    // Far behind its clock: on from the key frame before the time due,
    // decoding (not converting) up to the frame due, a bounded number.
    void seekTo(double seconds) {
        const double target = seconds + firstTime;
        const std::int64_t stamp = std::int64_t(target / timeBase);
        if (ffmpeg().av_seek_frame(format, videoStream, stamp, AVSEEK_FLAG_BACKWARD) < 0) return;
        ffmpeg().avcodec_flush_buffers(codec.get());
        videoPackets.clear();
        if (sound) sound->flushDecoder();
        aheadReady = false;
        endOfInput = false;
        codecDrained = false;
        // Frames after the seek are numbered by their time.
        if (!fillAhead()) return;
        const double number = std::floor(aheadTime / frameDuration() + 0.5) + 1;
        decoded = std::uint32_t(std::clamp(number - 1, 0.0, double(frameCount > 1 ? frameCount - 2 : 0)));
        advanceDecoded();
        for (std::uint32_t step = 0; step < kMaxDecodesAfterSeek && decoded + 1 < frameCount; ++step) {
            if (!fillAhead() || aheadTime > seconds) break;
            advanceDecoded();
        }
    }

    static constexpr std::uint32_t kMaxDecodesAfterSeek = 64;

    // Frames already due are decoded, not shown: a bounded number a step,
    // then a seek when the video is further behind than that.
    void catchUp() {
        // The first frame of play, or the one a seek led to, is shown.
        if (isPaused || decoded == 0 || shown == 0) return;
        const double now = clock();
        const std::uint32_t bound = catchUpFrames();
        // (Frames past a second or two of sound are not due yet.)
        const double within = VideoSound::kMostAheadSeconds;
        while (skippedThisStep < bound && decoded < frameCount && fillAhead(within) && aheadTime <= now) {
            advanceDecoded();
            ++skippedThisStep;
        }
        if (skippedThisStep >= bound && fillAhead(within) && aheadTime <= now) seekTo(now);
    }

    // Whether it is too early for frame `next`.
    bool waitFor(std::uint32_t next);

    std::uint32_t catchUpFrames() const {
        const double quarter = 0.25 * double(rateNumerator) / double(rateDenominator);
        return std::uint32_t(std::clamp(quarter, 8.0, 64.0));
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
    impl->codec->pkt_timebase = stream->time_base;
    impl->codec->thread_count = decodingThreads.load();
    impl->timeBase = av_q2d(stream->time_base);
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
        while (ffmpeg().av_read_frame(format, impl->packet.get()) >= 0) {
            if (impl->packet->stream_index == impl->videoStream) ++impl->frameCount;
            ffmpeg().av_packet_unref(impl->packet.get());
        }
        ffmpeg().av_seek_frame(format, impl->videoStream, 0, AVSEEK_FLAG_BACKWARD);
    }
    if (impl->frameCount == 0) return fail("no video frames");
    // A container that stores its count (AVI) states its end by it too, at
    // its fixed rate: a reader that lost the file's index (cut) shortens
    // the duration to what it found.
    if (stream->nb_frames > 0)
        impl->statedEnd = double(stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0) * impl->timeBase +
                          double(stream->nb_frames) * impl->frameDuration();
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && impl->statedEnd == 0)
        impl->statedEnd = double(stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0) * impl->timeBase +
                          double(stream->duration) * impl->timeBase;
    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0 && impl->statedEnd == 0)
        impl->statedEnd = double(format->start_time != AV_NOPTS_VALUE ? format->start_time : 0) / AV_TIME_BASE +
                          double(format->duration) / AV_TIME_BASE;

    impl->sound = VideoSound::create(format, soundTrack);
    // The first frame is decoded now: a video that shows nothing is refused
    // at its open rather than failing at its first frame in play.
    if (!impl->advanceDecoded())
        return fail(impl->readError ? impl->failedFrame("its first frame") : "none of its frames decodes");
    impl->buffers.frameCount = 1;
    impl->buffers.yWidth = impl->codec->width;
    impl->buffers.yHeight = impl->codec->height;
    impl->buffers.cWidth = (impl->codec->width + 1) / 2;
    impl->buffers.cHeight = (impl->codec->height + 1) / 2;
    impl->setClock(0);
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
    if (d.decoded > d.current) d.rewindInput(d.estimatedTime(d.current));
    while (d.decoded < d.current) {
        if (!d.advanceDecoded()) {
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
            d.endAt(d.decoded);
            break;
        }
    }
    d.catchUp();
    d.current = d.decoded;
    if (d.sound) {
        d.readSoundAhead();
        d.sound->service(!d.isPaused);
    }
    if (!d.convertInto(d.buffers.frames[d.buffers.frameIndex])) return false;
    d.shown = d.decoded;
    return true;
}

bool VideoDecoder::shouldSkip() {
    Impl& d = *mImpl;
    if (d.isPaused || d.current >= d.frameCount || d.skippedThisStep >= d.catchUpFrames()) return false;
    if (d.current != d.decoded || !d.fillAhead(VideoSound::kMostAheadSeconds)) return false;
    if (d.aheadTime > d.clock()) return false;
    ++d.skippedThisStep;
    return true;
}

bool VideoDecoder::currentFrameIsLast() {
    Impl& d = *mImpl;
    if (d.current >= d.frameCount) return true;
    if (d.readError || d.current != d.decoded || d.fillAhead(VideoSound::kMostAheadSeconds) || !d.codecDrained)
        return false;
    d.endAt(d.decoded);
    return true;
}

void VideoDecoder::nextFrame() {
    Impl& d = *mImpl;
    if (d.current >= d.frameCount) {
        d.current = 1;
        d.rewindInput();
        d.setClock(0);
    } else {
        ++d.current;
    }
}

bool VideoDecoder::wait() const { return mImpl->waitFor(mImpl->current); }

bool VideoDecoder::waitForNext() const {
    const Impl& d = *mImpl;
    return mImpl->waitFor(std::max(d.current, d.shown + 1));
}

bool VideoDecoder::Impl::waitFor(std::uint32_t next) {
    Impl& d = *this;
    if (d.isPaused) return true;
    if (d.sound) {
        d.readSoundAhead();
        d.sound->service(true);
    }
    // The first picture of a play is due at once, whatever sound the file
    // holds before it: until it is shown, the screen holds nothing of this
    // play (or the picture its stop left there).
    const bool first = next == 1 && d.shown == 0;
    const bool early = !first && d.clock() < d.dueTime(next);
    // A new step of play: it may drop frames again.
    if (!early) d.skippedThisStep = 0;
    return early;
}

void VideoDecoder::pause(bool paused) {
    Impl& d = *mImpl;
    if (paused == d.isPaused) return;
    if (paused) {
        d.pausedValue = d.clock();
    } else {
        d.anchorValue = d.pausedValue;
        d.anchorTime = d.timeSource();
    }
    d.isPaused = paused;
    // Sound queued before the source plays, so that it starts now, with
    // the clock, rather than at the next step of play (a game frame later,
    // the clock then turned back to it).
    if (d.sound && !paused) d.readSoundAhead();
    if (d.sound) d.sound->setPaused(paused);
}

bool VideoDecoder::paused() const { return mImpl->isPaused; }

void VideoDecoder::gotoFrame(std::uint32_t frame) {
    Impl& d = *mImpl;
    frame = std::clamp<std::uint32_t>(frame, 1, d.frameCount);
    // The sound goes on from the target frame's time.
    if (frame <= d.decoded) d.rewindInput(d.estimatedTime(frame));
    else if (d.sound) d.sound->restart(d.estimatedTime(frame) + d.firstTime);
    d.current = frame;
    d.shown = frame - 1;
    // The clock follows: the target frame is due now.
    const double due = frame == d.decoded + 1 && d.fillAhead(VideoSound::kMostAheadSeconds) ? d.aheadTime
                                                                                         : d.estimatedTime(frame);
    d.setClock(due);
}

void VideoDecoder::setSoundOn(bool on) {
    if (mImpl->sound) mImpl->sound->setOn(on);
}

double VideoDecoder::clockSeconds() const { return mImpl->clock(); }
double VideoDecoder::shownSeconds() const { return mImpl->frameTime; }
std::uint32_t VideoDecoder::catchUpFrames() const { return mImpl->catchUpFrames(); }
std::size_t VideoDecoder::largestSoundQueueBytes() const {
    return mImpl->sound ? mImpl->sound->largestQueuedBytes() : 0;
}
void VideoDecoder::setTimeSource(TimeSource source) {
    // The clock goes on from where it was last set, on the new source's time.
    mImpl->timeSource = std::move(source);
    mImpl->anchorTime = mImpl->timeSource();
}
void VideoDecoder::setDecodingThreads(int threads) { decodingThreads = std::max(threads, 0); }

DecodedFrame decodeCurrentFrame(VideoDecoder& video) {
    const std::uint32_t wanted = video.frameNumber();
    if (!video.doFrame()) return DecodedFrame::Failed;
    return video.frameNumber() < wanted ? DecodedFrame::LastAgain : DecodedFrame::New;
}

}  // namespace qv::platform
