/*
 * Writes a video file through FFmpeg from a VideoSpec. The path's extension picks the container,
 * with AVI when FFmpeg does not know it. The code opens one video encoder and, with sound, one
 * mono audio encoder per track, then paints and encodes each kept frame in order. After each frame
 * every ToneWriter is fed samples up to that frame's end time, so video and sound packets
 * alternate as they are made. writePackets carries frames of both kinds to the file, and each
 * encoder is drained with a null frame before the trailer. Two-pass encoding runs a throwaway
 * first pass over the same painted frames and hands its statistics to the real encoder.
 */
#include "tools/MediaWriters/VideoWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::tools {

namespace {

// Any negative FFmpeg result becomes a runtime_error naming the step; zero and positive results
// pass.
void check(int result, const char* what) {
    if (result < 0) throw std::runtime_error(std::string("video writer: ") + what + " failed");
}

// A null frame drains the encoder. The receive loop ends on the first non-zero result, which
// covers both "needs more input" and "fully drained".
void writePackets(AVFormatContext* format, AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    check(avcodec_send_frame(codec, frame), "send frame");
    AVPacket* packet = av_packet_alloc();
    while (avcodec_receive_packet(codec, packet) == 0) {
        // The stream's time base can differ from the encoder's once the header is written, so each
        // packet is rescaled rather than assumed equal.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        check(av_interleaved_write_frame(format, packet), "write packet");
    }
    av_packet_free(&packet);
}

// Rounds to nearest after clamping, so -3.2 gives 0 and 254.6 gives 255.
std::uint8_t clampSample(double value) {
    return std::uint8_t(std::lround(std::min(255.0, std::max(0.0, value))));
}

// Motion JPEG stores full-range samples; painters work in studio range,
// which is what the decoder hands back.
void toFullRange(AVFrame* frame, int width, int height) {
    for (int row = 0; row < height; ++row) {
        std::uint8_t* y = frame->data[0] + row * frame->linesize[0];
        // Luma 16 to 235 is stretched over 0 to 255: 16 gives 0, 235 gives 255, and 126 gives
        // lround(128.08) = 128.
        for (int x = 0; x < width; ++x) y[x] = clampSample((y[x] - 16) * 255.0 / 219.0);
    }
    for (int plane = 1; plane <= 2; ++plane)
        for (int row = 0; row < (height + 1) / 2; ++row) {
            std::uint8_t* c = frame->data[plane] + row * frame->linesize[plane];
            // Chroma is scaled about 128: 16 gives lround(0.5) = 1, and 240 gives 255.5, clamped
            // to 255. Chroma rows and columns are halved and rounded up, so a width of 65 gives
            // 33.
            for (int x = 0; x < (width + 1) / 2; ++x) c[x] = clampSample((c[x] - 128) * 255.0 / 224.0 + 128);
        }
}

// The rate a sound encoder takes: the one asked for, or the first of the
// encoder's list when that does not hold it.
int soundRateFor(const AVCodec* codec, int wanted) {
    // With no rate list the wanted rate is used unchanged. With a list that lacks it, the list's
    // first entry is used.
    if (!codec->supported_samplerates) return wanted;
    for (const int* rate = codec->supported_samplerates; *rate; ++rate)
        if (*rate == wanted) return wanted;
    return codec->supported_samplerates[0];
}

// A mono track (the tone, or the spec's wave), encoded in the blocks its encoder takes (any size for those
// without a fixed one: then one block per video frame, as the frames go).
class ToneWriter {
public:
    // Keeps borrowed pointers only; the caller frees the codec context after finish().
    ToneWriter(AVFormatContext* format, AVCodecContext* codec, AVStream* stream,
               std::function<double(double)> wave)
        : format(format), codec(codec), stream(stream), wave(std::move(wave)) {}

    // The samples up to the time given in seconds.
    void addUntil(double seconds) {
        // Counts in samples since the start. At 22050 Hz, 0.04 s gives 882, and `made` carries
        // over between calls so each call appends only the new stretch.
        const std::int64_t until = std::llround(seconds * codec->sample_rate);
        for (; made < until; ++made) {
            const double time = double(made) / codec->sample_rate;
            // With no wave the sample is a 0.25-amplitude 440 Hz sine.
            pending.push_back(wave ? wave(time) : 0.25 * std::sin(2 * M_PI * 440 * time));
        }
        // When the encoder takes any size (frame_size 0), everything pending goes as one block.
        // Otherwise only whole blocks go: with a frame_size of 1152 and 882 pending, nothing is
        // sent yet. The block > 0 test stops an endless loop when pending is empty and the block
        // size is 0.
        const std::size_t block = codec->frame_size > 0 ? std::size_t(codec->frame_size) : pending.size();
        while (block > 0 && pending.size() >= block) send(block);
    }

    // The last samples, filled up with silence to a whole block.
    void finish() {
        // A remainder of 300 with a frame_size of 1152 gets 852 zeros. With frame_size 0 the block
        // is the remainder itself, so nothing is added. The null frame that follows drains the
        // encoder.
        if (!pending.empty()) {
            const std::size_t block = codec->frame_size > 0 ? std::size_t(codec->frame_size) : pending.size();
            pending.resize(block, 0.0);
            send(block);
        }
        writePackets(format, codec, stream, nullptr);
    }

private:
    // Moves the first `count` pending samples into a new frame in the encoder's sample format and
    // channel layout.
    void send(std::size_t count) {
        AVFrame* samples = av_frame_alloc();
        samples->format = codec->sample_fmt;
        samples->nb_samples = int(count);
        samples->sample_rate = codec->sample_rate;
        av_channel_layout_copy(&samples->ch_layout, &codec->ch_layout);
        check(av_frame_get_buffer(samples, 0), "sample buffer");
        // One channel: planar and packed forms lie alike.
        for (std::size_t s = 0; s < count; ++s) {
            const double value = pending[s];
            // The planar formats map to their packed forms, so S16P shares the S16 case. With one
            // channel, plane 0 holds every sample either way.
            switch (av_get_packed_sample_fmt(codec->sample_fmt)) {
                case AV_SAMPLE_FMT_S16:
                    // Full scale gives ±32767.
                    reinterpret_cast<std::int16_t*>(samples->data[0])[s] = std::int16_t(std::lround(value * 32767));
                    break;
                case AV_SAMPLE_FMT_S32:
                    reinterpret_cast<std::int32_t*>(samples->data[0])[s] = std::int32_t(std::lround(value * 2147483647.0));
                    break;
                case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(samples->data[0])[s] = float(value); break;
                case AV_SAMPLE_FMT_DBL: reinterpret_cast<double*>(samples->data[0])[s] = value; break;
                default: throw std::runtime_error("video writer: the sound encoder's sample format is not written");
            }
        }
        // Timestamps count samples, matching the 1/sample_rate time base: 0, then 1152, then 2304
        // for blocks of 1152.
        samples->pts = sent;
        sent += std::int64_t(count);
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(count));
        writePackets(format, codec, stream, samples);
        av_frame_free(&samples);
    }

    AVFormatContext* format;
    AVCodecContext* codec;
    AVStream* stream;
    std::function<double(double)> wave;
    std::vector<double> pending;
    std::int64_t made = 0, sent = 0;
};

// A file the container carries along, as Matroska carries a subtitle
// track's fonts: a stream of no packets whose contents are its extradata.
void addAttachedFont(AVFormatContext* format, int index) {
    // Attachments carry no packets. The "font N" text lives in extradata, and the filename and
    // mimetype metadata describe it.
    AVStream* stream = avformat_new_stream(format, nullptr);
    if (!stream) throw std::runtime_error("video writer: attachment failed");
    const std::string contents = "font " + std::to_string(index);
    AVCodecParameters* parameters = stream->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    parameters->codec_id = AV_CODEC_ID_TTF;
    // FFmpeg requires zeroed padding after extradata. extradata_size leaves the padding out.
    parameters->extradata = static_cast<std::uint8_t*>(av_mallocz(contents.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!parameters->extradata) throw std::runtime_error("video writer: attachment failed");
    std::copy(contents.begin(), contents.end(), parameters->extradata);
    parameters->extradata_size = int(contents.size());
    av_dict_set(&stream->metadata, "filename", ("font" + std::to_string(index) + ".ttf").c_str(), 0);
    av_dict_set(&stream->metadata, "mimetype", "application/x-truetype-font", 0);
}

// A new dictionary on each call, because avcodec_open2 removes the entries it consumes. The first
// pass and the real encoder each need their own copy.
AVDictionary* encoderOptions(const VideoSpec& spec) {
    AVDictionary* options = nullptr;
    for (const auto& [name, value] : spec.encoderOptions) av_dict_set(&options, name.c_str(), value.c_str(), 0);
    return options;
}

// The caller owns the returned frame and frees it with av_frame_free.
AVFrame* pictureFrame(AVPixelFormat pixelFormat, const VideoSpec& spec) {
    AVFrame* frame = av_frame_alloc();
    frame->format = pixelFormat;
    frame->width = spec.width;
    frame->height = spec.height;
    check(av_frame_get_buffer(frame, 0), "frame buffer");
    return frame;
}

void paintFrame(AVFrame* frame, const VideoSpec& spec, int index) {
    // The encoder may still hold references to the last frame's buffers. Making the frame writable
    // gives painting its own buffers, so earlier frames are not overwritten.
    check(av_frame_make_writable(frame), "writable frame");
    VideoPicture picture;
    picture.width = spec.width;
    picture.height = spec.height;
    picture.y = frame->data[0];
    picture.yStride = frame->linesize[0];
    picture.cb = frame->data[1];
    picture.cr = frame->data[2];
    picture.chromaStride = frame->linesize[1];
    if (spec.paint) spec.paint(index, picture);
    if (frame->format == AV_PIX_FMT_YUVJ420P) toFullRange(frame, spec.width, spec.height);
    // The timestamp is the frame's index in the spec, not its position among kept frames. Frames
    // left out therefore leave gaps of 1/fps each.
    frame->pts = std::int64_t(index);
}

// Kept indices in ascending order. A frameCount of 5 with a keepFrame that keeps odd frames gives
// {1, 3}.
std::vector<int> framesWritten(const VideoSpec& spec) {
    std::vector<int> kept;
    for (int i = 0; i < spec.frameCount; ++i)
        if (!spec.keepFrame || spec.keepFrame(i)) kept.push_back(i);
    return kept;
}

// The statistics of a first pass over the frames, encoded as configured
// (its packets are dropped).
std::string firstPass(const AVCodec* codec, const AVCodecContext* configured, const VideoSpec& spec) {
    // Copies the settings that matter from the configured context, adds PASS1, and opens with the
    // same spec options so that both passes agree.
    AVCodecContext* pass = avcodec_alloc_context3(codec);
    pass->width = configured->width;
    pass->height = configured->height;
    pass->time_base = configured->time_base;
    pass->framerate = configured->framerate;
    pass->pix_fmt = configured->pix_fmt;
    pass->gop_size = configured->gop_size;
    pass->max_b_frames = configured->max_b_frames;
    pass->bit_rate = configured->bit_rate;
    pass->flags = configured->flags | AV_CODEC_FLAG_PASS1;
    AVDictionary* options = encoderOptions(spec);
    const int opened = avcodec_open2(pass, codec, &options);
    av_dict_free(&options);
    check(opened, "open first pass");
    std::string statistics;
    AVFrame* frame = pictureFrame(pass->pix_fmt, spec);
    AVPacket* packet = av_packet_alloc();
    const std::vector<int> frames = framesWritten(spec);
    // Runs frames.size() + 1 times; the last round sends a null frame to drain the encoder.
    for (std::size_t i = 0; i <= frames.size(); ++i) {
        if (i < frames.size()) paintFrame(frame, spec, frames[i]);
        check(avcodec_send_frame(pass, i < frames.size() ? frame : nullptr), "send frame");
        while (avcodec_receive_packet(pass, packet) == 0) {
            av_packet_unref(packet);
            // Statistics are collected after each packet as the encoder produces them.
            if (pass->stats_out) statistics += pass->stats_out;
        }
    }
    // Some encoders (libvpx) give them whole once drained, with no packet.
    if (statistics.empty() && pass->stats_out) statistics = pass->stats_out;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&pass);
    return statistics;
}

}  // namespace

void VideoPicture::fill(std::uint8_t luma, std::uint8_t blue, std::uint8_t red) {
    for (int row = 0; row < height; ++row) std::fill_n(y + row * yStride, width, luma);
    // Chroma covers half the rows and columns, rounded up, and Cb and Cr share one stride.
    for (int row = 0; row < (height + 1) / 2; ++row) {
        std::fill_n(cb + row * chromaStride, (width + 1) / 2, blue);
        std::fill_n(cr + row * chromaStride, (width + 1) / 2, red);
    }
}

void writeVideo(const std::string& path, const VideoSpec& spec) {
    AVFormatContext* format = nullptr;
    // The game's names (".bik") mean nothing to FFmpeg: those go in AVI.
    // Guessed first without asking for a context, which would log a
    // worrying line for every such name.
    const char* container = av_guess_format(nullptr, path.c_str(), nullptr) ? nullptr : "avi";
    check(avformat_alloc_output_context2(&format, nullptr, container, path.c_str()), "container");
    // The same spec writes the same bytes: no random identifiers, no writer's version.
    format->flags |= AVFMT_FLAG_BITEXACT;

    const AVCodec* videoCodec = avcodec_find_encoder_by_name(spec.codec.c_str());
    if (!videoCodec) throw std::runtime_error("video writer: no encoder " + spec.codec);
    AVStream* videoStream = avformat_new_stream(format, nullptr);
    AVCodecContext* video = avcodec_alloc_context3(videoCodec);
    video->width = spec.width;
    video->height = spec.height;
    video->time_base = AVRational{1, spec.framesPerSecond};
    video->framerate = AVRational{spec.framesPerSecond, 1};
    // MJPEG gets the full-range YUVJ420P format, and paintFrame converts the studio-range painting
    // to it.
    video->pix_fmt = spec.codec == "mjpeg" ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    // A keyFrameInterval of 0 or less becomes 1, which makes every frame a key frame.
    video->gop_size = std::max(1, spec.keyFrameInterval);
    video->max_b_frames = spec.maxBFrames;
    // Must be set before the encoder opens, so the encoder emits its headers as extradata.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    std::string firstPassStatistics;
    if (spec.twoPassBitRate > 0) {
        video->bit_rate = spec.twoPassBitRate;
        // Runs before this context is opened, using the settings set so far plus the bit rate.
        firstPassStatistics = firstPass(videoCodec, video, spec);
        video->flags |= AV_CODEC_FLAG_PASS2;
        video->stats_in = av_strdup(firstPassStatistics.c_str());
    } else {
        video->flags |= AV_CODEC_FLAG_QSCALE;
        // Fixed quality: global_quality is quantiser 2 in lambda units.
        video->global_quality = FF_QP2LAMBDA * 2;
    }
    AVDictionary* options = encoderOptions(spec);
    const int opened = avcodec_open2(video, videoCodec, &options);
    av_dict_free(&options);
    check(opened, "open video encoder");
    // Copied after opening, so the parameters include any extradata the encoder made.
    avcodec_parameters_from_context(videoStream->codecpar, video);
    videoStream->time_base = video->time_base;

    // One encoder and stream a sound track.
    std::vector<AVCodecContext*> audio;
    std::vector<AVStream*> audioStreams;
    std::vector<std::function<double(double)>> waves;
    // Without withSound, moreSoundTracks are ignored. With it, track 0 is soundWave followed by
    // the extra waves in order.
    if (spec.withSound) {
        waves.push_back(spec.soundWave);
        waves.insert(waves.end(), spec.moreSoundTracks.begin(), spec.moreSoundTracks.end());
    }
    for (std::size_t track = 0; track < waves.size(); ++track) {
        const AVCodec* audioCodec = avcodec_find_encoder_by_name(spec.soundCodec.c_str());
        if (!audioCodec) throw std::runtime_error("video writer: no encoder " + spec.soundCodec);
        AVStream* audioStream = avformat_new_stream(format, nullptr);
        AVCodecContext* codec = avcodec_alloc_context3(audioCodec);
        // The encoder's first listed sample format, or S16 when it lists none.
        codec->sample_fmt = audioCodec->sample_fmts ? audioCodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        codec->sample_rate = soundRateFor(audioCodec, spec.soundRate);
        av_channel_layout_default(&codec->ch_layout, 1);
        if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        codec->time_base = AVRational{1, codec->sample_rate};
        check(avcodec_open2(codec, audioCodec, nullptr), "open audio encoder");
        avcodec_parameters_from_context(audioStream->codecpar, codec);
        audioStream->time_base = codec->time_base;
        audio.push_back(codec);
        audioStreams.push_back(audioStream);
    }

    // Added after the sound, so streams go video first, then sound tracks, then attachments.
    for (int i = 0; i < spec.attachedFonts; ++i) addAttachedFont(format, i);

    // The file opens only after every stream exists, since the header describes them all.
    check(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), "open file");
    check(avformat_write_header(format, nullptr), "header");

    AVFrame* frame = pictureFrame(video->pix_fmt, spec);
    std::vector<std::unique_ptr<ToneWriter>> tones;
    for (std::size_t track = 0; track < audio.size(); ++track)
        tones.push_back(std::make_unique<ToneWriter>(format, audio[track], audioStreams[track], waves[track]));
    for (const int shown : framesWritten(spec)) {
        paintFrame(frame, spec, shown);
        writePackets(format, video, videoStream, frame);
        // Sound reaches the end of the frame just shown: frame 0 at 25 fps gives 0.04 s.
        for (auto& tone : tones) tone->addUntil(double(shown + 1) / spec.framesPerSecond);
    }
    // The sound goes on to the end of the frames left out last.
    for (auto& tone : tones) tone->addUntil(double(spec.frameCount) / spec.framesPerSecond);
    writePackets(format, video, videoStream, nullptr);
    for (auto& tone : tones) tone->finish();
    // Both the video and every sound track are drained before the trailer is written.
    check(av_write_trailer(format), "trailer");

    av_frame_free(&frame);
    avcodec_free_context(&video);
    for (AVCodecContext*& codec : audio) avcodec_free_context(&codec);
    // The file is closed after the trailer and freed with the context.
    avio_closep(&format->pb);
    avformat_free_context(format);
}

}  // namespace qv::tools
