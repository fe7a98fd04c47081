#pragma once
// A small video layer: decodes a video file the game opened (read through
// its descriptor, in one of the playable containers: VideoInput.h) frame by
// frame into caller-supplied luminance and chrominance planes, with its
// sound track played through OpenAL. The engine's intro, loading screen,
// video textures and video resources all decode through it.
//
// Time: each frame is due at its own presentation time (its timestamp in
// its stream's time base, counted from the first frame), so variable-rate
// files and files with dropped frames keep their timeline. The clock is
// the sound's (what its source has played) while the sound plays, else a
// wall clock that goes on from where the sound left it; it stands still
// while paused. A late video decodes the frames already due without
// converting them, a bounded number a step (catchUpFrames); further behind,
// it seeks to the key frame before the time due and decodes on from there.
// The rate (frameRate / frameRateDivisor) stays what the header gives.
//
// The end: a file whose packets were all read ends quietly at its last
// frame whatever its header counts (AVI writers count one frame more than
// they write beside a sound track, or count the frames they dropped). It is
// said as cut or damaged (once, takeDamage) when the demuxer flagged a
// packet corrupt (the file ends inside it), a read failed, or its frames
// end before the time its container states for the video's end by more than
// two frames; a frame that does not decode is a read error (readErrorText).
//
// Where it stops short: a file cut exactly between two packets, in a
// container that states no end of its own (MPEG program streams estimate
// theirs), ends quietly; after a catch-up seek the frames are numbered from
// their times at the header's rate, so a variable-rate file's numbers (and
// the subtitle time the video resource counts from them) are approximate
// from there; a caller that decodes a frame before it is due, across a gap
// of more than two seconds of sound, leaves out the sound past those two
// seconds (the queue's bound, VideoSound.h).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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
    // True when the frame after the one just decoded is already due and
    // this step may still drop frames (doFrame drops those it can itself).
    bool shouldSkip();
    // Whether the current frame is the video's last: the header's count
    // reached, or no frame follows it in the file (the video then ends
    // there, as doFrame would find when asked for the next one).
    bool currentFrameIsLast();
    // Makes the next frame current; after the last one the first again.
    void nextFrame();
    // True while it is too early for the current frame (or paused): for
    // callers that decode the current frame, then make the next current.
    bool wait() const;
    // True while it is too early for the frame after the one shown (or
    // paused): for callers that make the next frame current, then decode.
    bool waitForNext() const;
    void pause(bool paused);
    bool paused() const;
    // Makes frame (from 1; 0 counts as 1) current.
    void gotoFrame(std::uint32_t frame);
    void setSoundOn(bool on);

    // The clock's reading, in seconds from the first frame.
    double clockSeconds() const;
    // The presentation time of the frame last decoded into the planes.
    double shownSeconds() const;
    // Frames doFrame may decode without showing in one step: a quarter of a
    // second of them, 8 to 64.
    std::uint32_t catchUpFrames() const;
    // The most bytes the sound queue held at once (0 without sound).
    std::size_t largestSoundQueueBytes() const;
    // The wall clock: steady_clock by default; tests and the fuzz target
    // drive their own.
    using TimeSource = std::function<std::chrono::steady_clock::time_point()>;
    void setTimeSource(TimeSource source);
    // Threads FFmpeg decodes each video with (0: its own choice); the fuzz
    // target takes one, so that runs repeat.
    static void setDecodingThreads(int threads);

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
