// The demo draws its level: the built launcher runs a copy of the demo game on
// a virtual display of its own (Xvfb), and dumps of its window (xwd) are read
// by colour: the level's parts, the crates that fall between two dumps, and
// the sparks on the player's back; the menu movie over the level; and the
// dialog's subtitles, in a band of the window read through Xlib.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DemoColours.h"
#include "tests/support/OwnDisplay.h"
#include "WindowBand.h"
#include "XwdImage.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// The launcher's window: the top-level window of the size the demo asks for
// (800x600) on the test's display. Empty when none is mapped.
std::string launcherWindowId(const std::string& display) {
    std::istringstream tree(commandOutput("DISPLAY=" + display + " xwininfo -root -children 2>/dev/null"));
    for (std::string line; std::getline(tree, line);) {
        if (line.find(" 800x600+") == std::string::npos) continue;
        std::istringstream words(line);
        std::string id;
        words >> id;
        if (id.rfind("0x", 0) == 0) return id;
    }
    return "";
}

qvtest::RgbImage dumpWindow(const std::string& display, const std::string& id, const fs::path& file,
                            std::string& error) {
    const std::string command = "DISPLAY=" + display + " xwd -silent -id " + id + " -out '" + file.string() + "' 2>&1";
    const std::string complaint = commandOutput(command);
    qvtest::RgbImage image = qvtest::readXwd(file.string(), error);
    if (!complaint.empty()) error += " (xwd: " + complaint + ")";
    return image;
}

class DemoRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_demo_renderXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work = pattern;
        // The demo writes its save slot next to its start script: run a copy.
        fs::copy(QV_DEMO_DIR, work / "demo", fs::copy_options::recursive);
        for (const auto& entry : fs::directory_iterator(work / "demo"))
            if (entry.path().extension() == ".sav") fs::remove(entry.path());
    }

    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(work, ignored);
    }

    void start(const std::vector<std::string>& args) {
        const std::string program = QV_LAUNCHER_BINARY;
        const fs::path cwd = work / "demo";
        output = work / "launcher-output.txt";
        pid = fork();
        if (pid == 0) {
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || chdir(cwd.c_str()) != 0) _exit(126);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("ALSOFT_DRIVERS", "null", 0);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }

    // Runs the demo for `seconds` of game time on a display of its own and
    // waits until its level is linked; `window` is then the launcher's.
    void startLevel(int seconds) {
        ASSERT_FALSE(display.empty()) << "Xvfb (package xvfb) did not start";
        // Output unbuffered, so the test sees the demo's progress at once; the
        // demo leaves by itself after its seconds of game time.
        start({"qvlauncher.lua", "io.stdout:setvbuf('no')", "demoSeconds=" + std::to_string(seconds),
               "demo_verbose=true"});
        ASSERT_TRUE(waitForOutput("level linked", 60s)) << readFile(output);
        window = launcherWindowId(display);
        ASSERT_FALSE(window.empty()) << "no 800x600 window\n"
                                     << commandOutput("DISPLAY=" + display + " xwininfo -root -children")
                                     << readFile(output);
    }

    // Waits for a line of the launcher's output; false when the launcher
    // ended or the time ran out first.
    bool waitForOutput(const std::string& text, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (readFile(output).find(text) != std::string::npos) return true;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return readFile(output).find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    int waitForExit(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        if (pid > 0) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path work;
    fs::path output;
    const qvtest::OwnDisplay ownDisplay;
    const std::string display = ownDisplay.name();
    std::string window;
    pid_t pid = -1;
    int status = 0;
};

// The game draws the level (the intro and the loading screen come first) and
// the first crates have fallen into view: the ground covers a tenth of the
// window and crates a thousandth.
bool levelShows(const qvtest::RgbImage& image) {
    const size_t total = size_t(image.width) * size_t(image.height);
    const auto counts = qvtest::demoPartCounts(image);
    return !image.rgb.empty() && counts[size_t(qvtest::DemoPart::Ground)] > total / 10 &&
           counts[size_t(qvtest::DemoPart::Crate)] > total / 1000;
}

// The window's content once the level shows: dumps until it does.
qvtest::RgbImage dumpOnceTheLevelShows(const std::string& display, const std::string& window, const fs::path& file,
                                       std::string& error) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    qvtest::RgbImage image;
    do {
        image = dumpWindow(display, window, file, error);
        if (levelShows(image)) break;
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return image;
}

std::string describe(const qvtest::RgbImage& image) {
    const auto counts = qvtest::demoPartCounts(image);
    const char* names[] = {"ground", "wall", "pillar", "crate", "spark", "other"};
    std::string text;
    for (size_t i = 0; i < counts.size(); ++i) text += std::string(names[i]) + " " + std::to_string(counts[i]) + " ";
    return text;
}

TEST_F(DemoRenderTest, TheLevelTheFallingCratesAndTheSparksAreDrawn) {
    ASSERT_NO_FATAL_FAILURE(startLevel(12));
    std::string error;
    const qvtest::RgbImage first = dumpOnceTheLevelShows(display, window, work / "first.xwd", error);
    ASSERT_FALSE(first.rgb.empty()) << error;
    // A new crate falls every second and a half: within a few seconds two
    // dumps a moment apart show one on its way down.
    qvtest::RgbImage before = first, after;
    size_t moved = 0;
    const auto deadline = std::chrono::steady_clock::now() + 8s;
    do {
        std::this_thread::sleep_for(300ms);
        after = dumpWindow(display, window, work / "second.xwd", error);
        ASSERT_FALSE(after.rgb.empty()) << error;
        moved = qvtest::pixelsOfPartChanged(before, after, qvtest::DemoPart::Crate);
        before = after;
    } while (moved <= size_t(first.width) * size_t(first.height) / 2000 && std::chrono::steady_clock::now() < deadline);
    const qvtest::RgbImage& second = after;

    // The level: ground, walls, pillars and crates each in their own colour.
    const size_t total = size_t(first.width) * size_t(first.height);
    const auto counts = qvtest::demoPartCounts(first);
    using qvtest::DemoPart;
    EXPECT_GT(counts[size_t(DemoPart::Ground)], total / 10) << describe(first);
    EXPECT_GT(counts[size_t(DemoPart::Wall)], total / 100) << describe(first);
    EXPECT_GT(counts[size_t(DemoPart::Pillar)], total / 200) << describe(first);
    EXPECT_GT(counts[size_t(DemoPart::Crate)], total / 1000) << describe(first);
    // A falling crate moved between two dumps; the sparks drew.
    EXPECT_GT(moved, total / 2000) << describe(first) << "/ " << describe(second);
    EXPECT_GT(counts[size_t(DemoPart::Spark)] + qvtest::demoPartCounts(second)[size_t(DemoPart::Spark)], 100u)
        << describe(first) << "/ " << describe(second);

    EXPECT_EQ(waitForExit(60s), 0) << readFile(output);
    const std::string everything = readFile(output);
    EXPECT_NE(everything.find("frames, "), std::string::npos) << everything;
    EXPECT_EQ(everything.find("not shut down"), std::string::npos) << everything;
}

// Pixels of the subtitles' text: white, in the band at the bottom of the
// window where the subtitles movie shows its line (demo/movies).
struct SubtitleLine {
    static constexpr int left = 40, top = 532, right = 760, bottom = 576;
    std::vector<bool> lit;
    size_t count = 0;
};

// The band's pixels, read from the window alone: a whole-window dump takes
// too long on a loaded machine to catch a line that shows for 1.4 s.
SubtitleLine subtitleLine(const qvtest::WindowBand& band, const std::string& window, std::string& error) {
    SubtitleLine line;
    const qvtest::RgbImage strip =
        band.grab(window, SubtitleLine::left, SubtitleLine::top, SubtitleLine::right - SubtitleLine::left,
                  SubtitleLine::bottom - SubtitleLine::top, error);
    for (int y = 0; y < strip.height; ++y)
        for (int x = 0; x < strip.width; ++x) {
            const std::uint8_t* p = strip.at(x, y);
            const bool white = p[0] > 220 && p[1] > 220 && p[2] > 220;
            line.lit.push_back(white);
            line.count += white;
        }
    return line;
}

size_t litDifference(const SubtitleLine& a, const SubtitleLine& b) {
    size_t differ = 0;
    for (size_t i = 0; i < a.lit.size() && i < b.lit.size(); ++i) differ += a.lit[i] != b.lit[i];
    return differ;
}

// The menu movie over the level, and the subtitles of the dialog that
// greets the player: its two lines shown in turn at their markers' times
// (0.2 s and 1.6 s into the dialog), then hidden by the blank marker (4.2 s).
TEST_F(DemoRenderTest, TheMenuAndTheDialogSubtitlesAreDrawnOverTheLevel) {
    ASSERT_NO_FATAL_FAILURE(startLevel(14));
    // The voice starts two seconds after the level is linked, whether the
    // level shows by then or not (a loaded machine draws late): from the
    // link on, one series of dumps looks for both, until the level has shown
    // and the dialog has said both lines and fallen silent again.
    // The subtitle band is read every 50 ms; the whole window, slow to dump,
    // once a second until the level shows.
    std::string error;
    const qvtest::WindowBand band(display);
    qvtest::RgbImage level;
    std::vector<SubtitleLine> shown;
    bool hiddenAfter = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    auto nextDump = std::chrono::steady_clock::now();
    while (!(hiddenAfter && !level.rgb.empty()) && std::chrono::steady_clock::now() < deadline) {
        if (level.rgb.empty() && std::chrono::steady_clock::now() >= nextDump) {
            qvtest::RgbImage image = dumpWindow(display, window, work / "dump.xwd", error);
            ASSERT_FALSE(image.rgb.empty()) << error;
            if (levelShows(image)) level = std::move(image);
            nextDump = std::chrono::steady_clock::now() + 1s;
        }
        SubtitleLine line = subtitleLine(band, window, error);
        ASSERT_FALSE(line.lit.empty()) << error;
        if (line.count > 300)
            shown.push_back(std::move(line));
        else if (!shown.empty() && line.count < 30)
            hiddenAfter = true;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(level.rgb.empty()) << "the level never showed\n" << readFile(output);
    // The menu's title bar, orange (#f0b030) over the level's top-left corner.
    const std::uint8_t* bar = level.at(100, 17);
    EXPECT_GT(bar[0], 200);
    EXPECT_GT(bar[1], 140);
    EXPECT_LT(bar[1], 210);
    EXPECT_LT(bar[2], 90);
    // The menu's picture: its script fills a 42 x 14 clip at (210, 32) with
    // the 14 x 14 mark image (orange, pale edge), which repeats three times
    // across it; the panel (#14202e) shows around it.
    for (int x : {217, 245}) {
        const std::uint8_t* mark = level.at(x, 39);
        EXPECT_GT(mark[0], 200) << x;
        EXPECT_GT(mark[1], 140) << x;
        EXPECT_LT(mark[1], 210) << x;
        EXPECT_LT(mark[2], 90) << x;
    }
    const std::uint8_t* edge = level.at(224, 39);
    EXPECT_GT(edge[2], 150);  // the pale edge between the first two marks
    const std::uint8_t* panel = level.at(205, 39);
    EXPECT_LT(panel[0], 80);

    ASSERT_FALSE(shown.empty()) << "no subtitle line was drawn\n" << readFile(output);
    // The second marker's text replaced the first one's.
    size_t mostDifferent = 0;
    for (const SubtitleLine& line : shown) mostDifferent = std::max(mostDifferent, litDifference(shown.front(), line));
    EXPECT_GT(mostDifferent, 300u) << shown.size() << " dumps showed one text only";
    EXPECT_TRUE(hiddenAfter) << "the subtitle line stayed";
    EXPECT_NE(readFile(output).find("dialog"), std::string::npos);
}

}  // namespace
