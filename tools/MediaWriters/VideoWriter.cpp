#include "tools/MediaWriters/VideoWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qv::tools {

namespace {

void check(int result, const char* what) {
    if (result < 0) throw std::runtime_error(std::string("video writer: ") + what + " failed");
}

void writePackets(AVFormatContext* format, AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    check(avcodec_send_frame(codec, frame), "send frame");
    AVPacket* packet = av_packet_alloc();
    while (avcodec_receive_packet(codec, packet) == 0) {
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        check(av_interleaved_write_frame(format, packet), "write packet");
    }
    av_packet_free(&packet);
}

std::uint8_t clampSample(double value) {
    return std::uint8_t(std::lround(std::min(255.0, std::max(0.0, value))));
}

// Motion JPEG stores full-range samples; painters work in studio range,
// which is what the decoder hands back.
void toFullRange(AVFrame* frame, int width, int height) {
    for (int row = 0; row < height; ++row) {
        std::uint8_t* y = frame->data[0] + row * frame->linesize[0];
        for (int x = 0; x < width; ++x) y[x] = clampSample((y[x] - 16) * 255.0 / 219.0);
    }
    for (int plane = 1; plane <= 2; ++plane)
        for (int row = 0; row < (height + 1) / 2; ++row) {
            std::uint8_t* c = frame->data[plane] + row * frame->linesize[plane];
            for (int x = 0; x < (width + 1) / 2; ++x) c[x] = clampSample((c[x] - 128) * 255.0 / 224.0 + 128);
        }
}

}  // namespace

void VideoPicture::fill(std::uint8_t luma, std::uint8_t blue, std::uint8_t red) {
    for (int row = 0; row < height; ++row) std::fill_n(y + row * yStride, width, luma);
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

    const AVCodec* videoCodec = avcodec_find_encoder_by_name(spec.codec.c_str());
    if (!videoCodec) throw std::runtime_error("video writer: no encoder " + spec.codec);
    AVStream* videoStream = avformat_new_stream(format, nullptr);
    AVCodecContext* video = avcodec_alloc_context3(videoCodec);
    video->width = spec.width;
    video->height = spec.height;
    video->time_base = AVRational{1, spec.framesPerSecond};
    video->framerate = AVRational{spec.framesPerSecond, 1};
    video->pix_fmt = spec.codec == "mjpeg" ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    video->gop_size = 1;
    video->max_b_frames = 0;
    video->flags |= AV_CODEC_FLAG_QSCALE;
    video->global_quality = FF_QP2LAMBDA * 2;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(video, videoCodec, nullptr), "open video encoder");
    avcodec_parameters_from_context(videoStream->codecpar, video);
    videoStream->time_base = video->time_base;

    AVCodecContext* audio = nullptr;
    AVStream* audioStream = nullptr;
    if (spec.withSound) {
        const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        audioStream = avformat_new_stream(format, nullptr);
        audio = avcodec_alloc_context3(audioCodec);
        audio->sample_fmt = AV_SAMPLE_FMT_S16;
        audio->sample_rate = 22050;
        av_channel_layout_default(&audio->ch_layout, 1);
        audio->time_base = AVRational{1, audio->sample_rate};
        check(avcodec_open2(audio, audioCodec, nullptr), "open audio encoder");
        avcodec_parameters_from_context(audioStream->codecpar, audio);
        audioStream->time_base = audio->time_base;
    }

    check(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), "open file");
    check(avformat_write_header(format, nullptr), "header");

    AVFrame* frame = av_frame_alloc();
    frame->format = video->pix_fmt;
    frame->width = spec.width;
    frame->height = spec.height;
    check(av_frame_get_buffer(frame, 0), "frame buffer");
    const int samplesPerFrame = spec.withSound ? 22050 / spec.framesPerSecond : 0;
    for (int i = 0; i < spec.frameCount; ++i) {
        check(av_frame_make_writable(frame), "writable frame");
        VideoPicture picture;
        picture.width = spec.width;
        picture.height = spec.height;
        picture.y = frame->data[0];
        picture.yStride = frame->linesize[0];
        picture.cb = frame->data[1];
        picture.cr = frame->data[2];
        picture.chromaStride = frame->linesize[1];
        if (spec.paint) spec.paint(i, picture);
        if (video->pix_fmt == AV_PIX_FMT_YUVJ420P) toFullRange(frame, spec.width, spec.height);
        frame->pts = std::int64_t(i);
        writePackets(format, video, videoStream, frame);

        if (audio) {
            AVFrame* samples = av_frame_alloc();
            samples->format = AV_SAMPLE_FMT_S16;
            samples->nb_samples = samplesPerFrame;
            samples->sample_rate = audio->sample_rate;
            av_channel_layout_copy(&samples->ch_layout, &audio->ch_layout);
            check(av_frame_get_buffer(samples, 0), "sample buffer");
            auto* pcm = reinterpret_cast<std::int16_t*>(samples->data[0]);
            for (int s = 0; s < samplesPerFrame; ++s)
                pcm[s] = std::int16_t(8000 * std::sin(2 * M_PI * 440 * (i * samplesPerFrame + s) / 22050.0));
            samples->pts = std::int64_t(i) * samplesPerFrame;
            writePackets(format, audio, audioStream, samples);
            av_frame_free(&samples);
        }
    }
    writePackets(format, video, videoStream, nullptr);
    if (audio) writePackets(format, audio, audioStream, nullptr);
    check(av_write_trailer(format), "trailer");

    av_frame_free(&frame);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avio_closep(&format->pb);
    avformat_free_context(format);
}

}  // namespace qv::tools
