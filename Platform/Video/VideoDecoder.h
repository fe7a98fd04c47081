#pragma once
// A small video layer: decodes a video file the game opened (read through
// its descriptor, in one of the playable containers: VideoInput.h) frame by
// frame into caller-supplied luminance and chrominance planes, paced by the
// video's own frame rate, with its sound track played through OpenAL. The
// engine's intro, loading screen, video textures and video resources all
// decode through it.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Files/OwnedDescriptor.h"

namespace qv::platform {

// One layer of a decoded frame: whether the caller must provide it, and
// where it is written.
struct VideoPlane {
    bool allocate = false;
    std::uint8_t* buffer = nullptr;
    int pitch = 0;
};

// The frame-buffer description the caller fills with its own buffers. The
// layer decodes into frame slot `frameIndex`; alpha is asked for only when
// the video carries an alpha channel.
struct VideoFrameBuffers {
    static constexpr int kMaxFrames = 2;
    int frameCount = 0;  // buffer slots in use
    int yWidth = 0, yHeight = 0;  // Y and alpha layers
    int cWidth = 0, cHeight = 0;  // Cr and Cb layers
    int frameIndex = 0;
    struct Frame {
        VideoPlane y, cr, cb, a;
    } frames[kMaxFrames];
};

class VideoDecoder {
public:
    // file: the video's file, opened for reading; name: how the game names
    // it (FFmpeg's messages). Null when it is no video the game plays, its
    // headers claim more than the bounds (VideoBounds.h) or its first frame
    // does not decode (it is decoded here); error (when given) then says
    // why, without the name.
    // soundTrack picks the audio stream by its rank among the file's audio
    // streams (the first one when there are fewer).
    static std::unique_ptr<VideoDecoder> open(OwnedDescriptor file, const std::string& name, int soundTrack = 0,
                                              std::string* error = nullptr);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    int width() const;
    int height() const;
    std::uint32_t frameCount() const;
    // The number (from 1) of the frame that doFrame decodes next.
    std::uint32_t frameNumber() const;
    // Frames per second as numerator / denominator.
    std::uint32_t frameRate() const;
    std::uint32_t frameRateDivisor() const;
    // Set when reading or decoding failed; the decoder stays usable.
    bool readError() const;
    // Which frame failed and why, after doFrame failed.
    std::string readErrorText() const;
    // Once, after doFrame found the frames ending before the count the
    // container gave (a file cut, or counted wrong): what to say of it,
    // without the file's name; "" otherwise. The video ends there.
    std::string takeDamage();
    bool hasSound() const;

    void getFrameBuffersInfo(VideoFrameBuffers& buffers) const;
    // From now on doFrame writes into the planes of buffers (copied).
    void registerFrameBuffers(const VideoFrameBuffers& buffers);
    // Decodes the current frame into the registered planes; false on error.
    bool doFrame();
    // True when the frame just decoded is late enough to be dropped; after
    // VideoBounds::kMaxDroppedFrames in a row, false, and the clock goes on
    // from the current frame: catching up costs a bounded number of frames.
    bool shouldSkip();
    // Makes the next frame current; after the last one the first again.
    void nextFrame();
    // True while it is too early for the current frame (or paused).
    bool wait() const;
    void pause(bool paused);
    bool paused() const;
    // Makes frame (from 1; 0 counts as 1) current.
    void gotoFrame(std::uint32_t frame);
    void setSoundOn(bool on);

private:
    struct Impl;
    explicit VideoDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> mImpl;
};

// What decodeCurrentFrame gave: no frame (readError), a new frame, or
// the last frame again, when doFrame found the frames ending before the
// container's count: that frame has been shown already, and the video has
// ended at it.
enum class DecodedFrame { Failed, New, LastAgain };
// video.doFrame(), told apart so.
DecodedFrame decodeCurrentFrame(VideoDecoder& video);

}  // namespace qv::platform
