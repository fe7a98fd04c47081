#pragma once
// The game's sound rendered into memory as a test advances time: OpenAL
// Soft's loopback device (ALC_SOFT_loopback) with its context made current,
// which the video layer's sound takes (it opens a device of its own only
// when no context is current). Whatever plays is mixed only when render()
// asks for it, so a test hears exactly the samples of the time it let pass.

#include <cstdint>
#include <vector>

#include <AL/alc.h>

namespace qvtest {

class LoopbackSound {
public:
    // Mono 16-bit samples at `rate`; available() is false (and render()
    // does nothing) when this OpenAL has no loopback device.
    explicit LoopbackSound(int rate = 48000);
    ~LoopbackSound();
    LoopbackSound(const LoopbackSound&) = delete;
    LoopbackSound& operator=(const LoopbackSound&) = delete;

    bool available() const { return context != nullptr; }
    int rate() const { return sampleRate; }
    // Mixes the next `count` samples and keeps them.
    void render(std::size_t count);
    // Mixes samples until `seconds` of sound have been rendered in all.
    void renderUntil(double seconds);
    const std::vector<float>& captured() const { return samples; }
    void clear() { samples.clear(); }

private:
    int sampleRate;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALCcontext* previous = nullptr;
    void* renderSamples = nullptr;  // alcRenderSamplesSOFT
    std::vector<float> samples;
};

}  // namespace qvtest
