#pragma once
// FFmpeg's demuxer over one video file the game opened itself. FFmpeg is
// handed the file's descriptor, never a name it could open: it reads through
// an AVIOContext over the descriptor (its size from fstat), so that what
// plays is the file judged when it was opened, whatever lies at its name
// since. A container may name further files (a playlist its segments, a
// concatenation its parts, a movie its references); none is opened: every
// open FFmpeg asks the format context for is refused and said, and no
// protocol is allowed to a nested demuxer that opens without asking. The
// container is one of a stated list, checked on what FFmpeg's probe found
// before any demuxer reads the file; its streams are held to the bounds of
// VideoBounds.h (their number, their pictures' sizes) from its headers,
// before any frame is decoded.

#include <memory>
#include <string>
#include <vector>

#include "Platform/Files/OwnedDescriptor.h"

struct AVFormatContext;

namespace qv::platform {

// The containers a game's videos may be in, as FFmpeg's demuxers are named:
// AVI (what the game's tools and its demo write), Matroska and WebM, MPEG
// program streams and Bink.
const std::vector<std::string>& playableContainers();

class VideoInput {
public:
    // file: a file opened for reading; name: how the game names it, for
    // FFmpeg's messages only. Null when the file is not a video in one of
    // the containers (FFmpeg's names), its headers claim more than the
    // bounds, or FFmpeg cannot read it; error then says why, without the name.
    static std::unique_ptr<VideoInput> open(OwnedDescriptor file, const std::string& name, std::string& error,
                                            const std::vector<std::string>& containers = playableContainers());
    ~VideoInput();
    VideoInput(const VideoInput&) = delete;
    VideoInput& operator=(const VideoInput&) = delete;

    // Open, with its streams' headers read.
    AVFormatContext* format() const;
    // The files the container named and FFmpeg was refused, in order.
    const std::vector<std::string>& refusedOpens() const;

private:
    struct Source;
    VideoInput();
    std::unique_ptr<Source> source;
    AVFormatContext* context = nullptr;
};

}  // namespace qv::platform
