/*
 * Opens OpenAL Soft's loopback device with a mono float context made current, and mixes sound into
 * the samples vector only when render is called; a failed step leaves nothing open and the object
 * unavailable.
 */
#include "tests/support/LoopbackSound.h"

#include <AL/alext.h>

#include <algorithm>
#include <cmath>

namespace qvtest {

LoopbackSound::LoopbackSound(int rate) : sampleRate(rate) {
    // Without the extension the device and context stay null, so available() is false.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto mix = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !mix || !(device = open(nullptr))) return;
    // The attribute list ends with 0.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, rate, 0};
    context = alcCreateContext(device, attributes);
    // The context that was current before, made current again by the destructor.
    previous = alcGetCurrentContext();
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        context = nullptr;
        alcCloseDevice(device);
        device = nullptr;
        return;
    }
    // Kept untyped; render casts it back to the extension's function type.
    renderSamples = reinterpret_cast<void*>(mix);
}

LoopbackSound::~LoopbackSound() {
    // Only an object whose setup succeeded holds a device and context.
    if (!context) return;
    alcMakeContextCurrent(previous);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

void LoopbackSound::render(std::size_t count) {
    if (!context || count == 0) return;
    // New samples are appended after those already kept.
    const std::size_t start = samples.size();
    samples.resize(start + count);
    reinterpret_cast<LPALCRENDERSAMPLESSOFT>(renderSamples)(device, samples.data() + start, ALCsizei(count));
}

void LoopbackSound::renderUntil(double seconds) {
    // At 48000 Hz, 0.5 s gives 24000 samples; with 10000 kept, 14000 more are mixed. Negative
    // seconds give 0, so nothing is mixed.
    const auto wanted = std::size_t(std::max(0.0, std::floor(seconds * sampleRate)));
    if (wanted > samples.size()) render(wanted - samples.size());
}

}  // namespace qvtest
