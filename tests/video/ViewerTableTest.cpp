// Videos as a viewer sees and hears them. Each row is a video written with
// FFmpeg's encoders (3 s of 320 x 240 at 30 frames a second, every frame
// painted with its own number, the sound a carrier whose loudness steps
// every 40 ms) and played where the game plays videos (the player panel,
// the intro, the loading screen) on game frames of 16, 50 or 200 ms, some
// paused and resumed or stopped and played again. As the game's frames go
// by in real time, the test renders the game's sound through OpenAL Soft's
// loopback device and reads back the picture shown. Then:
// - each picture shown is the one libavcodec, called here, decodes for that
//   time of the file's timeline (a frozen or skipped-ahead picture fails);
// - the captured sound is the track libavcodec decodes (correlation), it
//   starts on time, and at the end it is within two frames of the picture;
// - the video lasts its timeline (within two frames and a game frame,
//   which is as finely as a game frame can see its end);
// - nothing is said on the error stream.
// The table of docs/reference/video-formats.md is the table of rows here.
// Draws through OGRE's GL render system: needs a display (Xvfb in CI).
#include <gtest/gtest.h>

#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreImage.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreTextureManager.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include <AL/al.h>

#include "IntroPlayer.h"
#include "LoadingScreen.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/Video/PlayerManager.h"
#include "Quivrance/Resource/Video/Video.h"
#include "tests/support/LoopbackSound.h"
#include "tools/MediaWriters/VideoWriter.h"
#include "video/ReferenceDecoding.h"
#include "video/SoundMatch.h"
#include "video/VideoFixture.h"
#include "video/VideoRenderWindow.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qv::test::ReferenceDecoding;
using qv::test::Thumbnail;

constexpr int kWidth = 320, kHeight = 240, kRate = 30, kSourceFrames = 90;
constexpr int kWindowWidth = 160, kWindowHeight = 120;
constexpr int kCaptureRate = 48000;

enum class Rate { Constant, Variable, Dropped };
enum class Place { Panel, Intro, Loading };
enum class Interruption { None, PauseAndResume, StopAndPlay };

struct ViewerRow {
    std::string container;  // as the documentation names it
    std::string videoCodec;  // FFmpeg's encoder
    std::string soundCodec;  // FFmpeg's encoder; "" for a silent video
    Rate rate;
    Place place;
    int gameFrameMs;
    Interruption interruption = Interruption::None;
};

// Every container, codec, sound, kind of rate, place and game frame time
// appears; (container, codec, sound) is one row each.
const std::vector<ViewerRow>& viewerRows() {
    static const std::vector<ViewerRow> rows = {
        {"AVI", "mjpeg", "pcm_s16le", Rate::Constant, Place::Panel, 16},
        {"AVI", "mpeg4", "libmp3lame", Rate::Dropped, Place::Panel, 50, Interruption::PauseAndResume},
        {"AVI", "mpeg1video", "mp2", Rate::Constant, Place::Intro, 16},
        {"AVI", "ffv1", "aac", Rate::Constant, Place::Panel, 200, Interruption::StopAndPlay},
        {"AVI", "rawvideo", "", Rate::Constant, Place::Loading, 50},
        {"AVI", "libx264", "libmp3lame", Rate::Dropped, Place::Panel, 200},
        {"Matroska", "mpeg2video", "pcm_s16le", Rate::Variable, Place::Panel, 50},
        {"Matroska", "libtheora", "libvorbis", Rate::Constant, Place::Panel, 16, Interruption::StopAndPlay},
        {"Matroska", "libx265", "libopus", Rate::Variable, Place::Panel, 200, Interruption::PauseAndResume},
        {"Matroska", "libx264", "aac", Rate::Constant, Place::Intro, 50},
        {"Matroska", "ffv1", "libmp3lame", Rate::Constant, Place::Loading, 16},
        {"Matroska", "libaom-av1", "", Rate::Variable, Place::Panel, 50},
        {"WebM", "libvpx", "libvorbis", Rate::Constant, Place::Panel, 50, Interruption::PauseAndResume},
        {"WebM", "libvpx-vp9", "libopus", Rate::Variable, Place::Panel, 16},
        {"WebM", "libaom-av1", "libopus", Rate::Constant, Place::Loading, 200},
        {"WebM", "libvpx-vp9", "", Rate::Dropped, Place::Panel, 200},
        {"MPEG-PS", "mpeg1video", "mp2", Rate::Constant, Place::Panel, 16},
        {"MPEG-PS", "mpeg2video", "libmp3lame", Rate::Variable, Place::Panel, 50, Interruption::StopAndPlay},
        {"MPEG-PS", "mpeg2video", "", Rate::Dropped, Place::Intro, 200},
    };
    return rows;
}

std::string extensionOf(const std::string& container) {
    if (container == "AVI") return "avi";
    if (container == "Matroska") return "mkv";
    if (container == "WebM") return "webm";
    return "mpg";
}

std::string codecName(const std::string& encoder) {
    static const std::vector<std::pair<std::string, std::string>> names = {
        {"mjpeg", "Motion JPEG"}, {"mpeg4", "MPEG-4 Part 2"}, {"mpeg1video", "MPEG-1 (B-frames)"},
        {"mpeg2video", "MPEG-2 (B-frames)"}, {"ffv1", "FFV1"}, {"rawvideo", "raw YUV 4:2:0"},
        {"libx264", "H.264"}, {"libx265", "HEVC"}, {"libtheora", "Theora"}, {"libvpx", "VP8"},
        {"libvpx-vp9", "VP9"}, {"libaom-av1", "AV1"}, {"pcm_s16le", "PCM"}, {"mp2", "MP2"},
        {"libmp3lame", "MP3"}, {"aac", "AAC"}, {"libvorbis", "Vorbis"}, {"libopus", "Opus"}, {"", "none"}};
    for (const auto& [name, shown] : names)
        if (name == encoder) return shown;
    return encoder;
}

// The row as the documentation's table writes it.
std::string documentedLine(const ViewerRow& row) {
    return "| " + row.container + " | ." + extensionOf(row.container) + " | " + codecName(row.videoCodec) + " | " +
           codecName(row.soundCodec) + " |";
}

std::string rowFile(const ViewerRow& row) {
    std::string name = row.videoCodec + "-" + (row.soundCodec.empty() ? "silent" : row.soundCodec);
    std::replace(name.begin(), name.end(), '_', '-');
    return name + "." + extensionOf(row.container);
}

void PrintTo(const ViewerRow& row, std::ostream* out) { *out << rowFile(row); }

// The frames a recording of the kind keeps of the 30 a second written:
// variable rate keeps 24 of every 30 (one in five left out, timestamps
// kept, as phones record); dropped frames miss six in a row each second.
bool frameKept(Rate rate, int frame) {
    if (rate == Rate::Variable) return frame % 5 != 4;
    if (rate == Rate::Dropped) return frame % 30 < 12 || frame % 30 >= 18;
    return true;
}

// Frame i: its number in binary as eight bright or dark columns over the
// upper half, a colour of three over the lower half: any two frames of a
// second differ in a column 40 pixels wide.
void paintNumbered(int frame, qv::tools::VideoPicture& picture) {
    const std::uint8_t colours[3][3] = {{120, 90, 200}, {150, 200, 80}, {70, 160, 120}};
    picture.fill(colours[frame % 3][0], colours[frame % 3][1], colours[frame % 3][2]);
    for (int row = 0; row < picture.height / 2; ++row)
        for (int x = 0; x < picture.width; ++x) {
            const int bit = x * 8 / picture.width;
            picture.y[row * picture.yStride + x] = (frame >> (7 - bit)) & 1 ? 220 : 30;
        }
    for (int row = 0; row < picture.height / 4; ++row)
        for (int x = 0; x < (picture.width + 1) / 2; ++x) {
            picture.cb[row * picture.chromaStride + x] = 128;
            picture.cr[row * picture.chromaStride + x] = 128;
        }
}

// A 600 Hz carrier whose loudness steps every 40 ms to one of a shuffled
// few: where a piece of it lies in the track shows in its loudness alone.
double steppedCarrier(double seconds) {
    const auto step = std::uint32_t(seconds / 0.04);
    const std::uint32_t mixed = (step * 2654435761u) >> 27;  // 0 to 31
    return (0.05 + 0.3 * double(mixed) / 31.0) * std::sin(2 * M_PI * 600 * seconds);
}

void writeRowVideo(const ViewerRow& row, const std::string& path) {
    qv::tools::VideoSpec spec;
    spec.codec = row.videoCodec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.framesPerSecond = kRate;
    spec.frameCount = kSourceFrames;
    spec.keepFrame = [rate = row.rate](int frame) { return frameKept(rate, frame); };
    spec.paint = paintNumbered;
    spec.withSound = !row.soundCodec.empty();
    spec.soundCodec = row.soundCodec;
    spec.soundRate = 44100;
    spec.soundWave = steppedCarrier;
    const std::string& codec = row.videoCodec;
    if (codec == "mpeg1video" || codec == "mpeg2video") {
        spec.keyFrameInterval = 12;
        spec.maxBFrames = 2;
    } else if (codec != "mjpeg" && codec != "ffv1" && codec != "rawvideo") {
        spec.keyFrameInterval = 30;
    }
    if (codec == "libx264") spec.encoderOptions = {{"preset", "ultrafast"}};
    if (codec == "libx265") spec.encoderOptions = {{"preset", "ultrafast"}, {"x265-params", "log-level=none"}};
    if (codec == "libvpx" || codec == "libvpx-vp9") spec.encoderOptions = {{"deadline", "realtime"}, {"cpu-used", "8"}};
    if (codec == "libaom-av1") spec.encoderOptions = {{"cpu-used", "8"}, {"usage", "realtime"}};
    qv::tools::writeVideo(path, spec);
}

// What one game frame saw: the time on the video's timeline the frame
// stands at (the wall clock while playing, from the last start), where the
// captured sound then ends, and the picture on show. The picture is due
// anywhere from `earliest` to `latest`: the game frame may be held up
// between its start and the picture's read, and a video with sound follows
// the sound heard, which a starved device thread holds back a while.
struct Seen {
    double videoTime = 0;
    std::size_t soundEnd = 0;
    Thumbnail picture;
    double earliest = 0, latest = 0;
};

// What a place showed of a row: the game frames of the last start (and of
// the start before it, when the row stops and plays again), and how long
// the video lasted, its pauses left out (< 0: it never ended).
struct Played {
    std::vector<Seen> seen, before;
    double lasted = -1;
    bool loops = false;  // the loading screen plays its video round
    std::string expectedToSay;  // what the place says whatever the video
    std::size_t largestSoundQueue = 0;  // bytes; the panel's video tells it
};

qvtest::LoopbackSound* loopback = nullptr;
Ogre::RenderWindow* window = nullptr;
std::string* folder = nullptr;
std::string* screens = nullptr;

// Game frames every gameFrameMs of real time from the row's start. The
// sound is rendered as a device plays it: in periods of a few milliseconds
// as real time passes, whatever the game's thread is doing (opening a
// video, waiting for its next frame), so that the sources' offsets move on
// between game frames as they do on a sound card.
class GameFrames {
public:
    GameFrames(int gameFrameMs, bool soundLeads)
        : length(std::chrono::milliseconds(gameFrameMs)), soundLeads(soundLeads), device([this] { playSound(); }) {}
    ~GameFrames() { stopSound(); }
    // The seconds since the start, when the next frame is due.
    double next() {
        std::this_thread::sleep_until(start + ++count * length);
        const double wall = now();
        heardAtNext = heard();
        return wall;
    }
    // What the game frame that started at `wall` saw, its picture read now.
    Seen seen(double videoTime, double wall, Thumbnail picture) const {
        Seen at{videoTime, soundAt(wall), std::move(picture)};
        at.earliest = videoTime - (soundLeads ? std::max(0.0, wall - heardAtNext) : 0.0);
        at.latest = videoTime + (now() - wall);
        return at;
    }
    // Where the capture stands at `wall` seconds since the start (the
    // device renders up to the time now as it passes).
    static std::size_t soundAt(double wall) { return std::size_t(std::max(0.0, std::floor(wall * kCaptureRate))); }
    double now() const { return std::chrono::duration<double>(Clock::now() - start).count(); }
    // The capture is read after this.
    void stopSound() {
        stopping = true;
        if (device.joinable()) device.join();
    }

private:
    // Seconds of sound the device has played.
    double heard() const {
        std::lock_guard<std::mutex> lock(rendering);
        return double(loopback->captured().size()) / loopback->rate();
    }

    void playSound() {
        while (!stopping) {
            {
                std::lock_guard<std::mutex> lock(rendering);
                loopback->renderUntil(now());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    Clock::time_point start = Clock::now();
    Clock::duration length;
    bool soundLeads;
    double heardAtNext = 0;
    int count = 0;
    mutable std::mutex rendering;
    std::atomic<bool> stopping{false};
    std::thread device;
};

Thumbnail windowPicture(double x, double y, double width, double height) {
    std::vector<std::uint8_t> pixels(std::size_t(kWindowWidth) * kWindowHeight * 4);
    Ogre::PixelBox box(kWindowWidth, kWindowHeight, 1, Ogre::PF_BYTE_RGBA, pixels.data());
    window->copyContentsToMemory(box, box, Ogre::RenderTarget::FB_BACK);
    const int left = int(std::ceil(x)), top = int(std::ceil(y));
    return qv::test::thumbnailOf(pixels.data(), kWindowWidth * 4, 4, false, left, top,
                                 int(std::floor(x + width)) - left, int(std::floor(y + height)) - top);
}

// The video's texture as the panel draws it: GL keeps a rendered texture's
// rows from the bottom up, and OGRE's texture coordinates turn it upright.
Thumbnail texturePicture(const Ogre::TexturePtr& texture) {
    const std::size_t pitch = std::size_t(kWidth) * 4;
    std::vector<std::uint8_t> pixels(pitch * kHeight), upright(pixels.size());
    Ogre::PixelBox box(kWidth, kHeight, 1, Ogre::PF_A8R8G8B8, pixels.data());
    texture->getBuffer()->blitToMemory(box);
    for (int row = 0; row < kHeight; ++row)
        std::copy_n(pixels.data() + pitch * std::size_t(kHeight - 1 - row), pitch, upright.data() + pitch * std::size_t(row));
    return qv::test::thumbnailOf(upright.data(), int(pitch), 4, true, 0, 0, kWidth, kHeight);
}

// The player panel, as a script plays a video there: paused a while and
// resumed, or stopped and played again from its start, 1.2 s into it.
Played playInPanel(const ViewerRow& row, GameFrames& frames) {
    Played played;
    qv::core::Handle<qv::resource::Video> video(new qv::resource::Video(rowFile(row)));
    Ogre::TexturePtr texture = video->getTexture();
    auto* player = qv::resource::PlayerManager::getInstance();
    player->setVideo(video);
    video->setLoop(false);
    // The video's time starts when play has started its sound, which may
    // take a while (a play opens a stopped video's file again).
    double playedBefore = 0;
    player->play();
    double segmentStart = frames.now();
    bool interrupted = row.interruption == Interruption::None;
    for (double wall = frames.next(); wall < 15.0; wall = frames.next()) {
        video->update();
        const double videoTime = playedBefore + wall - segmentStart;
        if (!video->isPlaying()) {
            played.lasted = videoTime;
            break;
        }
        played.seen.push_back(frames.seen(videoTime, wall, texturePicture(texture)));
        if (interrupted || videoTime < 1.2) continue;
        interrupted = true;
        if (row.interruption == Interruption::PauseAndResume) {
            player->pause();
            const double pausedAt = wall;
            while ((wall = frames.next()) < pausedAt + 0.6) video->update();
            playedBefore = videoTime;
        } else {
            player->stop();
            played.before = std::move(played.seen);
            played.seen.clear();
            playedBefore = 0;
        }
        player->play();
        segmentStart = frames.now();
    }
    player->stop();
    played.largestSoundQueue = video->largestSoundQueueBytes();
    player->releaseVideo();
    return played;
}

// The intro with the row as its first video (the others left out, which
// it says); the main thread presents its frames at each game frame.
Played playAsIntro(const ViewerRow& row, GameFrames& frames) {
    Played played;
    fs::remove_all(*screens);
    const std::vector<std::string> files = qv::Intro_Win32::videoFiles(*screens, kWindowWidth, kWindowHeight);
    fs::create_directories(fs::path(files[0]).parent_path());
    fs::copy_file(*folder + "/" + rowFile(row), files[0]);
    qv::Intro_Win32 intro;
    frames.next();
    // Its first video's frames are due from the end of the start, which
    // opens the videos.
    intro.start();
    const double started = frames.now();
    for (double wall = frames.next(); wall < 15.0; wall = frames.next()) {
        if (intro.isFinished()) {
            played.lasted = wall - started;
            break;
        }
        // Before its first picture the window is the game's, not the intro's.
        if (intro.framesPresented() > 0)
            played.seen.push_back(frames.seen(wall - started, wall, windowPicture(0, 0, kWindowWidth, kWindowHeight)));
    }
    intro.stop();
    for (std::size_t i = 1; i < files.size(); ++i) played.expectedToSay += files[i];
    return played;
}

// The loading screen with the row as its video, for a round and a half.
Played playAsLoadingScreen(const ViewerRow& row, GameFrames& frames, double length) {
    Played played;
    played.loops = true;
    fs::remove_all(*screens);
    const std::string file = qv::LoadingManagerImpl_Win32::videoFile(*screens, false);
    fs::create_directories(fs::path(file).parent_path());
    fs::copy_file(*folder + "/" + rowFile(row), file);
    const qv::LoadingLayout layout = qv::LoadingLayout::forSize(kWindowWidth, kWindowHeight, kWidth, kHeight);
    qv::LoadingManagerImpl_Win32 screen;
    frames.next();
    screen.start("");
    const double started = frames.now();
    for (double wall = frames.next(); wall < started + length * 1.5; wall = frames.next()) {
        if (!screen.isPlaying()) break;
        played.seen.push_back(frames.seen(wall - started, wall,
                                          windowPicture(layout.videoX * kWindowWidth, layout.videoY * kWindowHeight,
                                                        kWidth * layout.videoXScale, kHeight * layout.videoYScale)));
    }
    screen.stop();
    played.expectedToSay = qv::LoadingManagerImpl_Win32::imageFile(*screens, false);
    return played;
}

// The lines said that are not the place's own (the intro's videos left
// out, the loading screen's picture missing), which name their files.
std::string unexpectedLines(const std::string& said, const std::string& expectedNames) {
    std::istringstream lines(said);
    std::string unexpected;
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        const std::string named = line.rfind("Data error in ", 0) == 0 && colon != std::string::npos
                                      ? line.substr(14, colon - 14)
                                      : std::string();
        if (named.empty() || expectedNames.find(named) == std::string::npos) unexpected += line + "\n";
    }
    return unexpected;
}

class ViewerTableTest : public ::testing::TestWithParam<ViewerRow> {
protected:
    static void SetUpTestSuite() {
        if (!std::getenv("DISPLAY")) return;
        loopback = new qvtest::LoopbackSound(kCaptureRate);
        folder = new std::string(qv::test::makeScratchFolder("viewer"));
        screens = new std::string(qv::test::makeScratchFolder("viewerScreens"));
        // The encoders' chatter is theirs; the error stream read is the game's.
        const int logLevel = av_log_get_level();
        av_log_set_level(AV_LOG_FATAL);
        for (const ViewerRow& row : viewerRows()) writeRowVideo(row, *folder + "/" + rowFile(row));
        av_log_set_level(logLevel);
        window = qvtest::startVideoRenderWindow("viewerTableTests", *folder);
        qv::core::LuaManager::getInstance();
        qv::core::LocalizationManager::getInstance();
        lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
        const std::string config = "config = { videoPath = '" + *screens + "', imagePath = '" + *screens +
                                   "', window_width = " + std::to_string(kWindowWidth) +
                                   ", window_height = " + std::to_string(kWindowHeight) + " }";
        if (qv::core::runChunk("config", config, L)) std::abort();
        lua_settop(L, 0);
    }
    static void TearDownTestSuite() {
        if (folder) fs::remove_all(*folder);
        if (screens) fs::remove_all(*screens);
    }
    void SetUp() override {
        if (!window) GTEST_SKIP() << "no display";
        ASSERT_TRUE(loopback->available()) << "this OpenAL has no loopback device";
        loopback->clear();
        qv::core::forgetReportedLines();
    }
};

// What the report gives of a row.
struct Figures {
    double worstPictureLag = 0;  // seconds the picture shown stood from the one due
    double lengthError = 0;      // seconds it lasted beyond its timeline
    double endOffset = 0;        // picture minus sound at the end, seconds
    double correlation = 0;      // the closing second of sound against the track
    double startOffset = 0;      // where the sound stood in its track 0.1 s in, against the time
};

TEST_P(ViewerTableTest, ShowsAndSoundsItsTimeline) {
    const ViewerRow& row = GetParam();
    const std::string file = *folder + "/" + rowFile(row);
    const int logLevel = av_log_get_level();
    av_log_set_level(AV_LOG_FATAL);  // what the test's own decoding says is no concern of the game's
    const ReferenceDecoding reference = qv::test::decodeReference(file, kCaptureRate);
    av_log_set_level(logLevel);
    ASSERT_FALSE(reference.pictures.empty());
    ASSERT_EQ(reference.sound.empty(), row.soundCodec.empty());
    const double frame = 1.0 / kRate, tick = row.gameFrameMs / 1000.0, length = reference.length();

    testing::internal::CaptureStderr();
    GameFrames frames(row.gameFrameMs, !row.soundCodec.empty());
    Played played = row.place == Place::Panel   ? playInPanel(row, frames)
                    : row.place == Place::Intro ? playAsIntro(row, frames)
                                                : playAsLoadingScreen(row, frames, length);
    frames.stopSound();
    EXPECT_EQ(unexpectedLines(testing::internal::GetCapturedStderr(), played.expectedToSay), "");

    // Each picture shown is the one due then (a looping video's time taken
    // round its length); the loading screen's first round ends where its
    // pictures start again.
    // What the viewer sees may stand two frames off its time (and a little
    // for the test thread's own scheduling), wherever it is drawn.
    const double pictureSlack = 2 * frame + 0.05;
    Figures figures;
    int wrong = 0;
    std::ostringstream wrongPictures;
    std::size_t lastShown = 0;
    const Seen* lastOfRound = nullptr;
    for (const std::vector<Seen>* run : {&played.before, &played.seen})
        for (const Seen& at : *run) {
            double distance = 0;
            const std::size_t shown = reference.closest(at.picture, &distance);
            const double time = played.loops ? std::fmod(at.videoTime, length) : at.videoTime;
            const double due = reference.pictures[reference.dueAt(time)].time;
            // Shown early, by how much; shown late, by how long after its
            // successor was due (a picture before a gap in the timestamps
            // stands until the gap ends).
            const double from = reference.pictures[shown].time;
            const double until = shown + 1 < reference.pictures.size() ? reference.pictures[shown + 1].time : length;
            const double earliest = time - (at.videoTime - at.earliest), latest = time + (at.latest - at.videoTime);
            double lag = from > latest ? from - latest : std::max(0.0, earliest - until);
            if (played.loops) lag = std::min(lag, std::fabs(length - lag));
            figures.worstPictureLag = std::max(figures.worstPictureLag, lag);
            if ((distance > 12 || lag > pictureSlack) && ++wrong <= 5)
                wrongPictures << " at " << at.videoTime << " s the picture of " << reference.pictures[shown].time
                              << " s (" << distance << " from it), due " << due << " s (drawn "
                              << at.earliest << " to " << at.latest << " s);";
            if (played.loops && played.lasted < 0 && shown + 10 < lastShown) played.lasted = at.videoTime;
            // The picture still moving: past its last frame's time it stands still by right.
            if ((!played.loops || played.lasted < 0) && at.videoTime < length - frame && run == &played.seen)
                lastOfRound = &at;
            lastShown = shown;
        }
    EXPECT_EQ(wrong, 0) << wrongPictures.str();

    ASSERT_GE(played.lasted, 0) << "it never ended";
    figures.lengthError = played.lasted - length;
    EXPECT_NEAR(played.lasted, length, 2 * frame + tick) << "its timeline is " << length << " s";

    if (!row.soundCodec.empty()) {
        // The opening second: the sound starts with the picture, not
        // skipped ahead nor late.
        const std::vector<Seen>& first = played.before.empty() ? played.seen : played.before;
        ASSERT_FALSE(first.empty());
        const std::size_t second = std::size_t(kCaptureRate);
        const std::size_t start = first.front().soundEnd + second / 10;
        const double wallThen = first.front().videoTime + 0.1;
        const qv::test::SoundMatch opening = qv::test::matchSound(
            loopback->captured(), start, second, reference.sound, kCaptureRate, wallThen - 0.6, wallThen + 0.6);
        figures.startOffset = reference.soundStart + opening.trackSeconds - wallThen;
        EXPECT_GT(opening.correlation, 0.9) << "the opening second sounds unlike its track";
        EXPECT_NEAR(figures.startOffset, 0, 2 * frame + tick) << "the sound starts away from its time";
    }
    if (!row.soundCodec.empty() && lastOfRound) {
        // The closing second of sound against the track, and where it
        // stands against the picture then.
        const std::size_t second = std::size_t(kCaptureRate);
        const std::size_t start = lastOfRound->soundEnd > second ? lastOfRound->soundEnd - second : 0;
        const double expected = lastOfRound->videoTime - 1.0 - reference.soundStart;
        const qv::test::SoundMatch closing = qv::test::matchSound(loopback->captured(), start, second, reference.sound,
                                                                  kCaptureRate, expected - 0.6, expected + 0.6);
        const double soundThen = reference.soundStart + closing.trackSeconds +
                                 double(lastOfRound->soundEnd - start) / kCaptureRate;
        figures.endOffset = reference.pictures[reference.closest(lastOfRound->picture, nullptr)].time - soundThen;
        figures.correlation = closing.correlation;
        EXPECT_GT(closing.correlation, 0.9) << "the closing second sounds unlike its track";
        // The picture on show started at most a frame before the sound's time.
        EXPECT_NEAR(figures.endOffset, -frame / 2, 2 * frame) << "picture and sound apart at the end";
    }
    std::printf("[ figures  ] %-28s %3d ms: picture lag %.3f s, length error %+.3f s, end offset %+.3f s, "
                "sound start %+.3f s, correlation %.3f%s\n",
                rowFile(row).c_str(), row.gameFrameMs, figures.worstPictureLag, figures.lengthError,
                figures.endOffset, figures.startOffset, figures.correlation,
                row.place == Place::Panel
                    ? (", sound queue at most " + std::to_string(played.largestSoundQueue) + " bytes").c_str()
                    : "");
}

std::string rowName(const ::testing::TestParamInfo<ViewerRow>& info) {
    std::string name = rowFile(info.param);
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, ViewerTableTest, ::testing::ValuesIn(viewerRows()), rowName);

// The capture hears what OpenAL plays, sample for sample: a source
// playing the carrier from a buffer is found in the track where it started.
TEST(LoopbackSoundTest, CapturesWhatASourcePlays) {
    qvtest::LoopbackSound capture(kCaptureRate);
    ASSERT_TRUE(capture.available());
    std::vector<float> track(std::size_t(kCaptureRate) * 2);
    std::vector<std::int16_t> pcm(track.size());
    for (std::size_t i = 0; i < track.size(); ++i) {
        track[i] = float(steppedCarrier(double(i) / kCaptureRate));
        pcm[i] = std::int16_t(std::lround(track[i] * 32767));
    }
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * 2), kCaptureRate);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    capture.render(std::size_t(kCaptureRate / 4));  // silence before it plays
    alSourcePlay(source);
    capture.render(track.size());
    const qv::test::SoundMatch match = qv::test::matchSound(capture.captured(), std::size_t(kCaptureRate / 2),
                                                            std::size_t(kCaptureRate / 2), track, kCaptureRate, 0, 1.5);
    EXPECT_GT(match.correlation, 0.99);
    EXPECT_NEAR(match.trackSeconds, 0.25, 2.0 / kCaptureRate);
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
}

// The documentation's table of what plays is this table.
TEST(VideoFormatsDocument, ListsTheRowsOfTheTable) {
    std::ifstream document(std::string(QV_SOURCE_DIR) + "/docs/reference/video-formats.md");
    ASSERT_TRUE(document) << "docs/reference/video-formats.md is missing";
    std::vector<std::string> documented, expected;
    for (std::string line; std::getline(document, line);)
        if (line.rfind("| ", 0) == 0 && line.find("---") == std::string::npos && line.rfind("| Container", 0) != 0)
            documented.push_back(line);
    for (const ViewerRow& row : viewerRows()) expected.push_back(documentedLine(row));
    EXPECT_EQ(documented, expected);
}

}  // namespace
