#pragma once
// Ogg Vorbis files written with libvorbisenc from a function of time, so
// tests and the demo make their own sounds.

#include <functional>
#include <string>

namespace qv::tools {

// The sample of a channel at a time in seconds, in [-1, 1].
using SoundFunction = std::function<float(int channel, double seconds)>;

// Writes `seconds` of sound; throws std::runtime_error when the file cannot
// be written or the encoder refuses the format.
void writeOgg(const std::string& path, int channels, int rate, double seconds, const SoundFunction& sound);

// A 440 Hz sine tone at 0.3 on every channel.
void writeOggTone(const std::string& path, int channels, int rate, double seconds);

}  // namespace qv::tools
