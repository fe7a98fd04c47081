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

struct VideoSound::Impl {
    int stream = -1;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVFrame* frame = ffmpeg().av_frame_alloc();
    ALuint source = 0;
    std::vector<ALuint> freeBuffers;
    int channels = 2;
    int sampleRate = 44100;
    bool paused = false;
    bool on = true;

    ~Impl() {
        if (source) {
            alSourceStop(source);
            ALint queued = 0;
            alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
            std::vector<ALuint> used(queued);
            if (queued) alSourceUnqueueBuffers(source, queued, used.data());
            alDeleteSources(1, &source);
            if (!used.empty()) alDeleteBuffers(ALsizei(used.size()), used.data());
        }
        if (!freeBuffers.empty()) alDeleteBuffers(ALsizei(freeBuffers.size()), freeBuffers.data());
        ffmpeg().swr_free(&resampler);
        ffmpeg().avcodec_free_context(&codec);
        ffmpeg().av_frame_free(&frame);
    }

    void recycle() {
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(source, 1, &buffer);
            freeBuffers.push_back(buffer);
        }
    }

    void queue(const std::vector<std::int16_t>& samples) {
        recycle();
        ALuint buffer = 0;
        if (!freeBuffers.empty()) {
            buffer = freeBuffers.back();
            freeBuffers.pop_back();
        } else {
            alGenBuffers(1, &buffer);
            if (alGetError() != AL_NO_ERROR) return;
        }
        alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples.data(),
                     ALsizei(samples.size() * sizeof(std::int16_t)), sampleRate);
        alSourceQueueBuffers(source, 1, &buffer);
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
    impl->codec = ffmpeg().avcodec_alloc_context3(decoder);
    if (!impl->codec || ffmpeg().avcodec_parameters_to_context(impl->codec, parameters) < 0 ||
        ffmpeg().avcodec_open2(impl->codec, decoder, nullptr) < 0)
        return nullptr;
    impl->channels = impl->codec->ch_layout.nb_channels == 1 ? 1 : 2;
    impl->sampleRate = impl->codec->sample_rate > 0 ? impl->codec->sample_rate : 44100;
    AVChannelLayout outLayout;
    ffmpeg().av_channel_layout_default(&outLayout, impl->channels);
    if (ffmpeg().swr_alloc_set_opts2(&impl->resampler, &outLayout, AV_SAMPLE_FMT_S16, impl->sampleRate,
                            &impl->codec->ch_layout, impl->codec->sample_fmt, impl->sampleRate, 0, nullptr) < 0 ||
        ffmpeg().swr_init(impl->resampler) < 0)
        return nullptr;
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
    if (ffmpeg().avcodec_send_packet(d.codec, packet) < 0) return;
    while (ffmpeg().avcodec_receive_frame(d.codec, d.frame) == 0) {
        if (!d.on) continue;
        int capacity = ffmpeg().swr_get_out_samples(d.resampler, d.frame->nb_samples);
        if (capacity <= 0) continue;
        std::vector<std::int16_t> samples(std::size_t(capacity) * d.channels);
        std::uint8_t* out = reinterpret_cast<std::uint8_t*>(samples.data());
        int converted = ffmpeg().swr_convert(d.resampler, &out, capacity,
                                    const_cast<const std::uint8_t**>(d.frame->extended_data), d.frame->nb_samples);
        if (converted <= 0) continue;
        samples.resize(std::size_t(converted) * d.channels);
        d.queue(samples);
    }
}

void VideoSound::service(bool playing) {
    Impl& d = *mImpl;
    d.recycle();
    ALint state = 0;
    alGetSourcei(d.source, AL_SOURCE_STATE, &state);
    if (playing && d.on && !d.paused && state != AL_PLAYING) alSourcePlay(d.source);
}

void VideoSound::setPaused(bool paused) {
    mImpl->paused = paused;
    if (paused) alSourcePause(mImpl->source);
    else if (mImpl->on) alSourcePlay(mImpl->source);
}

void VideoSound::setOn(bool on) {
    mImpl->on = on;
    if (!on) alSourceStop(mImpl->source);
}

void VideoSound::flushDecoder() { ffmpeg().avcodec_flush_buffers(mImpl->codec); }

void VideoSound::restart() {
    alSourceStop(mImpl->source);
    mImpl->recycle();
}

}  // namespace qv::platform
