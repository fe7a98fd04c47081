#include "video/VideoFixture.h"

#include <filesystem>

#include <unistd.h>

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
    const std::vector<FlatColour> frames = spec.frames;
    video.paint = [frames](int frame, tools::VideoPicture& picture) {
        picture.fill(frames[std::size_t(frame)].y, frames[std::size_t(frame)].cb, frames[std::size_t(frame)].cr);
    };
    tools::writeVideo(path, video);
}

std::string makeScratchFolder(const std::string& name) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("qv-video-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

}  // namespace qv::test
