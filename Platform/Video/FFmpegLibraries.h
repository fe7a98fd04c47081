#pragma once
// FFmpeg's libraries, loaded when the first video is opened instead of at
// start-up: linked directly they bring over a hundred shared objects whose
// loading and relocation would be a large part of the launcher's start-up.
// Calls go through this table; the types come from FFmpeg's own headers.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace qv::platform {

#define QV_FFMPEG_FUNCTIONS(X)                                                                                   \
    X(avutil, av_channel_layout_default) X(avformat, av_find_best_stream) X(avutil, av_frame_alloc)              \
    X(avutil, av_frame_free) X(avformat, av_guess_frame_rate) X(avutil, av_log_set_level)                        \
    X(avcodec, av_packet_alloc) X(avcodec, av_packet_free) X(avcodec, av_packet_unref)                           \
    X(avformat, av_read_frame) X(avformat, av_seek_frame) X(avutil, av_strerror)                                 \
    X(avcodec, avcodec_alloc_context3) X(avcodec, avcodec_find_decoder) X(avcodec, avcodec_flush_buffers)        \
    X(avcodec, avcodec_free_context) X(avcodec, avcodec_open2) X(avcodec, avcodec_parameters_to_context)         \
    X(avcodec, avcodec_receive_frame) X(avcodec, avcodec_send_packet) X(avformat, avformat_close_input)          \
    X(avformat, avformat_find_stream_info) X(avformat, avformat_open_input) X(swresample, swr_alloc_set_opts2)   \
    X(swresample, swr_convert) X(swresample, swr_free) X(swresample, swr_get_out_samples)                        \
    X(swresample, swr_init) X(swscale, sws_freeContext) X(swscale, sws_getCachedContext) X(swscale, sws_scale)   \
    X(avformat, avformat_alloc_context) X(avformat, avio_alloc_context) X(avformat, avio_context_free)            \
    X(avformat, av_probe_input_buffer2) X(avutil, av_malloc) X(avutil, av_free) X(avutil, av_dict_set)           \
    X(avutil, av_dict_free) X(avutil, av_frame_unref) X(avutil, av_frame_move_ref)                              \
    X(avutil, av_channel_layout_check) X(avutil, av_channel_layout_compare) X(avutil, av_channel_layout_copy)    \
    X(avutil, av_channel_layout_uninit) X(avutil, av_sample_fmt_is_planar) X(avutil, av_get_bytes_per_sample)      \
    X(avcodec, av_packet_move_ref)

struct FFmpegLibraries {
#define QV_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    QV_FFMPEG_FUNCTIONS(QV_FFMPEG_POINTER)
#undef QV_FFMPEG_POINTER

    // The table, the libraries loaded on the first call (from any thread);
    // null when a library or a function is missing, with the reason in
    // `error` (the same answer every time).
    static const FFmpegLibraries* load(std::string* error = nullptr);
};

// The loaded table, for code that runs only once a video was opened.
const FFmpegLibraries& ffmpeg();

}  // namespace qv::platform
