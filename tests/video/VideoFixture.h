#pragma once
// Small test videos (written by the tools' video writer): every frame one flat
// colour given as (Y, Cb, Cr), so decoded planes can be checked by value.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Video/VideoDecoder.h"
#include "tools/MediaWriters/VideoWriter.h"

namespace qv::test {

struct FlatColour {
    std::uint8_t y, cb, cr;
};

struct VideoSpec {
    std::string codec = "mpeg1video";  // or "mjpeg"
    int width = 64, height = 48;
    int framesPerSecond = 25;
    std::vector<FlatColour> frames;
    bool withSound = false;  // one PCM track of a 440 Hz tone
    int attachedFonts = 0;   // files the container carries along (Matroska)
    // The container follows the file name; unknown extensions get AVI.
};

// Throws std::runtime_error when FFmpeg cannot write the file.
void writeTestVideo(const std::string& path, const VideoSpec& spec);

// A 64 x 48 MJPEG clip of flat frames (frame i a grey of its own) with one
// 48 kHz PCM track of the wave given, for tests that listen to a video.
tools::VideoSpec soundClip(int framesPerSecond, int frameCount, std::function<double(double seconds)> wave);

// A fresh scratch folder under the system temporary folder.
std::string makeScratchFolder(const std::string& name);

// The decoder of the file at path, handed over as the game hands its files
// (opened, by descriptor); null with why in error as the decoder says it.
std::unique_ptr<platform::VideoDecoder> openTestVideo(const std::string& path, int soundTrack = 0,
                                                      std::string* error = nullptr);

// The files of a folder that anyone opens from now on (inotify): what a
// refused video names, or a link swapped in leads to, must never be opened.
class OpenedFilesWatch {
public:
    explicit OpenedFilesWatch(const std::string& folder);
    ~OpenedFilesWatch();
    OpenedFilesWatch(const OpenedFilesWatch&) = delete;
    OpenedFilesWatch& operator=(const OpenedFilesWatch&) = delete;

    // The names opened since the watch began, each time it was opened.
    std::vector<std::string> opened();

private:
    int notifications = -1;
    std::vector<std::string> names;
};

}  // namespace qv::test
