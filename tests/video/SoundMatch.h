#pragma once
// Where a piece of captured sound lies in a track: the captured window is
// slid along the track, first by the loudness of each millisecond (coarse,
// over a wide range), then sample by sample around the best place; the
// normalised correlation there says how alike they are (1: the same).

#include <cstddef>
#include <vector>

namespace qv::test {

struct SoundMatch {
    double trackSeconds = 0;  // where in the track the window starts
    double correlation = 0;   // -1 to 1
};

// The window is captured[start, start + length); the track is searched from
// `from` to `to` seconds for where the window starts.
SoundMatch matchSound(const std::vector<float>& captured, std::size_t start, std::size_t length,
                      const std::vector<float>& track, int rate, double from, double to);

}  // namespace qv::test
