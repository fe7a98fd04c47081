#pragma once
#include <string>

namespace qvtest {

// Writes an Ogg Vorbis file of a sine tone (channels, rate, seconds) with
// libvorbisenc, so the tests make their own sound files at run time.
void writeOgg(const std::string& path, int channels, int rate, double seconds);

}  // namespace qvtest
