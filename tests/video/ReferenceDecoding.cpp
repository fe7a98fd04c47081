/*
 * Decodes a media file with libavformat and libavcodec into a ReferenceDecoding, then answers
 * which reference picture is due at a time or looks most like a shown one. decodeReference needs a
 * video stream; an audio stream is optional. It reads packets in file order, drains the matching
 * codec after each packet, and flushes both codecs once input ends. PictureTaker turns each video
 * frame into packed RGB24 and appends its time and thumbnail. SoundTaker resamples each audio
 * frame to mono float at the caller's rate and appends it to the same result. Pictures are
 * stable-sorted by time only after all are taken, which dueAt relies on.
 */
#include "video/ReferenceDecoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace qv::test {

// Each pixel falls into a cell by integer scaling, then every cell's channel sums are divided by
// its pixel count. The output is always R, G, B whatever the input order.
Thumbnail thumbnailOf(const std::uint8_t* pixels, int pitch, int bytesPerPixel, bool bgr, int x, int y, int width,
                      int height) {
    Thumbnail cells(std::size_t(kThumbWidth) * kThumbHeight * 3, 0.0f);
    std::vector<int> counts(std::size_t(kThumbWidth) * kThumbHeight, 0);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* line = pixels + std::ptrdiff_t(y + row) * pitch;
        // For example, height 48 puts rows 0 to 3 in cell row 0 and row 47 in 47 * 12 / 48 = 11.
        // Columns map the same way: at width 64, column 63 lands in 63 * 16 / 64 = 15.
        const int cellRow = row * kThumbHeight / height;
        for (int column = 0; column < width; ++column) {
            const std::uint8_t* pixel = line + std::ptrdiff_t(x + column) * bytesPerPixel;
            const std::size_t cell = std::size_t(cellRow) * kThumbWidth + std::size_t(column * kThumbWidth / width);
            // With bgr, byte 2 holds red, so the red sum reads index 2 instead of 0.
            cells[cell * 3 + 0] += pixel[bgr ? 2 : 0];
            cells[cell * 3 + 1] += pixel[1];
            cells[cell * 3 + 2] += pixel[bgr ? 0 : 2];
            ++counts[cell];
        }
    }
    for (std::size_t cell = 0; cell < counts.size(); ++cell)
        for (int channel = 0; channel < 3; ++channel) cells[cell * 3 + channel] /= float(std::max(1, counts[cell]));
    return cells;
}

double thumbnailDistance(const Thumbnail& a, const Thumbnail& b) {
    // Mismatched or empty thumbnails get 255, the largest mean difference possible, so they never
    // look close.
    if (a.size() != b.size() || a.empty()) return 255.0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::fabs(double(a[i]) - double(b[i]));
    return sum / double(a.size());
}

std::size_t ReferenceDecoding::dueAt(double time) const {
    std::size_t due = 0;
    // The scan stops at the first picture later than time plus a 1e-6 tolerance, so the pictures
    // must be sorted by time. For times 0, 0.04 and 0.08, time 0.05 gives 1. A time before the
    // first picture, or an empty list, gives 0.
    for (std::size_t i = 0; i < pictures.size() && pictures[i].time <= time + 1e-6; ++i) due = i;
    return due;
}

// Linear scan; the strict comparison keeps the earliest index on ties. With no pictures the result
// is 0 and the distance is 1e9.
std::size_t ReferenceDecoding::closest(const Thumbnail& shown, double* distance) const {
    std::size_t best = 0;
    double bestDistance = 1e9;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const double d = thumbnailDistance(shown, pictures[i].thumbnail);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    if (distance) *distance = bestDistance;
    return best;
}

namespace {

// Deleters for unique_ptr. Each passes the address of its parameter because these FFmpeg free
// functions take a pointer to the pointer.
struct FormatCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecCloser {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// The context is held by unique_ptr before anything can throw, so a failed open frees it.
std::unique_ptr<AVCodecContext, CodecCloser> openCodec(const AVStream* stream) {
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) throw std::runtime_error("reference decoding: no decoder");
    std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(decoder));
    if (avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0)
        throw std::runtime_error("reference decoding: the decoder does not open");
    return codec;
}

// Keeps one scaler and one RGB buffer across all frames it takes. sws_getCachedContext reuses the
// scaler while frame size and format stay the same.
class PictureTaker {
public:
    PictureTaker(const AVStream* stream, ReferenceDecoding& into) : stream(stream), into(into) {}
    ~PictureTaker() { sws_freeContext(scaler); }

    void take(const AVFrame* frame) {
        // Source and destination sizes match, so only the pixel format changes; SWS_POINT adds no
        // filtering.
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                      frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr,
                                      nullptr);
        if (!scaler) throw std::runtime_error("reference decoding: no conversion to RGB");
        // Rows are packed tightly, three bytes a pixel, with no padding.
        const int pitch = frame->width * 3;
        rgb.resize(std::size_t(pitch) * frame->height);
        std::uint8_t* planes[1] = {rgb.data()};
        const int pitches[1] = {pitch};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, pitches);
        std::int64_t stamp = frame->best_effort_timestamp;
        if (stamp == AV_NOPTS_VALUE) stamp = frame->pts;
        // Subtracting the stream's start makes picture times count from zero.
        const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        ReferencePicture picture;
        // A picture without a time (the last of an MPEG stream, flushed from
        // the codec) follows the one before it by a frame: its place counted
        // at the nominal rate would put it seconds early in a variable-rate file.
        const double afterPrevious = into.pictures.empty() ? 0 : into.pictures.back().time + into.frameDuration;
        // For example, time base 1/90000, start 3600 and stamp 7200 give (7200 - 3600) / 90000 =
        // 0.04 s.
        picture.time = stamp == AV_NOPTS_VALUE ? afterPrevious : double(stamp - start) * av_q2d(stream->time_base);
        picture.thumbnail = thumbnailOf(rgb.data(), pitch, 3, false, 0, 0, frame->width, frame->height);
        into.pictures.push_back(std::move(picture));
    }

private:
    const AVStream* stream;
    ReferenceDecoding& into;
    SwsContext* scaler = nullptr;
    std::vector<std::uint8_t> rgb;
};

// The resampler is built from the first frame's channel layout, sample format and rate, then
// reused for every later frame.
class SoundTaker {
public:
    SoundTaker(ReferenceDecoding& into) : into(into) {}
    ~SoundTaker() { swr_free(&resampler); }

    void take(const AVFrame* frame) {
        if (!resampler) {
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO, in{};
            // The frame's layout is copied so the options get their own copy; uninit below
            // releases what that copy allocated.
            av_channel_layout_copy(&in, &frame->ch_layout);
            const bool ready = swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, into.soundRate, &in,
                                                   AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) >= 0 &&
                               swr_init(resampler) >= 0;
            av_channel_layout_uninit(&in);
            if (!ready) throw std::runtime_error("reference decoding: no resampler");
        }
        convert(frame->extended_data, frame->nb_samples);
    }
    // Converting no input drains samples still held in the resampler. It must be called after the
    // last frame is taken.
    void finish() {
        if (resampler) convert(nullptr, 0);
    }

private:
    void convert(std::uint8_t* const* in, int count) {
        // The estimate plus a margin of 256 is appended first, then the vector shrinks to what
        // swr_convert wrote. A negative result appends nothing.
        const int room = swr_get_out_samples(resampler, count) + 256;
        const std::size_t start = into.sound.size();
        into.sound.resize(start + std::size_t(room));
        // Mono packed float has a single plane, written straight into the sound vector.
        auto* out = reinterpret_cast<std::uint8_t*>(into.sound.data() + start);
        const int got = swr_convert(resampler, &out, room, const_cast<const std::uint8_t**>(in), count);
        into.sound.resize(start + std::size_t(std::max(0, got)));
    }

    ReferenceDecoding& into;
    SwrContext* resampler = nullptr;
};

}  // namespace

ReferenceDecoding decodeReference(const std::string& path, int soundRate) {
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("reference decoding: " + path + " does not open");
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        throw std::runtime_error("reference decoding: no stream information");
    const int videoIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int soundIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (videoIndex < 0) throw std::runtime_error("reference decoding: no video stream");

    ReferenceDecoding result;
    result.soundRate = soundRate;
    const AVStream* videoStream = format->streams[videoIndex];
    // Falls back from r_frame_rate to avg_frame_rate, then to 25 frames a second (0.04 s).
    const AVRational rate = videoStream->r_frame_rate.num > 0 ? videoStream->r_frame_rate : videoStream->avg_frame_rate;
    result.frameDuration = rate.num > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / 25;
    auto video = openCodec(videoStream);
    std::unique_ptr<AVCodecContext, CodecCloser> sound;
    if (soundIndex >= 0) {
        const AVStream* soundStream = format->streams[soundIndex];
        sound = openCodec(soundStream);
        // The offset is sound start minus video start, in seconds. A sound start of 4410 at
        // 1/44100 against a video start of 0 gives 0.1 s. It stays 0 if either start is unknown.
        if (soundStream->start_time != AV_NOPTS_VALUE && videoStream->start_time != AV_NOPTS_VALUE)
            result.soundStart = double(soundStream->start_time) * av_q2d(soundStream->time_base) -
                                double(videoStream->start_time) * av_q2d(videoStream->time_base);
    }

    // Both takers hold references into result, which outlives them within this function.
    PictureTaker pictures(videoStream, result);
    SoundTaker samples(result);
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    // Receives until the codec returns anything but 0, reusing one frame object for every picture
    // and sound frame.
    auto drain = [&](AVCodecContext* codec, bool isVideo) {
        while (avcodec_receive_frame(codec, frame.get()) == 0) {
            if (isVideo) pictures.take(frame.get());
            else samples.take(frame.get());
        }
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        // Empty video packets are not sent, so the decoder is never handed a packet with no data
        // before the real end.
        if (packet->stream_index == videoIndex && packet->size > 0) {
            avcodec_send_packet(video.get(), packet.get());
            drain(video.get(), true);
        } else if (sound && packet->stream_index == soundIndex) {
            avcodec_send_packet(sound.get(), packet.get());
            drain(sound.get(), false);
        }
        // Releases the packet's data so av_read_frame can refill the same packet.
        av_packet_unref(packet.get());
    }
    // A null packet puts the codec into draining mode, so frames it held back come out in the
    // drain that follows.
    avcodec_send_packet(video.get(), nullptr);
    drain(video.get(), true);
    if (sound) {
        avcodec_send_packet(sound.get(), nullptr);
        drain(sound.get(), false);
        // Comes after the sound codec's drain, so the resampler is emptied only once every frame
        // has reached it.
        samples.finish();
    }
    // A stable sort keeps decode order among pictures with equal times.
    std::stable_sort(result.pictures.begin(), result.pictures.end(),
                     [](const ReferencePicture& a, const ReferencePicture& b) { return a.time < b.time; });
    return result;
}

}  // namespace qv::test
