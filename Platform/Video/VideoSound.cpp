#include "Platform/Video/VideoSound.h"
#include "Platform/Video/FFmpegLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libavutil/opt.h>
}

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace qv::platform {

bool ensureVideoSoundContext() {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (alcGetCurrentContext()) return true;
    // Nothing is remembered: the sound system may close whatever context is
    // current when it shuts down, so a fresh one is opened when none is.
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return false;
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (context && alcMakeContextCurrent(context)) return true;
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return false;
}

namespace {

// What a decoded sound frame may be for the resampler to take it: rates
// from the lowest telephone rates to above any studio's, the channels
// libswresample converts, and no frame longer than a few seconds before or
// after its conversion, so that converting one costs a bounded amount of
// memory and time.
constexpr int kMinSoundRate = 1000;
constexpr int kMaxSoundRate = 384000;
constexpr int kMaxSoundChannels = 64;
constexpr int kMaxFrameSamples = 1 << 18;

// The most silence put before a track that begins after its start.
constexpr double kLeadInSeconds = 1.0;

bool soundRateWithin(int rate) { return rate >= kMinSoundRate && rate <= kMaxSoundRate; }

}  // namespace

struct VideoSound::Impl {
    int stream = -1;
    double timeBase = 0;  // seconds a tick of the stream's timestamps
    AVCodecContext* codec = nullptr;
    // Set up for the layout, format and rate of the frames it converts:
    // a frame may differ from the codec's parameters and from the frames
    // before it (a stream changing mid-way, a damaged header).
    SwrContext* resampler = nullptr;
    AVChannelLayout inLayout{};
    int inFormat = -1;
    int inRate = 0;
    AVFrame* frame = ffmpeg().av_frame_alloc();
    ALuint source = 0;
    // The source's queue in its order, each buffer with its samples (per
    // channel): what it played is told by how many it gave back.
    struct Queued {
        ALuint buffer;
        std::int64_t samples;
    };
    std::deque<Queued> queued;
    std::int64_t queuedSamples = 0;
    std::vector<ALuint> freeBuffers;
    int channels = 2;
    int sampleRate = 44100;
    bool paused = false;
    bool playing = false;  // as the video last asked
    bool on = true;
    // The track's timeline: the first sample queued since the start (or
    // since the queue last ran dry) is at `base` seconds, and the samples
    // given back since then were heard.
    bool based = false;
    double base = 0;
    std::int64_t playedSamples = 0;
    // Samples before this time are not queued (read again after a seek).
    double dropBefore = -1e300;
    bool fedAny = false;
    std::int64_t lastFedTimestamp = 0;
    std::size_t largestBytes = 0;

    ~Impl() {
        if (source) {
            alSourceStop(source);
            takeBack(true);
            alDeleteSources(1, &source);
        }
        if (!freeBuffers.empty()) alDeleteBuffers(ALsizei(freeBuffers.size()), freeBuffers.data());
        ffmpeg().swr_free(&resampler);
        ffmpeg().av_channel_layout_uninit(&inLayout);
        ffmpeg().avcodec_free_context(&codec);
        ffmpeg().av_frame_free(&frame);
    }

    ALint state() const {
        ALint value = AL_INITIAL;
        alGetSourcei(source, AL_SOURCE_STATE, &value);
        return value;
    }

    // Unqueues the buffers the source is done with: those it played while
    // it plays or is paused; all of them once it has stopped (it ran dry,
    // having played them all) or when `all`. A source that never played
    // (initial) is done with none: what is queued before it starts stays.
    void takeBack(bool all = false) {
        const ALint now = state();
        ALint count = 0;
        if (all || now == AL_STOPPED) alGetSourcei(source, AL_BUFFERS_QUEUED, &count);
        else if (now != AL_INITIAL) alGetSourcei(source, AL_BUFFERS_PROCESSED, &count);
        count = std::min<ALint>(count, ALint(queued.size()));
        for (ALint i = 0; i < count; ++i) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(source, 1, &buffer);
            freeBuffers.push_back(buffer);
            playedSamples += queued.front().samples;
            queuedSamples -= queued.front().samples;
            queued.pop_front();
        }
    }

    std::int64_t sampleOffset() const {
        const ALint now = state();
        if (now == AL_STOPPED) return queuedSamples;
        if (now == AL_INITIAL) return 0;
        ALint offset = 0;
        alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
        return std::clamp<std::int64_t>(offset, 0, queuedSamples);
    }

    double position() const { return base + double(playedSamples + sampleOffset()) / sampleRate; }
    double ahead() const { return double(queuedSamples - sampleOffset()) / sampleRate; }

    void startWhenWanted() {
        if (playing && on && !paused && !queued.empty() && state() != AL_PLAYING) alSourcePlay(source);
    }

    // Queues the samples of the frame at `at` seconds.
    void queue(const std::vector<std::int16_t>& samples, double at) {
        takeBack();
        if (queued.empty()) {
            // Nothing waits to be heard: the track goes on from this frame's
            // time, whatever lay between (a gap, samples left out).
            based = true;
            base = at - double(playedSamples) / sampleRate;
        }
        ALuint buffer = 0;
        if (!freeBuffers.empty()) {
            buffer = freeBuffers.back();
            freeBuffers.pop_back();
        } else {
            alGetError();
            alGenBuffers(1, &buffer);
            if (alGetError() != AL_NO_ERROR) return;
        }
        std::int64_t count = std::int64_t(samples.size()) / channels;
        // The track begins after the time it starts from (a codec's delay,
        // a writer's offset): silence until then, so that what is heard is
        // at its time from the first sample on.
        const double lead = at - dropBefore;
        std::vector<std::int16_t> led;
        if (playedSamples == 0 && queued.empty() && lead > 0 && lead < kLeadInSeconds) {
            led.assign(std::size_t(std::lround(lead * sampleRate)) * channels, 0);
            led.insert(led.end(), samples.begin(), samples.end());
            count = std::int64_t(led.size()) / channels;
            base = dropBefore;
        }
        const std::vector<std::int16_t>& data = led.empty() ? samples : led;
        alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, data.data(),
                     ALsizei(data.size() * sizeof(std::int16_t)), sampleRate);
        alSourceQueueBuffers(source, 1, &buffer);
        queued.push_back({buffer, count});
        queuedSamples += count;
        largestBytes = std::max(largestBytes, std::size_t(queuedSamples) * std::size_t(channels) * 2);
        startWhenWanted();
    }

    void dropAll() {
        alSourceStop(source);
        takeBack(true);
        alSourceRewind(source);
        playedSamples = 0;
        based = false;
    }

    // Whether `frame` holds every plane its layout and format call for,
    // each long enough for its samples.
    bool framePlanesWhole() const {
        const int channels = frame->ch_layout.nb_channels;
        const AVSampleFormat format = AVSampleFormat(frame->format);
        const bool planar = ffmpeg().av_sample_fmt_is_planar(format);
        const int planes = planar ? channels : 1;
        const std::int64_t bytes = std::int64_t(frame->nb_samples) * ffmpeg().av_get_bytes_per_sample(format) *
                                   (planar ? 1 : channels);
        if (!frame->extended_data || bytes <= 0 || frame->linesize[0] < bytes) return false;
        for (int plane = 0; plane < planes; ++plane)
            if (!frame->extended_data[plane]) return false;
        return true;
    }

    // Sets the resampler up for `frame` when it differs from the frames
    // before it; false (the frame is left out) when it cannot be converted.
    bool fitResampler() {
        const int channels = frame->ch_layout.nb_channels;
        if (frame->nb_samples <= 0 || frame->nb_samples > kMaxFrameSamples) return false;
        if (channels <= 0 || channels > kMaxSoundChannels || !ffmpeg().av_channel_layout_check(&frame->ch_layout))
            return false;
        if (frame->format < 0 || frame->format >= AV_SAMPLE_FMT_NB || !soundRateWithin(frame->sample_rate))
            return false;
        if (!framePlanesWhole()) return false;
        if (resampler && frame->format == inFormat && frame->sample_rate == inRate &&
            ffmpeg().av_channel_layout_compare(&frame->ch_layout, &inLayout) == 0)
            return true;
        ffmpeg().swr_free(&resampler);
        ffmpeg().av_channel_layout_uninit(&inLayout);
        inFormat = -1;
        inRate = 0;
        // Channels of no named order are taken in the usual order for their number.
        AVChannelLayout layout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) ffmpeg().av_channel_layout_default(&layout, channels);
        else if (ffmpeg().av_channel_layout_copy(&layout, &frame->ch_layout) < 0) return false;
        AVChannelLayout outLayout{};
        ffmpeg().av_channel_layout_default(&outLayout, this->channels);
        const bool ready = ffmpeg().swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, sampleRate, &layout,
                                                        AVSampleFormat(frame->format), frame->sample_rate, 0,
                                                        nullptr) >= 0 &&
                           ffmpeg().swr_init(resampler) >= 0;
        ffmpeg().av_channel_layout_uninit(&layout);
        if (!ready) {
            ffmpeg().swr_free(&resampler);
            return false;
        }
        if (ffmpeg().av_channel_layout_copy(&inLayout, &frame->ch_layout) < 0) {
            ffmpeg().swr_free(&resampler);
            return false;
        }
        inFormat = frame->format;
        inRate = frame->sample_rate;
        return true;
    }
};

std::unique_ptr<VideoSound> VideoSound::create(AVFormatContext* format, int track) {
    int found = -1, rank = 0, first = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        if (first < 0) first = int(i);
        if (rank++ == track) found = int(i);
    }
    if (found < 0) found = first;
    if (found < 0) return nullptr;
    const AVCodecParameters* parameters = format->streams[found]->codecpar;
    const AVCodec* decoder = ffmpeg().avcodec_find_decoder(parameters->codec_id);
    if (!decoder || !ensureVideoSoundContext()) return nullptr;

    auto impl = std::make_unique<Impl>();
    impl->stream = found;
    impl->timeBase = av_q2d(format->streams[found]->time_base);
    // The file's start, where the picture starts too.
    impl->dropBefore = format->start_time != AV_NOPTS_VALUE ? double(format->start_time) / AV_TIME_BASE : 0;
    impl->codec = ffmpeg().avcodec_alloc_context3(decoder);
    if (!impl->codec || ffmpeg().avcodec_parameters_to_context(impl->codec, parameters) < 0)
        return nullptr;
    // Frames carry their times in the stream's base: a rewound track's
    // first frame is placed, and decoders that trim by time find it.
    impl->codec->pkt_timebase = format->streams[found]->time_base;
    if (ffmpeg().avcodec_open2(impl->codec, decoder, nullptr) < 0)
        return nullptr;
    // What OpenAL plays: the track's own rate and mono or stereo; the
    // resampler is set up from the first frame decoded.
    impl->channels = impl->codec->ch_layout.nb_channels == 1 ? 1 : 2;
    impl->sampleRate = soundRateWithin(impl->codec->sample_rate) ? impl->codec->sample_rate : 44100;
    alGetError();
    alGenSources(1, &impl->source);
    if (alGetError() != AL_NO_ERROR) {
        impl->source = 0;
        return nullptr;
    }
    return std::unique_ptr<VideoSound>(new VideoSound(std::move(impl)));
}

VideoSound::VideoSound(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}
VideoSound::~VideoSound() = default;

int VideoSound::streamIndex() const { return mImpl->stream; }

void VideoSound::feed(const AVPacket* packet) {
    Impl& d = *mImpl;
    // After a seek the input is read again from a key frame: sound already
    // queued is not queued twice.
    if (packet->pts != AV_NOPTS_VALUE) {
        if (d.fedAny && packet->pts <= d.lastFedTimestamp) return;
        d.fedAny = true;
        d.lastFedTimestamp = packet->pts;
    }
    if (ffmpeg().avcodec_send_packet(d.codec, packet) < 0) return;
    while (ffmpeg().avcodec_receive_frame(d.codec, d.frame) == 0) {
        const double end = d.based ? d.base + double(d.playedSamples + d.queuedSamples) / d.sampleRate : 0;
        const double at = d.frame->best_effort_timestamp != AV_NOPTS_VALUE
                              ? double(d.frame->best_effort_timestamp) * d.timeBase
                              : end;
        if (!d.on || !d.fitResampler()) continue;
        if (at + double(d.frame->nb_samples) / d.frame->sample_rate <= d.dropBefore) continue;
        // Read for a picture far ahead of the sound heard: left out, so
        // that the queue stays bounded in time.
        if (d.ahead() > kMostAheadSeconds) continue;
        const int capacity = ffmpeg().swr_get_out_samples(d.resampler, d.frame->nb_samples);
        if (capacity <= 0 || capacity > kMaxFrameSamples) continue;
        std::vector<std::int16_t> samples(std::size_t(capacity) * d.channels);
        std::uint8_t* out = reinterpret_cast<std::uint8_t*>(samples.data());
        int converted = ffmpeg().swr_convert(d.resampler, &out, capacity,
                                    const_cast<const std::uint8_t**>(d.frame->extended_data), d.frame->nb_samples);
        if (converted <= 0) continue;
        samples.resize(std::size_t(converted) * d.channels);
        d.queue(samples, at);
    }
}

void VideoSound::service(bool playing) {
    Impl& d = *mImpl;
    d.playing = playing;
    d.takeBack();
    d.startWhenWanted();
}

void VideoSound::setPaused(bool paused) {
    Impl& d = *mImpl;
    d.paused = paused;
    if (paused) {
        d.playing = false;
        if (d.state() == AL_PLAYING) alSourcePause(d.source);
    } else {
        d.playing = true;
        d.takeBack();
        d.startWhenWanted();
    }
}

void VideoSound::setOn(bool on) {
    mImpl->on = on;
    if (!on) mImpl->dropAll();
}

void VideoSound::flushDecoder() { ffmpeg().avcodec_flush_buffers(mImpl->codec); }

void VideoSound::restart(double fromSeconds) {
    Impl& d = *mImpl;
    d.dropAll();
    d.dropBefore = fromSeconds;
    d.fedAny = false;
    ffmpeg().avcodec_flush_buffers(d.codec);
    if (d.resampler) ffmpeg().swr_init(d.resampler);
}

bool VideoSound::sounding() const { return mImpl->based && mImpl->state() == AL_PLAYING; }
double VideoSound::position() const { return mImpl->position(); }
double VideoSound::queuedAhead() const { return mImpl->ahead(); }
std::size_t VideoSound::largestQueuedBytes() const { return mImpl->largestBytes; }

}  // namespace qv::platform
