// Videos as a viewer sees and hears them through the video layer: played
// step by step as the video resource plays them (wait, next frame, decode,
// drop what is late), on a wall clock the test drives and a sound device
// that mixes only when asked (OpenAL Soft's loopback device), so that what
// the source played is captured sample by sample and the times are the
// test's own. Each frame of a clip paints its number into the picture;
// each clip's sound is a 440 Hz tone the length of its timeline.
#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Video/VideoDecoder.h"
#include "Platform/Video/VideoSound.h"
#include "tools/MediaWriters/VideoWriter.h"
#include "video/DecodedPlanes.h"
#include "video/VideoFixture.h"

namespace {

using qv::platform::VideoDecoder;

constexpr int kMixRate = 48000;

// The loopback device's context, current while it lives: the video layer
// plays on the context that is current.
class LoopbackCapture {
public:
    LoopbackCapture() {
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return;
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!open || !render || !(device = open(nullptr))) return;
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                     ALC_FREQUENCY, kMixRate, 0};
        context = alcCreateContext(device, attributes);
        if (context) alcMakeContextCurrent(context);
    }
    ~LoopbackCapture() {
        alcMakeContextCurrent(nullptr);
        if (context) alcDestroyContext(context);
        if (device) alcCloseDevice(device);
    }
    bool ready() const { return context != nullptr; }

    // Mixes `count` sample frames and keeps their left channel.
    void mix(int count) {
        std::vector<std::int16_t> stereo(std::size_t(count) * 2);
        render(device, stereo.data(), count);
        for (int i = 0; i < count; ++i) left.push_back(stereo[std::size_t(i) * 2]);
    }

    std::vector<std::int16_t> left;

private:
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
};

// Frame i paints i into its picture: the left half's grey counts units,
// the right half's fifties.
void paintNumber(int frame, qv::tools::VideoPicture& picture) {
    picture.fill(128, 128, 128);
    const std::uint8_t units = std::uint8_t(20 + 4 * (frame % 50)), fifties = std::uint8_t(20 + 4 * (frame / 50));
    for (int row = 0; row < picture.height; ++row)
        for (int x = 0; x < picture.width; ++x) picture.y[row * picture.yStride + x] = x < picture.width / 2 ? units : fifties;
}

int numberShown(const qv::test::DecodedPlanes& planes) {
    const int width = planes.description.yWidth, row = planes.description.yHeight / 2;
    auto grey = [&](int x) { return int(planes.y[std::size_t(row) * width + x]); };
    const int units = int(std::lround((grey(width / 4) - 20) / 4.0)), fifties = int(std::lround((grey(3 * width / 4) - 20) / 4.0));
    return fifties * 50 + units;
}

struct Clip {
    const char* name;        // the extension picks the container
    const char* videoCodec;
    const char* soundCodec;  // "" for none
    int framesPerSecond;
    double seconds;
    int keepEvery = 0;       // of each 5 frames written, frames past this many are left out (0: all kept)
    int width = 320, height = 240;
};

std::string rowName(const Clip& clip) {
    std::string name = clip.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// A played video: each step, the wall clock and the sound move on by the
// step, then the video takes its turn as the video resource does.
struct Playback {
    struct Shown {
        double at;     // the wall clock when it was shown
        int number;    // the frame number painted into it (from 0)
        double time;   // its presentation time
    };
    std::vector<Shown> shown;
    double wall = 0;
    double soundAtLast = -1;  // the sound's place when the last frame came up
    std::string damage;
};

class VideoPlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 0); }
    std::string folder = qv::test::makeScratchFolder("playback");
    LoopbackCapture capture;
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string write(const Clip& clip) {
        qv::tools::VideoSpec spec;
        spec.codec = clip.videoCodec;
        spec.width = clip.width;
        spec.height = clip.height;
        spec.framesPerSecond = clip.framesPerSecond;
        spec.frameCount = int(std::lround(clip.seconds * clip.framesPerSecond));
        spec.paint = paintNumber;
        spec.keyFrameInterval = 12;
        if (clip.keepEvery) spec.keepFrame = [keep = clip.keepEvery](int frame) { return frame % 5 < keep; };
        spec.withSound = *clip.soundCodec != 0;
        if (spec.withSound) spec.soundCodec = clip.soundCodec;
        const std::string path = folder + "/" + clip.name;
        qv::tools::writeVideo(path, spec);
        return path;
    }

    std::unique_ptr<VideoDecoder> open(const std::string& path, Playback& playback) {
        std::string error;
        std::unique_ptr<VideoDecoder> decoder = qv::test::openTestVideo(path, 0, &error);
        if (!decoder) ADD_FAILURE() << error;
        else decoder->setTimeSource([&playback, start = std::chrono::steady_clock::now()] {
                return start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(playback.wall));
            });
        return decoder;
    }

    void step(Playback& playback, double seconds) {
        capture.mix(int(std::lround(seconds * kMixRate)));
        playback.wall += seconds;
    }

    // Plays to the last frame (as the video resource; looping, `passes`
    // times), `pauseAt` > 0 pausing it there for a second.
    Playback play(const std::string& path, double stepSeconds, double pauseAt = 0, int passes = 1) {
        Playback playback;
        std::unique_ptr<VideoDecoder> decoder = open(path, playback);
        if (!decoder) return playback;
        qv::test::DecodedPlanes planes(*decoder);
        auto take = [&] {
            playback.damage += decoder->takeDamage();
            EXPECT_FALSE(decoder->readError()) << decoder->readErrorText();
            // The last frame given again, where the frames end before the
            // header's count, is no new picture.
            const int number = numberShown(planes);
            if (playback.shown.empty() || playback.shown.back().number != number)
                playback.shown.push_back({playback.wall, number, decoder->shownSeconds()});
        };
        EXPECT_TRUE(decoder->doFrame());
        take();
        bool paused = false;
        for (int guard = 0; guard < 100000; ++guard) {
            step(playback, stepSeconds);
            if (pauseAt > 0 && !paused && playback.wall >= pauseAt) {
                decoder->pause(true);
                for (double held = 0; held < 1.0; held += stepSeconds) {
                    step(playback, stepSeconds);
                    EXPECT_TRUE(decoder->waitForNext());
                }
                decoder->pause(false);
                paused = true;
            }
            const bool last = decoder->frameNumber() == decoder->frameCount();
            if (last && passes == 1) break;
            if (decoder->waitForNext()) continue;
            decoder->nextFrame();
            if (last) --passes;
            EXPECT_TRUE(decoder->doFrame());
            while (decoder->shouldSkip()) {
                decoder->nextFrame();
                EXPECT_TRUE(decoder->doFrame());
            }
            take();
            playback.soundAtLast = decoder->clockSeconds();
        }
        // The sound's tail: heard out after the picture's end.
        for (int i = 0; i < 40; ++i) {
            step(playback, 0.05);
            decoder->waitForNext();
        }
        largestQueue = decoder->largestSoundQueueBytes();
        return playback;
    }

    std::size_t largestQueue = 0;
};

// Seconds of the capture in 10 ms blocks where the tone is heard (its RMS
// there is about a tenth of full scale, a mono source panned to the middle).
double secondsHeard(const std::vector<std::int16_t>& samples) {
    const int block = kMixRate / 100;
    int loud = 0;
    for (std::size_t at = 0; at + block <= samples.size(); at += block) {
        double sum = 0;
        for (int i = 0; i < block; ++i) sum += double(samples[at + i]) * samples[at + i];
        if (std::sqrt(sum / block) > 0.03 * 32767) ++loud;
    }
    return loud / 100.0;
}

// The tone's share of the capture's power between `from` and `to` seconds
// (Goertzel at 440 Hz against the whole power).
double toneShare(const std::vector<std::int16_t>& samples, double from, double to) {
    const std::size_t begin = std::size_t(from * kMixRate), end = std::min(samples.size(), std::size_t(to * kMixRate));
    if (end <= begin) return 0;
    const double w = 2 * M_PI * 440.0 / kMixRate;
    double s1 = 0, s2 = 0, power = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const double x = samples[i] / 32768.0;
        power += x * x;
        const double s0 = x + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double n = double(end - begin);
    const double tone = (s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) * 2 / n;
    return power > 0 ? tone / power : 0;
}

// ---------------------------------------------------------------------
// The sound is heard: every container and sound codec pair, played whole.
// The source used to be played before any buffer was queued; stopped, it
// counted its fresh buffers as played, gave them back unheard and never
// started again: silence for all but a few files.

class SoundHeard : public VideoPlaybackTest, public ::testing::WithParamInterface<Clip> {};

TEST_P(SoundHeard, ForTheWholeTimelineAndThroughAPause) {
    if (!capture.ready()) GTEST_SKIP() << "no loopback sound device";
    const Clip& clip = GetParam();
    const Playback playback = play(write(clip), 0.05, clip.seconds / 2);
    ASSERT_FALSE(playback.shown.empty());
    EXPECT_EQ(playback.damage, "");
    // The tone lasts the timeline; the pause held a second of silence.
    EXPECT_NEAR(secondsHeard(capture.left), clip.seconds, 0.15);
    const double share = toneShare(capture.left, 0.3, clip.seconds / 2 - 0.1);
    RecordProperty("tone_share_permille", int(std::lround(share * 1000)));
    EXPECT_GT(share, 0.9);
    const double pausedFrom = clip.seconds / 2 + 0.1;
    EXPECT_LT(secondsHeard({capture.left.begin() + std::ptrdiff_t(pausedFrom * kMixRate),
                            capture.left.begin() + std::ptrdiff_t((pausedFrom + 0.8) * kMixRate)}), 0.05)
        << "heard while paused";
    RecordProperty("largest_queue_bytes", int(largestQueue));
    // Bounded in time: about a second or two ahead of what is heard.
    EXPECT_LE(largestQueue, std::size_t((qv::platform::VideoSound::kMostAheadSeconds + 0.5) * 48000 * 2 * 2));
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, SoundHeard,
    ::testing::Values(Clip{"pcm.avi", "mjpeg", "pcm_s16le", 25, 3}, Clip{"pcm.mkv", "mjpeg", "pcm_s16le", 25, 3},
                      Clip{"mp2.avi", "mpeg4", "mp2", 25, 3}, Clip{"mp2.mpg", "mpeg1video", "mp2", 25, 3},
                      Clip{"mp3.mkv", "mjpeg", "libmp3lame", 25, 3}, Clip{"mp3.avi", "mjpeg", "libmp3lame", 25, 3},
                      Clip{"aac.avi", "mpeg4", "aac", 25, 3}, Clip{"vorbis.mkv", "mjpeg", "libvorbis", 25, 3},
                      Clip{"opus.mkv", "mjpeg", "libopus", 25, 3}, Clip{"opus.webm", "libvpx", "libopus", 25, 3}),
    [](const auto& info) { return rowName(info.param); });

// Twenty seconds of sound between a video's two pictures: the sound plays
// through, queued about a second ahead of what is heard (it once queued
// all of it at once), and the second picture comes at its time.
TEST_F(VideoPlaybackTest, ALongGapBetweenPicturesKeepsTheSoundQueueBounded) {
    if (!capture.ready()) GTEST_SKIP() << "no loopback sound device";
    qv::tools::VideoSpec spec;
    spec.codec = "mjpeg";
    spec.framesPerSecond = 25;
    spec.frameCount = 500;
    spec.paint = paintNumber;
    spec.keepFrame = [](int frame) { return frame == 0 || frame == 499; };
    spec.withSound = true;
    spec.soundCodec = "libvorbis";
    const std::string path = folder + "/gap.mkv";
    qv::tools::writeVideo(path, spec);
    const Playback playback = play(path, 0.05);
    ASSERT_EQ(playback.shown.size(), 2u);
    EXPECT_NEAR(playback.shown.back().at, 499 / 25.0, 0.05 + 2 / 25.0);
    EXPECT_NEAR(secondsHeard(capture.left), 20, 0.15);
    RecordProperty("largest_queue_bytes", int(largestQueue));
    EXPECT_LE(largestQueue, std::size_t((qv::platform::VideoSound::kMostAheadSeconds + 0.5) * 48000 * 2 * 2));
}

// Stopped as the video resource stops (paused, rewound), nothing more is
// heard; played again, the sound starts again with the picture's start.
TEST_F(VideoPlaybackTest, AStoppedVideoIsSilentAndPlaysAgainFromItsStart) {
    if (!capture.ready()) GTEST_SKIP() << "no loopback sound device";
    Playback playback;
    std::unique_ptr<VideoDecoder> decoder = open(write(Clip{"stop.mkv", "mjpeg", "libvorbis", 25, 3}), playback);
    ASSERT_TRUE(decoder);
    qv::test::DecodedPlanes planes(*decoder);
    ASSERT_TRUE(decoder->doFrame());
    auto playFor = [&](double seconds) {
        for (double played = 0; played < seconds; played += 0.05) {
            step(playback, 0.05);
            if (decoder->waitForNext()) continue;
            decoder->nextFrame();
            ASSERT_TRUE(decoder->doFrame());
        }
    };
    playFor(1.0);
    decoder->pause(true);
    decoder->gotoFrame(1);
    // (OpenAL Soft fades a paused source out over its next few milliseconds.)
    const std::size_t stoppedAt = capture.left.size() + kMixRate / 100;
    step(playback, 0.5);
    EXPECT_EQ(secondsHeard({capture.left.begin() + std::ptrdiff_t(stoppedAt), capture.left.end()}), 0);
    decoder->pause(false);
    ASSERT_TRUE(decoder->doFrame());
    EXPECT_EQ(numberShown(planes), 0);
    const std::size_t playedAgainAt = capture.left.size();
    playFor(1.0);
    EXPECT_NEAR(secondsHeard({capture.left.begin() + std::ptrdiff_t(playedAgainAt), capture.left.end()}), 1.0, 0.1);
    EXPECT_NEAR(decoder->shownSeconds(), 1.0, 0.05 + 2 / 25.0);
}

// Played as soon as it is opened (a stopped video is opened again by its
// play, no frame decoded yet): the sound is heard from the play, and the
// clock is the sound's from there, not the wall's until the next step.
TEST_F(VideoPlaybackTest, AVideoPlayedAtItsOpenSoundsFromThePlay) {
    if (!capture.ready()) GTEST_SKIP() << "no loopback sound device";
    for (const char* name : {"open.avi", "open.mkv"}) {
        SCOPED_TRACE(name);
        Playback playback;
        std::unique_ptr<VideoDecoder> decoder = open(write(Clip{name, "mjpeg", "pcm_s16le", 25, 2}), playback);
        ASSERT_TRUE(decoder);
        decoder->pause(true);
        step(playback, 0.2);
        decoder->pause(false);
        const std::size_t playedAt = capture.left.size();
        step(playback, 0.2);
        EXPECT_NEAR(secondsHeard({capture.left.begin() + std::ptrdiff_t(playedAt), capture.left.end()}), 0.2, 0.03);
        EXPECT_NEAR(decoder->clockSeconds(), 0.2, 0.03);
        decoder.reset();
        capture.left.clear();
    }
}

// Looping starts the sound again from its first sample: a rewound Opus
// track once started at its second packet.
TEST_F(VideoPlaybackTest, ALoopedVideoIsHeardWholeEachTime) {
    if (!capture.ready()) GTEST_SKIP() << "no loopback sound device";
    for (const Clip& clip : {Clip{"loop.webm", "libvpx", "libopus", 25, 2}, Clip{"loop.avi", "mjpeg", "libmp3lame", 25, 2},
                             Clip{"loop.mkv", "mjpeg", "libvorbis", 25, 2}}) {
        capture.left.clear();
        const Playback playback = play(write(clip), 0.05, 0, 2);
        EXPECT_NEAR(secondsHeard(capture.left), 2 * clip.seconds, 0.15) << clip.name;
        EXPECT_EQ(playback.damage, "") << clip.name;
    }
}

// ---------------------------------------------------------------------
// Pictures come at their own times: variable-rate files (frames left out,
// their timestamps kept) and late players (long game frames) keep the
// timeline, and the picture stays with the sound.

struct Paced {
    Clip clip;
    double step;
};

class PictureTimes : public VideoPlaybackTest, public ::testing::WithParamInterface<Paced> {};

TEST_P(PictureTimes, FollowTheTimelineToTheEnd) {
    const Paced& row = GetParam();
    const Clip& clip = row.clip;
    const double frame = 1.0 / clip.framesPerSecond;
    const Playback playback = play(write(clip), row.step);
    ASSERT_GE(playback.shown.size(), 2u);
    EXPECT_EQ(playback.damage, "");
    const double slack = row.step + 2 * frame;
    for (const Playback::Shown& shown : playback.shown) {
        // Each picture is the one painted for its time, up when it is due.
        EXPECT_NEAR(shown.time, shown.number * frame, frame / 2) << "frame " << shown.number;
        EXPECT_GE(shown.at + 1e-9, shown.time) << "frame " << shown.number << " shown early";
        EXPECT_LE(shown.at, shown.time + slack) << "frame " << shown.number << " shown late";
    }
    // It ends on its last frame, on time.
    const int lastWritten = int(std::lround(clip.seconds * clip.framesPerSecond)) - 1;
    const int lastKept = clip.keepEvery ? lastWritten - std::max(0, lastWritten % 5 - (clip.keepEvery - 1)) : lastWritten;
    EXPECT_EQ(playback.shown.back().number, lastKept);
    EXPECT_NEAR(playback.shown.back().at, lastKept * frame, slack);
    // The figures, in the test's XML report.
    RecordProperty("length_error_ms", int(std::lround((playback.shown.back().at - lastKept * frame) * 1000)));
    if (*clip.soundCodec && capture.ready())
        RecordProperty("picture_to_sound_ms",
                       int(std::lround((playback.shown.back().time - playback.soundAtLast) * 1000)));
    if (*clip.soundCodec && capture.ready()) {
        // The sound was where the picture was.
        EXPECT_NEAR(playback.soundAtLast, playback.shown.back().time, slack);
        EXPECT_NEAR(secondsHeard(capture.left), clip.seconds, 0.15);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PictureTimes,
    ::testing::Values(
        // 24 of every 30 frames of a 30 fps recording, in Matroska and in AVI.
        Paced{{"vfr.mkv", "mjpeg", "", 30, 6, 4}, 0.016}, Paced{{"vfr.mkv", "mjpeg", "libvorbis", 30, 6, 4}, 0.05},
        Paced{{"vfr.avi", "mjpeg", "pcm_s16le", 30, 6, 4}, 0.05}, Paced{{"vfr.avi", "mjpeg", "", 30, 6, 4}, 0.2},
        // 60 fps on game frames of 33, 50 and 200 ms: fewer pictures, on time.
        Paced{{"fast.avi", "mjpeg", "", 60, 10}, 0.033}, Paced{{"fast.avi", "mjpeg", "", 60, 10}, 0.05},
        Paced{{"fast.avi", "mjpeg", "", 60, 10}, 0.2}, Paced{{"fast-sound.avi", "mpeg4", "pcm_s16le", 60, 10}, 0.2},
        Paced{{"fast-sound.mkv", "libvpx", "libopus", 60, 4}, 0.016},
        // A minute on slow game frames: nothing drifts over its length.
        Paced{{"long.mkv", "mjpeg", "libvorbis", 30, 60, 4}, 0.2}),
    [](const auto& info) {
        return rowName(info.param.clip) + "_" + std::to_string(int(std::lround(info.param.step * 1000))) + "ms";
    });

// ---------------------------------------------------------------------

// AVI writers count one frame more than they write beside a sound track:
// such a file is whole, and nothing is said of it.
TEST_F(VideoPlaybackTest, AnAviCountedOneHighBesideItsSoundEndsQuietly) {
    for (const int rate : {25, 60})
        for (const char* sound : {"libmp3lame", "aac", "libvorbis"}) {
            const Playback playback = play(write(Clip{"counted.avi", "mpeg4", sound, rate, 3}), 0.05);
            EXPECT_EQ(playback.damage, "") << sound << " at " << rate;
            ASSERT_FALSE(playback.shown.empty());
            EXPECT_EQ(playback.shown.back().number, 3 * rate - 1) << sound << " at " << rate;
        }
}

}  // namespace
