#pragma once
// The sound track of one video: its audio packets are decoded, converted to
// 16-bit PCM and queued on an OpenAL source that follows the video's pause.
// What the source has played is the video's clock while it plays
// (VideoDecoder.h): the samples of the buffers already played plus the
// source's own offset into the one playing.
//
// The queue is bounded in time: the decoder reads ahead only while less
// than kQueueAheadSeconds are queued and not yet heard, and a packet met
// while reading for a picture past kMostAheadSeconds is decoded but not
// queued, whatever gap the file holds between two pictures.

#include <cstddef>
#include <memory>

struct AVFormatContext;
struct AVPacket;

namespace qv::platform {

class VideoSound {
public:
    static constexpr double kQueueAheadSeconds = 1.0;
    static constexpr double kMostAheadSeconds = 2.0;

    // Null when the file has no audio stream, its codec is missing or no
    // OpenAL device can be had (the video then plays silent).
    static std::unique_ptr<VideoSound> create(AVFormatContext* format, int track);
    ~VideoSound();

    int streamIndex() const;
    // Decodes the packet and queues its samples; packets of times already
    // queued (read again after a seek) are left out.
    void feed(const AVPacket* packet);
    // Takes back the buffers played, and starts the source when it should
    // play and has sound queued (again, after running dry).
    void service(bool playing);
    void setPaused(bool paused);
    void setOn(bool on);
    // Forgets decoder state after a seek of the input.
    void flushDecoder();
    // Drops everything queued: the track starts again at `fromSeconds`
    // (samples before it, read after the seek, are left out).
    void restart(double fromSeconds = 0);

    // Whether the source is playing now: its position is then the clock.
    bool sounding() const;
    // Seconds (the track's timeline) of the sample being heard.
    double position() const;
    // Seconds queued and not heard yet.
    double queuedAhead() const;
    // The most bytes the queue held at once, since the track was opened.
    std::size_t largestQueuedBytes() const;

private:
    struct Impl;
    explicit VideoSound(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> mImpl;
};

// Makes sure an OpenAL context is current: the one already current, or a
// new one on the default device. False without any device.
bool ensureVideoSoundContext();

}  // namespace qv::platform
