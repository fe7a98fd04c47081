/*
 * Finds where a captured window of samples lies in a track, in two passes sharing two helpers.
 * loudness reduces samples to the RMS level of each block, where a block is rate / 1000 samples,
 * one millisecond. correlation gives the normalised correlation of a window against the track
 * shifted by a lag, counting track positions outside it as zero. The coarse pass compares levels
 * at every millisecond from `from` to `to`. The fine pass compares raw samples, one lag at a time,
 * within two blocks of the best coarse lag.
 */
#include "video/SoundMatch.h"

#include <algorithm>
#include <cmath>

namespace qv::test {

namespace {

// The root-mean-square level of each block of `block` samples.
std::vector<double> loudness(const std::vector<float>& samples, std::size_t start, std::size_t length,
                             std::size_t block) {
    std::vector<double> levels;
    // A final partial block, at the window's end or the vector's, is dropped.
    for (std::size_t at = start; at + block <= start + length && at + block <= samples.size(); at += block) {
        double sum = 0;
        for (std::size_t i = at; i < at + block; ++i) sum += double(samples[i]) * samples[i];
        levels.push_back(std::sqrt(sum / double(block)));
    }
    return levels;
}

// When aLevels is given it replaces a. Silence on either side gives 0 instead of dividing by zero.
double correlation(const std::vector<float>& a, std::size_t aStart, const std::vector<double>* aLevels,
                   const std::vector<float>& b, std::ptrdiff_t bStart, std::size_t length) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const std::ptrdiff_t j = bStart + std::ptrdiff_t(i);
        const double x = aLevels ? (*aLevels)[aStart + i] : a[aStart + i];
        const double y = j >= 0 && std::size_t(j) < b.size() ? b[std::size_t(j)] : 0.0;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

}  // namespace

SoundMatch matchSound(const std::vector<float>& captured, std::size_t start, std::size_t length,
                      const std::vector<float>& track, int rate, double from, double to) {
    SoundMatch best;
    // An empty track or a window start past the capture returns the default match: 0 s,
    // correlation 0.
    if (start >= captured.size() || track.empty()) return best;
    length = std::min(length, captured.size() - start);
    // At 48000 Hz a block is 48 samples.
    const std::size_t block = std::size_t(rate / 1000);
    const std::vector<double> windowLevels = loudness(captured, start, length, block);
    const std::vector<double> trackLevelsD = loudness(track, 0, track.size(), block);
    // Converted to float because correlation takes the track side as a float vector.
    const std::vector<float> trackLevels(trackLevelsD.begin(), trackLevelsD.end());

    // Coarse: millisecond by millisecond, on the levels (the carrier's
    // phase does not count there).
    double bestCoarse = -2;
    std::ptrdiff_t coarse = 0;
    for (std::ptrdiff_t ms = std::ptrdiff_t(std::floor(from * 1000)); ms <= std::ptrdiff_t(std::ceil(to * 1000));
         ++ms) {
        const double c = correlation({}, 0, &windowLevels, trackLevels, ms, windowLevels.size());
        if (c > bestCoarse) {
            bestCoarse = c;
            coarse = ms;
        }
    }
    // Fine: sample by sample within two blocks of it.
    best.correlation = -2;
    // Converts the coarse millisecond to a sample lag. For example, 250 ms at 48000 Hz gives
    // 12000, so the fine scan covers 11904 to 12096.
    const std::ptrdiff_t centre = coarse * std::ptrdiff_t(block);
    for (std::ptrdiff_t lag = centre - 2 * std::ptrdiff_t(block); lag <= centre + 2 * std::ptrdiff_t(block); ++lag) {
        const double c = correlation(captured, start, nullptr, track, lag, length);
        if (c > best.correlation) {
            best.correlation = c;
            best.trackSeconds = double(lag) / rate;
        }
    }
    return best;
}

}  // namespace qv::test
