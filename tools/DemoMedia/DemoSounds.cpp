/*
 * Synthesises four short Ogg clips by handing writeOgg a sample function of channel and time in
 * seconds for each clip. All four clips share one sample rate. noteFrequency turns semitone
 * offsets into pitches, and melody cycles through a note list, giving each note an envelope. The
 * thud and voice clips are mono; the two music clips are stereo, with the tune weighted
 * differently in each channel over a shared bass.
 */
#include "tools/DemoMedia/DemoSounds.h"

#include <cmath>
#include <vector>

#include "tools/MediaWriters/OggWriter.h"

namespace qv::tools {

namespace {

constexpr int kRate = 22050;

// Equal temperament from A4 at 440 Hz, where 12 semitones double the frequency: -12 gives 220 Hz
// and 3 gives about 523.25 Hz.
double noteFrequency(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// A sequence of notes of equal length, each with a soft attack and release.
float melody(const std::vector<int>& notes, double noteSeconds, double t) {
    // The note index wraps, so the melody repeats for the whole clip: with six notes of 0.25 s, t
    // = 1.6 s gives index 6 % 6 = 0.
    const auto index = std::size_t(t / noteSeconds) % notes.size();
    const double local = std::fmod(t, noteSeconds);
    // Rises linearly over the first 20 ms of each note, then decays exponentially; at local = 0.01
    // the ramp is 0.5.
    const double envelope = std::min(1.0, local / 0.02) * std::exp(-3.0 * local);
    const double f = noteFrequency(notes[index]);
    // Fundamental plus its octave at 0.3, scaled by 0.25, so the result stays within ±0.325.
    return float(0.25 * envelope * (std::sin(2 * M_PI * f * t) + 0.3 * std::sin(4 * M_PI * f * t)));
}

}  // namespace

void writeDemoSounds(const std::string& directory) {
    const std::string dir = directory.empty() || directory.back() == '/' ? directory : directory + "/";
    // A low knock that dies away in a quarter second.
    writeOgg(dir + "demoThud.ogg", 1, kRate, 0.25, [](int, double t) {
        // Falls to about 1% of its start by 0.25 s, since exp(-4.5) ≈ 0.011.
        const double envelope = std::exp(-18.0 * t);
        return float(0.8 * envelope * (std::sin(2 * M_PI * 90 * t) + 0.4 * std::sin(2 * M_PI * 173 * t)));
    });
    writeOgg(dir + "demoMusicA.ogg", 2, kRate, 8.0, [](int channel, double t) {
        const float tune = melody({-9, -5, -2, 3, -2, -5}, 0.25, t);
        const float bass = float(0.15 * std::sin(2 * M_PI * noteFrequency(-21) * t));
        // Channel 0 carries the full tune and channel 1 carries 0.8 of it, with the same bass in
        // both; demoMusicB swaps the weighting.
        return channel == 0 ? tune + bass : 0.8f * tune + bass;
    });
    writeOgg(dir + "demoMusicB.ogg", 2, kRate, 8.0, [](int channel, double t) {
        const float tune = melody({0, 4, 7, 12, 7, 4, 2, -1}, 0.3, t);
        const float bass = float(0.15 * std::sin(2 * M_PI * noteFrequency(-24) * t));
        return channel == 0 ? 0.8f * tune + bass : tune + bass;
    });
    // Syllables: a buzzing tone whose pitch and loudness move like speech.
    writeOgg(dir + "demoVoice.ogg", 1, kRate, 4.5, [](int, double t) {
        // Position within a 0.22 s syllable, from 0 to 1, so sin(π·syllable) swells and fades once
        // per syllable.
        const double syllable = std::fmod(t, 0.22) / 0.22;
        // Silent for the last 0.3 s of every 1.5 s, which leaves a pause between phrases.
        const double loudness = std::sin(M_PI * syllable) * (std::fmod(t, 1.5) < 1.2 ? 1.0 : 0.0);
        // Pitch glides between 110 and 170 Hz at 0.7 Hz.
        const double pitch = 140 + 30 * std::sin(2 * M_PI * 0.7 * t);
        double sample = 0;
        // Harmonics 1 to 5 at 1/n amplitude; their sum can reach about 2.28, which the 0.25 below
        // keeps near 0.57.
        for (int harmonic = 1; harmonic <= 5; ++harmonic)
            sample += std::sin(2 * M_PI * pitch * harmonic * t) / harmonic;
        return float(0.25 * loudness * sample);
    });
}

}  // namespace qv::tools
