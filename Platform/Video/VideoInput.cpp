#include "Platform/Video/VideoInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Platform/Video/FFmpegLibraries.h"
#include "Platform/Video/VideoBounds.h"

namespace qv::platform {

namespace {

// FFmpeg's reads come in blocks of this size.
constexpr int kInputBlock = 32 * 1024;

std::string ffmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg().av_strerror(code, text, sizeof text);
    return text;
}

std::string joinedNames(const std::vector<std::string>& names, const char* separator) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : separator) + name;
    return joined;
}

// Why the streams the container's headers give are past the bounds of a
// game's video (VideoBounds.h); "" when within.
std::string headerProblem(const AVFormatContext* context) {
    unsigned attached = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_ATTACHMENT) ++attached;
    std::string problem = streamCountProblem(context->nb_streams - attached);
    if (problem.empty()) problem = attachedFilesProblem(attached);
    for (unsigned i = 0; problem.empty() && i < context->nb_streams; ++i) {
        const AVCodecParameters* parameters = context->streams[i]->codecpar;
        // A size the headers do not give yet is found by the probing,
        // itself held to the bound.
        if (parameters->codec_type != AVMEDIA_TYPE_VIDEO || parameters->width <= 0 || parameters->height <= 0)
            continue;
        problem = pictureSizeProblem(parameters->width, parameters->height);
    }
    return problem;
}

// The streams' parameters, probed by decoders that refuse a frame larger
// than the bound, whatever size the frame's own header gives.
int findStreamInfo(AVFormatContext* context) {
    const FFmpegLibraries& av = ffmpeg();
    std::vector<AVDictionary*> options(context->nb_streams, nullptr);
    const std::string maxPixels = std::to_string(VideoBounds::kMaxFramePixels);
    for (AVDictionary*& streamOptions : options) av.av_dict_set(&streamOptions, "max_pixels", maxPixels.c_str(), 0);
    const int result = av.avformat_find_stream_info(context, options.empty() ? nullptr : options.data());
    for (AVDictionary*& streamOptions : options) av.av_dict_free(&streamOptions);
    return result;
}

}  // namespace

const std::vector<std::string>& playableContainers() {
    static const std::vector<std::string> containers = {"avi", "matroska,webm", "mpeg", "bink"};
    return containers;
}

// The file as FFmpeg reads it: the descriptor read at a position of its own
// (pread), and what FFmpeg asked to open besides.
struct VideoInput::Source {
    OwnedDescriptor file;
    std::int64_t position = 0;
    AVIOContext* io = nullptr;
    std::vector<std::string> refused;

    ~Source() {
        if (!io) return;
        ffmpeg().av_free(io->buffer);
        ffmpeg().avio_context_free(&io);
    }

    static int read(void* opaque, std::uint8_t* into, int size) {
        Source& source = *static_cast<Source*>(opaque);
        for (;;) {
            const ssize_t got = ::pread(source.file.get(), into, std::size_t(size), off_t(source.position));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return AVERROR(errno);
            if (got == 0) return AVERROR_EOF;
            source.position += got;
            return int(got);
        }
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        Source& source = *static_cast<Source*>(opaque);
        whence &= ~AVSEEK_FORCE;
        struct stat info;
        if ((whence == AVSEEK_SIZE || whence == SEEK_END) && ::fstat(source.file.get(), &info) != 0)
            return AVERROR(errno);
        std::int64_t to;
        switch (whence) {
            case AVSEEK_SIZE: return info.st_size;
            case SEEK_SET: to = offset; break;
            case SEEK_CUR: to = source.position + offset; break;
            case SEEK_END: to = std::int64_t(info.st_size) + offset; break;
            default: return AVERROR(EINVAL);
        }
        if (to < 0) return AVERROR(EINVAL);
        return source.position = to;
    }

    // The format context's io_open, also that of the demuxers it nests
    // (they share its opaque): every file a container names is refused.
    static int refuseOpen(AVFormatContext* context, AVIOContext** opened, const char* url, int, AVDictionary**) {
        *opened = nullptr;
        if (context->opaque) static_cast<Source*>(context->opaque)->refused.emplace_back(url ? url : "");
        return AVERROR(EPERM);
    }

    // Nothing io_open gave out to close.
    static int closeNothing(AVFormatContext*, AVIOContext*) { return 0; }
};

VideoInput::VideoInput() : source(std::make_unique<Source>()) {}

VideoInput::~VideoInput() {
    // The demuxer first: it reads through the source's context until it goes.
    if (context) ffmpeg().avformat_close_input(&context);
}

AVFormatContext* VideoInput::format() const { return context; }

const std::vector<std::string>& VideoInput::refusedOpens() const { return source->refused; }

std::unique_ptr<VideoInput> VideoInput::open(OwnedDescriptor file, const std::string& name, std::string& error,
                                             const std::vector<std::string>& containers) {
    const FFmpegLibraries& av = ffmpeg();
    std::unique_ptr<VideoInput> input(new VideoInput());
    Source& source = *input->source;
    source.file = std::move(file);
    struct stat info;
    if (!source.file || ::fstat(source.file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "it is not a file";
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(av.av_malloc(kInputBlock));
    if (block) source.io = av.avio_alloc_context(block, kInputBlock, 0, &source, &Source::read, nullptr, &Source::seek);
    if (!source.io) {
        av.av_free(block);
        error = "out of memory";
        return nullptr;
    }

    // The container, by content (the name only hints): a demuxer reads the
    // file only once it is known to be one of the list.
    const AVInputFormat* container = nullptr;
    int result = av.av_probe_input_buffer2(source.io, &container, name.c_str(), nullptr, 0, 0);
    if (result < 0 || !container) {
        error = "it is no video the game plays (" + (result < 0 ? ffmpegErrorText(result) : "no container found") +
                ")";
        return nullptr;
    }
    if (std::find(containers.begin(), containers.end(), container->name) == containers.end()) {
        error = "it is in the container \"" + std::string(container->name) +
                "\", which the game does not play: videos are in " + joinedNames(containers, ", ");
        return nullptr;
    }

    AVFormatContext* context = av.avformat_alloc_context();
    if (!context) {
        error = "out of memory";
        return nullptr;
    }
    context->pb = source.io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->opaque = &source;
    context->io_open = &Source::refuseOpen;
    context->io_close = nullptr;
    context->io_close2 = &Source::closeNothing;
    // A nested demuxer that opens its files itself, without io_open, meets
    // a protocol list that names none; and the demuxer is the one probed.
    AVDictionary* options = nullptr;
    av.av_dict_set(&options, "protocol_whitelist", "", 0);
    av.av_dict_set(&options, "format_whitelist", joinedNames(containers, ",").c_str(), 0);
    // The name describes the input: the custom context is what is read.
    result = av.avformat_open_input(&context, name.c_str(), container, &options);
    av.av_dict_free(&options);
    // On failure FFmpeg freed the context, not the source's I/O context.
    input->context = context;
    // The bounds are checked on the headers before any frame is decoded,
    // the probing of the streams' parameters included, and again on what
    // that probing found.
    if (result >= 0) {
        error = headerProblem(context);
        if (!error.empty()) return nullptr;
        result = findStreamInfo(context);
    }
    if (!source.refused.empty()) {
        error = "it names another file (" + source.refused.front() + "), which is not opened: a video is read from its own file alone";
        return nullptr;
    }
    if (result < 0) {
        error = ffmpegErrorText(result);
        return nullptr;
    }
    error = headerProblem(context);
    if (!error.empty()) return nullptr;
    return input;
}

}  // namespace qv::platform
