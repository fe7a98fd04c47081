// The sound track a video plays, as the player hears it: a video dubbed
// into ten tracks (each a tone of its own pitch) is opened with the track
// the game's language picks, played on a sound device that mixes only when
// asked (OpenAL Soft's loopback device), and the pitch captured tells which
// track sounded. A file with fewer tracks than the language asks for plays
// its first one.
#include <gtest/gtest.h>

#include <AL/al.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "Platform/Files/OwnedDescriptor.h"
#include "Platform/Video/VideoDecoder.h"
#include "Quivrance/Resource/Video/Video.h"
#include "tests/support/LoopbackSound.h"
#include "tools/MediaWriters/VideoWriter.h"
#include "video/VideoFixture.h"

#include <fcntl.h>

namespace {

constexpr int kCaptureRate = 48000;
constexpr int kTracks = 10;

double trackPitch(int track) { return 300.0 + 70.0 * track; }

// The strength of `pitch` in the samples (Goertzel), against their power.
double pitchShare(const std::vector<float>& samples, std::size_t from, double pitch) {
    const double w = 2 * M_PI * pitch / kCaptureRate;
    double s1 = 0, s2 = 0, power = 0;
    for (std::size_t i = from; i < samples.size(); ++i) {
        power += double(samples[i]) * samples[i];
        const double s0 = samples[i] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double n = double(samples.size() - from);
    if (n <= 0 || power <= 0) return 0;
    return (s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) * 2 / n / power;
}

// The track whose pitch the capture holds (-1: none stands out).
int trackHeard(const std::vector<float>& samples, std::size_t from, int tracks) {
    int best = -1;
    double strongest = 0.5;
    for (int track = 0; track < tracks; ++track) {
        const double share = pitchShare(samples, from, trackPitch(track));
        if (share > strongest) {
            strongest = share;
            best = track;
        }
    }
    return best;
}

void writeDubbed(const std::string& path, int tracks) {
    qv::tools::VideoSpec spec =
        qv::test::soundClip(10, 10, [](double t) { return 0.3 * std::sin(2 * M_PI * trackPitch(0) * t); });
    for (int track = 1; track < tracks; ++track)
        spec.moreSoundTracks.push_back([track](double t) { return 0.3 * std::sin(2 * M_PI * trackPitch(track) * t); });
    qv::tools::writeVideo(path, spec);
}

// Plays the first half second of the file with the given track, as the
// video resource steps it, and tells the track heard.
int playAndHear(qvtest::LoopbackSound& capture, const std::string& path, int track) {
    capture.clear();
    std::string error;
    auto video = qv::platform::VideoDecoder::open(qv::platform::OwnedDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)),
                                                  path, track, &error);
    if (!video) {
        ADD_FAILURE() << error;
        return -1;
    }
    EXPECT_TRUE(video->hasSound());
    double wall = 0;
    auto clock = std::chrono::steady_clock::now();
    video->setTimeSource([&] { return clock + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(wall)); });
    for (; wall < 0.5; wall += 0.02) {
        capture.renderUntil(wall);
        if (video->waitForNext()) continue;
        video->nextFrame();
        video->doFrame();
    }
    // The first tenth of a second left out: the source starts at the
    // first step.
    return trackHeard(capture.captured(), kCaptureRate / 10, kTracks);
}

TEST(VideoSoundTrackTest, TheLanguagePicksTheTrackHeard) {
    qvtest::LoopbackSound capture(kCaptureRate);
    if (!capture.available()) GTEST_SKIP() << "this OpenAL has no loopback device";
    const std::string folder = qv::test::makeScratchFolder("soundTracks");
    const std::string dubbed = folder + "/dubbed.mkv", single = folder + "/single.mkv";
    writeDubbed(dubbed, kTracks);
    writeDubbed(single, 1);

    struct Case {
        int language;
        int trackHeard;       // of the dubbed file
    };
    // French, English (UK), English (US), German, Dutch, Czech, and an
    // index past the table.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 6}, {3, 2}, {6, 5}, {9, 9}, {12, 1}};
    for (const Case& c : cases) {
        const int track = qv::resource::Video::soundTrackForLanguage(c.language);
        EXPECT_EQ(playAndHear(capture, dubbed, track), c.trackHeard) << "language " << c.language;
        EXPECT_EQ(playAndHear(capture, single, track), 0) << "language " << c.language << ", one track";
    }
}

}  // namespace
