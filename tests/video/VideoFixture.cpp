/*
 * Builds the test videos and watches folders for the video tests. writeTestVideo and soundClip
 * fill the tools' writer spec, whose paint callback fills each frame with one flat (Y, Cb, Cr)
 * colour. openTestVideo opens the path read-only and hands the descriptor to VideoDecoder::open,
 * the way the game hands over its files. OpenedFilesWatch holds one inotify descriptor from
 * construction to destruction, and each opened() call drains it into a list of names that grows
 * for the life of the watch.
 */
#include "video/VideoFixture.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "tools/MediaWriters/VideoWriter.h"

namespace qv::test {

void writeTestVideo(const std::string& path, const VideoSpec& spec) {
    tools::VideoSpec video;
    video.codec = spec.codec;
    video.width = spec.width;
    video.height = spec.height;
    video.framesPerSecond = spec.framesPerSecond;
    video.frameCount = int(spec.frames.size());
    video.withSound = spec.withSound;
    video.attachedFonts = spec.attachedFonts;
    // The colours are copied by value into the lambda, so painting does not depend on spec
    // outliving this call.
    const std::vector<FlatColour> frames = spec.frames;
    video.paint = [frames](int frame, tools::VideoPicture& picture) {
        picture.fill(frames[std::size_t(frame)].y, frames[std::size_t(frame)].cb, frames[std::size_t(frame)].cr);
    };
    tools::writeVideo(path, video);
}

tools::VideoSpec soundClip(int framesPerSecond, int frameCount, std::function<double(double seconds)> wave) {
    tools::VideoSpec spec;
    spec.codec = "mjpeg";
    spec.width = 64;
    spec.height = 48;
    spec.framesPerSecond = framesPerSecond;
    spec.frameCount = frameCount;
    // The grey steps by 50 and repeats every four frames: frame 0 is 40, frame 1 is 90, frame 2 is
    // 140, frame 3 is 190, and frame 4 is 40 again. Cb and Cr at 128 carry no colour.
    spec.paint = [](int frame, tools::VideoPicture& picture) { picture.fill(std::uint8_t(40 + 50 * (frame % 4)), 128, 128); };
    spec.withSound = true;
    spec.soundRate = 48000;
    spec.soundWave = std::move(wave);
    return spec;
}

std::string makeScratchFolder(const std::string& name) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("qv-video-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::unique_ptr<platform::VideoDecoder> openTestVideo(const std::string& path, int soundTrack, std::string* error) {
    // A failed open throws instead of returning null, so a missing file fails the test rather than
    // passing as a refusal by the decoder.
    platform::OwnedDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) throw std::runtime_error("cannot open " + path);
    return platform::VideoDecoder::open(std::move(file), path, soundTrack, error);
}

OpenedFilesWatch::OpenedFilesWatch(const std::string& folder)
    : notifications(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (notifications < 0 || ::inotify_add_watch(notifications, folder.c_str(), IN_OPEN) < 0)
        throw std::runtime_error("cannot watch " + folder);
}

OpenedFilesWatch::~OpenedFilesWatch() { ::close(notifications); }

std::vector<std::string> OpenedFilesWatch::opened() {
    // The alignment allows the cast to inotify_event below. Each record is that header followed by
    // len bytes of name.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        // Reads until nothing is left; with a non-blocking descriptor, an empty queue returns -1
        // instead of waiting.
        const ssize_t got = ::read(notifications, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // The folder itself opened (listed) is no file of it read.
            if (event->len > 0) names.emplace_back(event->name);
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    // names is kept between calls, so every call returns all opens since the watch began, not just
    // the new ones.
    return names;
}

}  // namespace qv::test
