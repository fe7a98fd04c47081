// The sound of a video as a player hears it, played as the video resource
// steps it on a sound device that mixes only when asked (OpenAL Soft's
// loopback device), so that the capture's samples are the test's own times:
// - a video dubbed into ten tracks (each a tone of its own pitch) is opened
//   with the track the game's language picks, and the pitch captured tells
//   which track sounded; a file with fewer tracks plays its first one;
// - a video opened, then played a while later, starts its sound at the
//   play, from the start of its track.
#include <gtest/gtest.h>

#include <AL/al.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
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

// Opens the file with the given sound track, paused as the video resource
// opens it, on a wall clock the test moves.
struct SteppedVideo {
    SteppedVideo(const std::string& path, int track) {
        std::string error;
        video = qv::platform::VideoDecoder::open(
            qv::platform::OwnedDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), path, track, &error);
        if (!video) throw std::runtime_error(error);
        video->pause(true);
        video->setTimeSource([this] {
            return origin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(wall));
        });
    }
    // Steps of 20 ms until `until` seconds: the sound mixed up to the step,
    // then the video's turn as the resource's update takes it.
    void playUntil(qvtest::LoopbackSound& capture, double until) {
        for (; wall < until; wall += 0.02) {
            capture.renderUntil(wall);
            if (video->waitForNext()) continue;
            video->nextFrame();
            video->doFrame();
        }
    }

    std::unique_ptr<qv::platform::VideoDecoder> video;
    double wall = 0;
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
};

// Plays the first half second of the file with the given track and tells
// the track heard.
int playAndHear(qvtest::LoopbackSound& capture, const std::string& path, int track) {
    capture.clear();
    SteppedVideo stepped(path, track);
    EXPECT_TRUE(stepped.video->hasSound());
    stepped.video->pause(false);
    stepped.playUntil(capture, 0.5);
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

namespace {

// Seconds into the capture where the first 10 ms block louder than a
// whisper starts (-1: none).
double firstHeard(const std::vector<float>& samples) {
    const std::size_t block = kCaptureRate / 100;
    for (std::size_t at = 0; at + block <= samples.size(); at += block) {
        double power = 0;
        for (std::size_t i = at; i < at + block; ++i) power += double(samples[i]) * samples[i];
        if (std::sqrt(power / double(block)) > 0.03) return double(at) / kCaptureRate;
    }
    return -1;
}

// The video resource opens its video paused, and a script plays it when it
// will. The track is silent for its first 0.2 s, then a tone: played 0.7 s
// after its open, the tone is first heard 0.9 s in, whatever the wait.
TEST(VideoSoundStartTest, StartsAtThePlayFromTheStartOfItsTrack) {
    qvtest::LoopbackSound capture(kCaptureRate);
    if (!capture.available()) GTEST_SKIP() << "this OpenAL has no loopback device";
    const std::string folder = qv::test::makeScratchFolder("soundStart");
    const std::string path = folder + "/late.mkv";
    qv::tools::writeVideo(path, qv::test::soundClip(10, 20, [](double t) {
                              return t >= 0.2 ? 0.3 * std::sin(2 * M_PI * 440 * t) : 0.0;
                          }));
    for (const double wait : {0.0, 0.7}) {
        capture.clear();
        SteppedVideo stepped(path, 0);
        stepped.playUntil(capture, wait);
        stepped.video->pause(false);
        stepped.playUntil(capture, wait + 1.0);
        EXPECT_NEAR(firstHeard(capture.captured()), wait + 0.2, 0.03) << "played " << wait << " s after its open";
    }
}

}  // namespace
