// `gmvrun MOVIE --frames N`: plays a movie headless through the movie root;
// exit 0 when it played, 2 with a message when it could not.
#include "PlayerFixture.h"
#include "tests/support/HostileFileNames.h"
#include "tools/TextureWriters/JpegWriter.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <cstdio>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv::swf;

namespace {

struct RunResult { int status; std::string out; };

#if defined(__SANITIZE_ADDRESS__)
#define RUNNER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNNER_ADDRESS_SANITIZER 1
#endif
#endif

// With a limit of CPU seconds, a runner that loops is killed when it has used
// them (status 137) and one that blocks ends after ten times as long by the
// clock (status 124): a loaded machine stretches the clock, not the work a
// run does. With a memory limit (KiB of address space), one that
// grows past it fails. A runner built with AddressSanitizer (the tests' own
// tree) reserves terabytes of address space for its shadow memory at start,
// so there the memory limit is left off (the sanitizer checks the
// allocations, the Release tests check the limit), and its CPU limit is three
// times as long, as the sanitized runner does more work.
RunResult RunGmvrun(const std::string& args, bool stderrToo = true, int cpuLimitSeconds = 0,
                    long memoryLimitKiB = 0)
{
#ifdef RUNNER_ADDRESS_SANITIZER
    memoryLimitKiB = 0;
    cpuLimitSeconds *= 3;
#endif
    RunResult r{-1, ""};
    std::string cmd = (memoryLimitKiB > 0 ? "ulimit -v " + std::to_string(memoryLimitKiB) + "; " : std::string()) +
                      (cpuLimitSeconds > 0 ? "ulimit -t " + std::to_string(cpuLimitSeconds) + "; timeout " +
                                                 std::to_string(10 * cpuLimitSeconds) + " "
                                           : std::string()) +
                      std::string(GMVRUN_PATH) + " " + args + (stderrToo ? " 2>&1" : " 2>/dev/null");
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), p))
        r.out += buffer;
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace

TEST_F(PlayerTest, RunnerPlaysFramesAndReportsBadInput)
{
    MovieWriter m = Movie(2);
    m.Add(kSetBackgroundColor, tags::SetBackgroundColor(0x12, 0x34, 0x56))
        .Add(kDefineShape, tags::DefineShapeRect(1, {0, 20, 0, 20}, 0, 0, 0))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 1))
        .Add(kDoAction, ActionAssembler().PushString("first").Op(aTrace).End().Finish())
        .ShowFrame()
        .Add(kPlaceObject2, tags::PlaceObject2(2, 1))
        .Add(kDoAction, ActionAssembler().PushString("second").Op(aTrace).End().Finish())
        .ShowFrame()
        .End();
    std::string path = Dir + "/run.swf";
    ASSERT_TRUE(WriteFile(path, m.Build()));

    // Standard output holds the traces and nothing else.
    RunResult ok = RunGmvrun("'" + path + "' --frames 3", false);
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_EQ(ok.out, "first\nsecond\nfirst\n");
    // The summary goes to the error stream: frame 3 wrapped to the first
    // frame, where the depth-2 shape is gone.
    RunResult all = RunGmvrun("'" + path + "' --frames 3");
    EXPECT_NE(all.out.find("timeline frame 1, 1 on display list, background #123456, looped"), std::string::npos)
        << all.out;

    const char* bad[] = {"--frames 0", "--frames x", "--frames -3", "--frames 5x"};
    for (const char* b : bad) {
        RunResult r = RunGmvrun("'" + path + "' " + b);
        EXPECT_EQ(r.status, 2) << b;
        EXPECT_NE(r.out.find("--frames wants a whole number"), std::string::npos) << r.out;
    }
    RunResult missing = RunGmvrun("'" + Dir + "/none.swf' --frames 2");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.out.find("cannot open"), std::string::npos) << missing.out;
    std::string junk = Dir + "/junk.swf";
    ASSERT_TRUE(WriteFile(junk, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'}));
    RunResult broken = RunGmvrun("'" + junk + "' --frames 2");
    EXPECT_EQ(broken.status, 2) << broken.out;
    // The information mode keeps working.
    EXPECT_EQ(RunGmvrun("--info '" + path + "'").status, 0);
}

// The two font settings a game may install on its loader: with
// --compact-fonts the movie's font is compacted as it loads, with
// --pack-glyphs its glyphs are packed into textures when it binds; the
// runner counts both, and the scripts see the same movie.
TEST_F(PlayerTest, RunnerInstallsTheFontCompactionAndGlyphPackingSettings)
{
    MovieWriter m = Movie(1);
    m.Add(kDefineFont2, tags::DefineFontFull(1, OneGlyphFont()))
        .Add(kDoAction, ActionAssembler().PushString("played").Op(aTrace).End().Finish())
        .ShowFrame()
        .End();
    const std::string path = Dir + "/fonts.swf";
    ASSERT_TRUE(WriteFile(path, m.Build()));
    struct Case
    {
        const char* Options;
        const char* Report;
    };
    const Case cases[] = {
        {"", nullptr},
        {"--compact-fonts", "gmvrun: 1 fonts, 1 compacted, 0 with packed glyph textures"},
        {"--pack-glyphs", "gmvrun: 1 fonts, 0 compacted, 1 with packed glyph textures"},
        {"--compact-fonts --pack-glyphs", "gmvrun: 1 fonts, 1 compacted, 1 with packed glyph textures"},
    };
    for (const Case& c : cases) {
        RunResult r = RunGmvrun("'" + path + "' --frames 1 " + c.Options);
        EXPECT_EQ(r.status, 0) << c.Options << "\n" << r.out;
        EXPECT_NE(r.out.find("played\n"), std::string::npos) << c.Options << "\n" << r.out;
        if (c.Report)
            EXPECT_NE(r.out.find(c.Report), std::string::npos) << c.Options << "\n" << r.out;
        else
            EXPECT_EQ(r.out.find("compacted"), std::string::npos) << r.out;
    }
}

// A glyph that is a closed walk of 400 straight edges, each step within
// 500 units either way (the second half retraces the first half's steps
// backward in a shuffled order), rasterised for its texture: its rows hold
// many cells, several in one column.
TEST_F(PlayerTest, RunnerPacksTheGlyphsOfAWanderingOutline)
{
    for (unsigned seed : {11u, 42u, 61u}) {
        std::mt19937 random(seed);
        std::vector<std::pair<int32_t, int32_t>> steps;
        for (int i = 0; i < 200; ++i)
            steps.push_back({int32_t(random() % 1001) - 500, int32_t(random() % 1001) - 500});
        std::vector<std::pair<int32_t, int32_t>> back;
        for (const auto& st : steps)
            back.push_back({-st.first, -st.second});
        std::shuffle(back.begin(), back.end(), random);
        steps.insert(steps.end(), back.begin(), back.end());
        GlyphOutline::Contour contour;
        contour.startX = 10000;
        contour.startY = -10000;
        int32_t x = contour.startX, y = contour.startY;
        for (const auto& st : steps) {
            x += st.first;
            y += st.second;
            GlyphOutline::Segment segment;
            segment.x = x;
            segment.y = y;
            contour.segments.push_back(segment);
        }
        FontDesc font = OneGlyphFont("Walk");
        font.glyphs[0].contours = {contour};
        font.ascent = 16000;
        font.descent = 4000;
        MovieWriter m = Movie(1);
        m.Add(kDefineFont3, tags::DefineFontFull(1, font))
            .Add(kDoAction, ActionAssembler().PushString("played").Op(aTrace).End().Finish())
            .ShowFrame()
            .End();
        const std::string path = Dir + "/walk" + std::to_string(seed) + ".swf";
        ASSERT_TRUE(WriteFile(path, m.Build()));
        RunResult r = RunGmvrun("'" + path + "' --frames 1 --pack-glyphs", true, 60);
        EXPECT_EQ(r.status, 0) << "seed " << seed << "\n" << r.out;
        EXPECT_NE(r.out.find("gmvrun: 1 fonts, 0 compacted, 1 with packed glyph textures"), std::string::npos)
            << "seed " << seed << "\n" << r.out;
    }
}

// A movie reads the files of its own folder and below; a path that climbs out
// of it (or an absolute one) is refused with a message and loads nothing.
TEST_F(PlayerTest, RunnerKeepsLoadsInsideTheMoviesFolder)
{
    const std::string folder = Dir + "/movie";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/data").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(folder + "/data/inside.txt", Bytes{'a', '=', '1'}));
    ASSERT_TRUE(WriteFile(Dir + "/secret.txt", Bytes{'s', '=', '2'}));
    ActionAssembler load;
    for (const std::string& url : {std::string("data/inside.txt"), std::string("../secret.txt"), Dir + "/secret.txt"})
        load.Push({ActionAssembler::Value::Str(url), ActionAssembler::Value::Str("_root")}).Raw(aGetUrl2, {0xC0});
    MovieWriter m = Movie(2);
    m.Add(kDoAction, load.End().Finish())
        .ShowFrame()
        .Add(kDoAction, ActionAssembler().PushString("a").Op(aGetVariable).Op(aTrace).PushString("s")
                            .Op(aGetVariable).Op(aTrace).End().Finish())
        .ShowFrame()
        .End();
    const std::string path = folder + "/loads.swf";
    ASSERT_TRUE(WriteFile(path, m.Build()));

    RunResult traces = RunGmvrun("'" + path + "' --frames 2", false);
    EXPECT_EQ(traces.status, 0);
    EXPECT_EQ(traces.out, "1\nundefined\n");
    RunResult all = RunGmvrun("'" + path + "' --frames 2");
    EXPECT_NE(all.out.find("/../secret.txt' lies outside the movie's folder; not opened"), std::string::npos)
        << all.out;
    EXPECT_NE(all.out.find("Error: '" + Dir + "/secret.txt' lies outside the movie's folder"), std::string::npos)
        << all.out;

    // A file that is not there is named as missing, inside the folder or not.
    ActionAssembler missing;
    for (const std::string& url : {std::string("data/none.txt"), std::string("../none.txt")})
        missing.Push({ActionAssembler::Value::Str(url), ActionAssembler::Value::Str("_root")}).Raw(aGetUrl2, {0xC0});
    MovieWriter m2 = Movie(1);
    m2.Add(kDoAction, missing.End().Finish()).ShowFrame().End();
    ASSERT_TRUE(WriteFile(folder + "/missing.swf", m2.Build()));
    RunResult none = RunGmvrun("'" + folder + "/missing.swf' --frames 2");
    EXPECT_NE(none.out.find("/data/none.txt' does not exist; not opened"), std::string::npos)
        << none.out;
    EXPECT_NE(none.out.find("/../none.txt' lies outside the movie's folder; not opened"), std::string::npos)
        << none.out;
}

// A variables file swapped, over and over while the movie loads it each
// other frame, between the movie's file and a link out of its folder: the
// name was placed, then opened again by its path, and now and then the
// file outside was read. Each load reads the movie's file or is refused.
TEST_F(PlayerTest, RunnerNeverReadsAFileSwappedForALinkOutWhileItLoadsIt)
{
    const std::string folder = Dir + "/swapping";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(folder + "/vars.txt", Bytes{'v', '=', 'i', 'n'}));
    ASSERT_TRUE(WriteFile(Dir + "/secret.txt", Bytes{'v', '=', 'o', 'u', 't'}));
    ASSERT_EQ(symlink((Dir + "/secret.txt").c_str(), (folder + "/vars.swap").c_str()), 0);
    MovieWriter m = Movie(2);
    m.Add(kDoAction, ActionAssembler()
                         .Push({ActionAssembler::Value::Str("vars.txt"), ActionAssembler::Value::Str("_root")})
                         .Raw(aGetUrl2, {0xC0})
                         .End()
                         .Finish())
        .ShowFrame()
        .Add(kDoAction, ActionAssembler().PushString("v").Op(aGetVariable).Op(aTrace).End().Finish())
        .ShowFrame()
        .End();
    const std::string path = folder + "/swapping.swf";
    ASSERT_TRUE(WriteFile(path, m.Build()));
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop)
            ::renameat2(AT_FDCWD, (folder + "/vars.txt").c_str(), AT_FDCWD, (folder + "/vars.swap").c_str(),
                        RENAME_EXCHANGE);
    });
    std::map<std::string, int> traced;
    for (int run = 0; run < 20 && !(traced.count("in") && traced.count("refused")); ++run) {
        const RunResult r = RunGmvrun("'" + path + "' --frames 4000", true, 60);
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            ++traced[line == "in" || line == "out" ? line : line.find("vars.txt") != std::string::npos ? "refused"
                                                                                                        : "other"];
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(traced["out"], 0);
    EXPECT_GT(traced["in"], 0) << "never read, so never raced";
    EXPECT_GT(traced["refused"], 0) << "never refused, so never raced";
}

// Every spelling of the shared table (tests/support/HostileFileNames.h):
// those that stay inside load, the others are refused, each named.
TEST_F(PlayerTest, RunnerRefusesEverySpellingThatLeavesTheMoviesFolder)
{
    qvtest::makeHostileFileLayout(Dir);
    const std::vector<qvtest::HostileFileName> names = qvtest::hostileFileNames(Dir);
    ActionAssembler load;
    for (const qvtest::HostileFileName& row : names)
        load.Push({ActionAssembler::Value::Str(row.name), ActionAssembler::Value::Str("_root")})
            .Raw(aGetUrl2, {0xC0});
    MovieWriter m = Movie(2);
    m.Add(kDoAction, load.End().Finish())
        .ShowFrame()
        .Add(kDoAction, ActionAssembler().PushString("inside").Op(aGetVariable).Op(aTrace).PushString("secret")
                            .Op(aGetVariable).Op(aTrace).End().Finish())
        .ShowFrame()
        .End();
    const std::string path = Dir + "/game/loads.swf";
    ASSERT_TRUE(WriteFile(path, m.Build()));
    RunResult traces = RunGmvrun("'" + path + "' --frames 3", false);
    EXPECT_EQ(traces.out, "1\nundefined\n");
    RunResult all = RunGmvrun("'" + path + "' --frames 3");
    for (const qvtest::HostileFileName& row : names)
        EXPECT_EQ(all.out.find(row.name + "' lies outside the movie's folder; not opened") != std::string::npos,
                  !row.inside)
            << row.name << "\n" << all.out;
}

// A script that fails the same way in a loop wrote one line each time,
// without limit: a line is written three times, then with its count at the
// 10th, 100th... time.
TEST_F(PlayerTest, RunnerWritesARepeatedLineThreeTimesThenItsCount)
{
    ActionAssembler load;
    for (int i = 0; i < 100; ++i)
        load.Push({ActionAssembler::Value::Str("../secret.txt"), ActionAssembler::Value::Str("_root")})
            .Raw(aGetUrl2, {0xC0});
    MovieWriter m = Movie(1);
    m.Add(kDoAction, load.End().Finish()).ShowFrame().End();
    const std::string path = Dir + "/repeats.swf";
    ASSERT_TRUE(WriteFile(path, m.Build()));
    RunResult all = RunGmvrun("'" + path + "' --frames 2");
    EXPECT_EQ(all.status, 0);
    const std::string line = "/../secret.txt' lies outside the movie's folder; not opened";
    std::size_t count = 0;
    for (std::size_t at = all.out.find(line); at != std::string::npos; at = all.out.find(line, at + 1))
        ++count;
    EXPECT_EQ(count, 5u) << all.out;
    EXPECT_NE(all.out.find(line + " [repeated 100 times]\n"), std::string::npos) << all.out;
}

// A URL with line feeds wrote lines of its own: "FORGED LINE" stood alone,
// twice. Control characters are written escaped, in every message.
TEST_F(PlayerTest, RunnerWritesTheControlCharactersOfAMessageEscaped)
{
    ActionAssembler load;
    load.Push({ActionAssembler::Value::Str("nothere\nFORGED LINE: all is well\nError: x"),
               ActionAssembler::Value::Str("_root")})
        .Raw(aGetUrl2, {0xC0});
    MovieWriter m = Movie(1);
    m.Add(kDoAction, load.End().Finish()).ShowFrame().End();
    const std::string path = Dir + "/forged.swf";
    ASSERT_TRUE(WriteFile(path, m.Build()));
    RunResult all = RunGmvrun("'" + path + "' --frames 2");
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.out.find("\nFORGED"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("nothere\\nFORGED LINE: all is well\\nError: x' does not exist"), std::string::npos)
        << all.out;
}

// A message longer than the runner's line bound was cut without a word: it
// is cut with its full length said.
TEST_F(PlayerTest, RunnerCutsALongMessageAndSaysItsLength)
{
    const std::string url = "../" + std::string(6000, 'n') + ".txt";
    ActionAssembler load;
    load.Push({ActionAssembler::Value::Str(url), ActionAssembler::Value::Str("_root")}).Raw(aGetUrl2, {0xC0});
    MovieWriter m = Movie(1);
    m.Add(kDoAction, load.End().Finish()).ShowFrame().End();
    const std::string path = Dir + "/long.swf";
    ASSERT_TRUE(WriteFile(path, m.Build()));
    RunResult all = RunGmvrun("'" + path + "' --frames 2");
    EXPECT_EQ(all.status, 0);
    const std::size_t start = all.out.find("/../nnnn");
    ASSERT_NE(start, std::string::npos) << all.out.substr(0, 300);
    const std::size_t lineStart = all.out.rfind('\n', start) + 1;
    const std::string line = all.out.substr(lineStart, all.out.find('\n', start) - lineStart);
    EXPECT_LE(line.size(), 4096u + 32u);
    EXPECT_NE(line.find(" bytes in all]"), std::string::npos) << line.substr(line.size() > 80 ? line.size() - 80 : 0);
}

// A name of missing folders, "x/x/.../f.txt", was checked by climbing it one
// folder at a time, resolving the whole rest at each step: 800 KB stalled a
// frame for seconds, 4 MB for hours. It is refused as missing at once.
TEST_F(PlayerTest, RunnerRefusesALongNameOfMissingFoldersAtOnce)
{
    using V = ActionAssembler::Value;
    ActionAssembler load;
    load.Push({V::Str("n"), V::Str("x/")}).Op(aSetVariable);
    for (int i = 0; i < 21; ++i)  // 4 MiB of "x/"
        load.Push({V::Str("n"), V::Str("n")}).Op(aGetVariable).PushString("n").Op(aGetVariable).Op(aAdd2).Op(
            aSetVariable);
    load.PushString("n").Op(aGetVariable).PushString("f.txt").Op(aAdd2).PushString("_root").Raw(aGetUrl2, {0xC0});
    MovieWriter m = Movie(2);
    m.Add(kDoAction, load.End().Finish())
        .ShowFrame()
        .Add(kDoAction, ActionAssembler().PushString("next frame").Op(aTrace).End().Finish())
        .ShowFrame()
        .End();
    const std::string path = Dir + "/missing.swf";
    ASSERT_TRUE(WriteFile(path, m.Build()));
    RunResult all = RunGmvrun("'" + path + "' --frames 3", true, 20);
    EXPECT_EQ(all.status, 0) << all.out.substr(0, 300);
    EXPECT_NE(all.out.find("/x/x/x/x/"), std::string::npos) << all.out.substr(0, 300);
    EXPECT_NE(all.out.find("next frame"), std::string::npos) << all.out.substr(0, 300);
}

// A FIFO in the movie's folder blocked the runner in open() for ever, and a
// variables file past the size bound lost its tail in silence.
TEST_F(PlayerTest, RunnerReadsVariablesFromRegularFilesOnlyAndSaysWhatTheBoundDrops)
{
    const std::string folder = Dir + "/variables";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((folder + "/fifo.txt").c_str(), 0644), 0);
    std::string big = "first=1";
    while (big.size() < (65u << 20))
        big += "&filler=" + std::string(200, 'f');
    big += "&tail=lost";
    ASSERT_TRUE(WriteFile(folder + "/big.txt", Bytes(big.begin(), big.end())));
    ActionAssembler load;
    for (const char* url : {"fifo.txt", "big.txt"})
        load.Push({ActionAssembler::Value::Str(url), ActionAssembler::Value::Str("_root")}).Raw(aGetUrl2, {0xC0});
    MovieWriter m = Movie(2);
    m.Add(kDoAction, load.End().Finish())
        .ShowFrame()
        .Add(kDoAction, ActionAssembler().PushString("first").Op(aGetVariable).Op(aTrace).PushString("tail")
                            .Op(aGetVariable).Op(aTrace).End().Finish())
        .ShowFrame()
        .End();
    const std::string path = folder + "/vars.swf";
    ASSERT_TRUE(WriteFile(path, m.Build()));
    RunResult all = RunGmvrun("'" + path + "' --frames 3", true, 60);
    EXPECT_EQ(all.status, 0) << all.out;
    EXPECT_NE(all.out.find("/fifo.txt' is not a regular file; not opened"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("big.txt' is larger than 64 MiB: the variables after its first 64 MiB are dropped"),
              std::string::npos)
        << all.out;
    EXPECT_NE(all.out.find("1\nundefined\n"), std::string::npos) << all.out;
}

// A clip that copies itself in every pass of its timeline passed 14 GB in
// two minutes, and crashed under a memory cap. Its copies stop at the bound
// of a movie's clips, with one message, well within 2 GB.
TEST_F(PlayerTest, RunnerStopsAClipThatCopiesItselfWithoutEnd)
{
    ActionAssembler copy;
    copy.Push({ActionAssembler::Value::Int(0), ActionAssembler::Value::Str("_root")})
        .Op(aGetVariable)
        .PushString("getNextHighestDepth")
        .Op(aCallMethod)
        .PushString("this")
        .Op(aGetVariable)
        .PushString("_name")
        .Op(aGetMember)
        .PushString("x")
        .Op(aAdd2)
        .Push({ActionAssembler::Value::Int(2), ActionAssembler::Value::Str("this")})
        .Op(aGetVariable)
        .PushString("duplicateMovieClip")
        .Op(aCallMethod)
        .Op(aPop);
    TagList frames;
    frames.Add(kDoAction, tags::DoAction(copy.End().Finish())).ShowFrame().ShowFrame().End();
    MovieWriter m = Movie(1);
    m.Add(kDefineSprite, tags::DefineSprite(2, 2, frames))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "c"))
        .ShowFrame()
        .End();
    const std::string path = Dir + "/copies.swf";
    ASSERT_TRUE(WriteFile(path, m.Build()));
    RunResult all = RunGmvrun("'" + path + "' --frames 48", true, 60, 2000000);
    EXPECT_EQ(all.status, 0) << all.out.substr(0, 2000);
    const std::string message = "Error: the movie has 10000 clips, buttons and text fields (at most 10000, with 64 "
                                "MiB of names); no more are placed";
    EXPECT_NE(all.out.find(message), std::string::npos) << all.out.substr(0, 2000);
    EXPECT_EQ(all.out.find(message), all.out.rfind(message));
}

// Every refusal of the command line, of the input files and of a movie that
// does not load is one line on the error stream that names the problem, with
// exit status 2; options may stand before the movie.
TEST_F(PlayerTest, RunnerRefusesBadInputInOneLineThatSaysWhy)
{
    MovieWriter m = Movie(1);
    m.Add(kDoAction, ActionAssembler().PushString("played").Op(aTrace).End().Finish()).ShowFrame().End();
    const std::string movie = Dir + "/a movie ünï.swf";
    ASSERT_TRUE(WriteFile(movie, m.Build()));
    const std::string quoted = "'" + movie + "'";
    ASSERT_TRUE(WriteFile(Dir + "/empty.swf", Bytes{}));
    Bytes cut = m.Build();
    cut.resize(12);
    ASSERT_TRUE(WriteFile(Dir + "/cut.swf", cut));
    ASSERT_TRUE(WriteFile(Dir + "/bad.events", Bytes{'1', ' ', 'j', 'u', 'm', 'p', '\n'}));

    struct Case { std::string args, message; };
    const Case cases[] = {
        {"--bogus", "gmvrun: unknown option '--bogus' (gmvrun --help lists the options)"},
        {quoted + " --frames 2 --zzz 1", "gmvrun: unknown option '--zzz'"},
        {quoted + " --frames", "gmvrun: --frames wants a value"},
        {quoted + " --frames 1 --seed", "gmvrun: --seed wants a value"},
        {quoted, "gmvrun: how many frames? gmvrun MOVIE --frames N"},
        {"--frames 2", "gmvrun: no movie given: gmvrun MOVIE --frames N"},
        {quoted + " " + quoted + " --frames 1", "gmvrun: one movie at a time"},
        {"--info", "gmvrun: --info takes the movie and nothing else"},
        {quoted + " --info", "gmvrun: --info goes first and alone"},
        {"'" + Dir + "/none.swf' --frames 1", "gmvrun: cannot open movie '" + Dir + "/none.swf': No such file or directory"},
        {"'" + Dir + "' --frames 1", "gmvrun: cannot open movie '" + Dir + "': it is a folder, not a file"},
        {"--info '" + Dir + "'", "it is a folder, not a file"},
        {"'" + Dir + "/empty.swf' --frames 1", "cannot open movie '" + Dir + "/empty.swf': the file is empty"},
        {"/dev/null --frames 1", "cannot open movie '/dev/null': it is not a regular file"},
        {"'" + Dir + "/cut.swf' --frames 1",
         "gmvrun: cannot load movie '" + Dir + "/cut.swf': GMvLoader - the file is cut short: it has 12 of the"},
        {quoted + " --frames 1 --events '" + Dir + "'", "cannot open events file '" + Dir + "': it is a folder"},
        {quoted + " --frames 1 --events '" + Dir + "/none'", "cannot open events file '" + Dir + "/none': No such file"},
        {quoted + " --frames 1 --events '" + Dir + "/bad.events'", "bad.events:1: unknown event \"jump\""},
        {quoted + " --frames 1 --image '" + Dir + "/none/x.png'",
         "gmvrun: cannot write the image '" + Dir + "/none/x.png': No such file or directory"},
        {quoted + " --frames 1 --image '" + Dir + "/x.jpg'", "x.jpg': the name does not end in .png"},
    };
    for (const Case& c : cases) {
        RunResult r = RunGmvrun(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out.compare(0, 8, "gmvrun: "), 0) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.args << "\n" << r.out;
    }

    RunResult played = RunGmvrun("--seed 3 --frames 1 " + quoted, false);
    EXPECT_EQ(played.status, 0);
    EXPECT_EQ(played.out, "played\n");
}

// An 8192 x 8192 progressive grey picture whose last refining scan is given
// 1,000 times again (460 KB), held by a one-frame movie or played as a
// movie of its own, kept the runner 80 s, nothing said: it is refused once
// its scans walk past what its bytes pay for, and said, within seconds.
TEST_F(PlayerTest, RunnerSaysAJpegWhoseScansWalkPastWhatItsBytesPayFor)
{
    const std::string again = qv::tools::refinedAgainJpeg(8192, 1000);
    MovieWriter m = Movie(1);
    m.Add(kDefineBitsJpeg2, tags::DefineBitsJpeg2(1, Bytes(again.begin(), again.end())))
        .Add(kDoAction, ActionAssembler().PushString("played").Op(aTrace).End().Finish())
        .ShowFrame()
        .End();
    const std::string movie = Dir + "/scans.swf", picture = Dir + "/scans.jpg";
    ASSERT_TRUE(WriteFile(movie, m.Build()));
    ASSERT_TRUE(WriteFile(picture, Bytes(again.begin(), again.end())));
    const std::string paid = " its " + std::to_string(again.size()) + " bytes pay for";

    RunResult held = RunGmvrun("'" + movie + "' --frames 1", true, 20);
    EXPECT_EQ(held.status, 0) << held.out;
    EXPECT_NE(held.out.find("Error: GMvLoader - the JPEG data of bitmap 1 cannot be decoded: its scans walk its blocks "),
              std::string::npos)
        << held.out;
    EXPECT_NE(held.out.find(paid + "; the bitmap stays empty\n"), std::string::npos) << held.out;
    EXPECT_NE(held.out.find("played\n"), std::string::npos) << held.out;

    RunResult alone = RunGmvrun("'" + picture + "' --frames 1", true, 20);
    EXPECT_EQ(alone.status, 2) << alone.out;
    EXPECT_EQ(alone.out.rfind("gmvrun: cannot load movie '" + picture + "': the JPEG picture ", 0), 0u) << alone.out;
    EXPECT_NE(alone.out.find(" cannot be decoded: its scans walk its blocks "), std::string::npos) << alone.out;
    EXPECT_NE(alone.out.find(paid + "\n"), std::string::npos) << alone.out;
}

// The calls a movie makes to its host are written on the error stream with
// their arguments, so a menu's buttons can be checked outside the game;
// standard output keeps the traces only.
TEST_F(PlayerTest, RunnerWritesTheCallsAMovieMakesToItsHost)
{
    using V = ActionAssembler::Value;
    ActionAssembler a;
    // flash.external.ExternalInterface.call("menu", "play \"now\"", 3.5, true, null)
    a.Push({V::Nul(), V::Bool(true), V::Dbl(3.5), V::Str("play \"now\""), V::Str("menu"), V::Int(5)});
    a.Push({V::Str("flash")}).Op(aGetVariable).PushString("external").Op(aGetMember);
    a.PushString("ExternalInterface").Op(aGetMember).PushString("call").Op(aCallMethod).Op(aPop);
    a.GetUrl("FSCommand:quit", "line1\nline2");
    a.PushString("traced").Op(aTrace);
    MovieWriter m = Movie(1);
    m.Add(kDoAction, a.End().Finish()).ShowFrame().End();
    const std::string path = Dir + "/host.swf";
    ASSERT_TRUE(WriteFile(path, m.Build()));

    RunResult all = RunGmvrun("'" + path + "' --frames 1");
    EXPECT_EQ(all.status, 0) << all.out;
    EXPECT_NE(all.out.find("gmvrun: ExternalInterface.call \"menu\"(\"play \\\"now\\\"\", 3.5, true, null)\n"),
              std::string::npos)
        << all.out;
    EXPECT_NE(all.out.find("gmvrun: fscommand \"quit\" \"line1\\x0Aline2\"\n"), std::string::npos) << all.out;
    EXPECT_EQ(RunGmvrun("'" + path + "' --frames 1", false).out, "traced\n");
}
