#pragma once
// The sound track of one video: its audio packets are decoded, converted to
// 16-bit PCM and queued on an OpenAL source that follows the video's pause.

#include <memory>

struct AVFormatContext;
struct AVPacket;

namespace qv::platform {

class VideoSound {
public:
    // Null when the file has no audio stream, its codec is missing or no
    // OpenAL device can be had (the video then plays silent).
    static std::unique_ptr<VideoSound> create(AVFormatContext* format, int track);
    ~VideoSound();

    int streamIndex() const;
    void feed(const AVPacket* packet);
    // Recycles played buffers and starts the source when it ran dry.
    void service(bool playing);
    void setPaused(bool paused);
    void setOn(bool on);
    // Forgets decoder state after a seek of the input.
    void flushDecoder();
    // Drops queued sound: the video starts again from its first frame.
    void restart();

private:
    struct Impl;
    explicit VideoSound(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> mImpl;
};

// Makes sure an OpenAL context is current: the one already current, or a
// new one on the default device. False without any device.
bool ensureVideoSoundContext();

}  // namespace qv::platform
