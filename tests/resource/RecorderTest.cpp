/*
 * Checks the scripts that QvLoadingListener writes from its record calls. reorganise_datas.sh
 * copies each recorded file into ReorganizedArchive/<group>/ and lists it in zipList.txt, and
 * cleanfiles.sh removes the source files. The fixture makes a temporary folder the current
 * directory and builds the archive from index.xml, whose types give the copies their suffixes.
 * Tests flush the recorder before reading or running a script, so the script holds every record,
 * and then check both its text and what it does. The shellwords test pins the quoting rules the
 * scripts rely on.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "ResourceTestEnvironment.h"
#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "Quivrance/Resource/LoadingListeners.h"
#include "Quivrance/Resource/ShellWords.h"

using qv::resource::QvLoadingListener;

namespace {

// Runs in a folder of its own, where the recorder writes its scripts.
class RecorderTest : public ::testing::Test {
protected:
    // The engine and config come first, then the temp folder becomes current, because the recorder
    // writes its scripts relative to it and the scripts use relative paths. The old directory is
    // saved for TearDown.
    void SetUp() override {
        qvtest::ensureEngine();
        qvtest::clearConfig();
        folder = qvtest::makeTempFolder();
        ASSERT_TRUE(getcwd(previous, sizeof(previous)));
        ASSERT_EQ(chdir(folder.c_str()), 0);
        ::mkdir("data dir", 0755);
        // These names carry quotes, parentheses, a dollar sign and backticks, which the quoting
        // test copies and removes.
        qvtest::writeText("data dir/hero's \"visual\" (1) (2).xml", "<visual/>");
        qvtest::writeText("data dir/O'Brien $HOME `x` tex.png", "png bytes");
        // A relative name that a shell command would take for an option.
        qvtest::writeText("-n", "dash bytes");
        // All three identifiers are typed as visual, so their copies get ".Visual". The third has
        // enough ".." components to leave ReorganizedArchive.
        qvtest::writeText("index.xml",
                          "<resources><quivrance><visual identifier=\"hero\" path=\"x.xml\"/>"
                          "<visual identifier=\"sub/dir\" path=\"x.xml\"/>"
                          "<visual identifier=\"../../../ESCAPED_BY_RECORDER\" path=\"x.xml\"/>"
                          "</quivrance></resources>");
        // The recorder keeps the raw archive pointer, so the archive must outlive it. TearDown
        // resets the recorder and leaves the archive to be destroyed after it.
        archive = std::make_unique<qv::resource::FileSystemWithXMLFATArchive>(folder + "/index.xml");
        recorder = std::make_unique<QvLoadingListener>(archive.get());
    }
    void TearDown() override {
        // The recorder is destroyed while the temp folder is still current, before returning to
        // the saved directory.
        recorder.reset();
        ASSERT_EQ(chdir(previous), 0);
    }

    // Flushing first puts every record on disk. The timeout bounds a script that keeps looping,
    // and stderr is appended to errors.txt, so several runs accumulate there and the tests compare
    // it with "". The raw std::system status is returned, which is why one test applies
    // WEXITSTATUS.
    int runScript(const std::string& script) {
        recorder->flush();
        return std::system(("timeout 20 sh " + script + " 2>>errors.txt >/dev/null").c_str());
    }

    std::string folder;
    char previous[4096];
    std::unique_ptr<qv::resource::FileSystemWithXMLFATArchive> archive;
    std::unique_ptr<QvLoadingListener> recorder;
};

// One step of the scripts: the loop that repeats its command until it took,
// five tries at most.
std::string step(const std::string& test, const std::string& command, const std::string& failure) {
    // The command runs while the test holds, with tries counting 1 to 5. On the sixth pass tries
    // is 6, the check fails and fail exits. The failure text sits inside single quotes.
    return "tries=0\nwhile " + test + "\ndo\n\ttries=$((tries + 1))\n\t[ $tries -le 5 ] || fail '" + failure +
           "'\n\t" + command + "\ndone\n";
}

std::string head(const std::string& script) {
    // The script prologue defines fail(), which prints "<script>: <message>" to stderr and exits
    // with status 1. The script name is placed in the printf call unquoted.
    return "#!/bin/sh\n\nfail() {\n\tprintf '%s: %s\\n' " + script + " \"$1\" >&2\n\texit 1\n}\n\n";
}

// Ordinary names: the scripts' own text, loops and all, and they do their work.
TEST_F(RecorderTest, ScriptsOfOrdinaryNamesAreWrittenAsTheyStandAndWork) {
    ::mkdir("data", 0755);
    ::mkdir("media", 0755);
    qvtest::writeText("data/hero.xml", "<visual/>");
    qvtest::writeText("media/tex.png", "png");
    qvtest::writeText("media/shot(1).png", "shot");
    recorder->record("hero", "data/hero.xml");
    // "hero" is recorded twice, and duplicates are kept. The copy step and echo appear twice and
    // zipList lists hero.Visual twice, but cleanfiles removes data/hero.xml only once.
    recorder->record("hero", "data/hero.xml");
    recorder->record("tex.png", "media/tex.png");
    recorder->record("shot(1).png", "media/shot(1).png");
    recorder->flush();

    // On a repeat, "[ ! -f target ]" is already false, so the loop body is skipped while the echo
    // still appends.
    const std::string copy = step("[ ! -f ReorganizedArchive/General/hero.Visual ]",
                                  "cp -f data/hero.xml ReorganizedArchive/General/hero.Visual",
                                  "cannot copy data/hero.xml to ReorganizedArchive/General/hero.Visual") +
                             "echo \"hero.Visual\" >> ReorganizedArchive/General/zipList.txt\n";
    // ReorganizedArchive is made once, then the group folder and zipList.txt each get a step, then
    // one copy per record. tex.png keeps its name because the index does not type it. The
    // parentheses of shot(1).png are backslash-escaped in the commands but left plain in the
    // failure and echo text.
    EXPECT_EQ(qvtest::readText("reorganise_datas.sh"),
              head("reorganise_datas.sh") + "mkdir ReorganizedArchive\n" +
                  step("[ ! -d ReorganizedArchive/General ]", "mkdir -p ReorganizedArchive/General",
                       "cannot make ReorganizedArchive/General") +
                  step("[ ! -f ReorganizedArchive/General/zipList.txt ]",
                       "touch ReorganizedArchive/General/zipList.txt",
                       "cannot make ReorganizedArchive/General/zipList.txt") +
                  copy + copy +
                  step("[ ! -f ReorganizedArchive/General/tex.png ]",
                       "cp -f media/tex.png ReorganizedArchive/General/tex.png",
                       "cannot copy media/tex.png to ReorganizedArchive/General/tex.png") +
                  "echo \"tex.png\" >> ReorganizedArchive/General/zipList.txt\n" +
                  step("[ ! -f ReorganizedArchive/General/shot\\(1\\).png ]",
                       "cp -f media/shot\\(1\\).png ReorganizedArchive/General/shot\\(1\\).png",
                       "cannot copy media/shot(1).png to ReorganizedArchive/General/shot(1).png") +
                  "echo \"shot(1).png\" >> ReorganizedArchive/General/zipList.txt\n");
    // There is one removal step per distinct source file, in recording order.
    EXPECT_EQ(qvtest::readText("cleanfiles.sh"),
              head("cleanfiles.sh") +
                  step("[ -f data/hero.xml ]", "rm -f data/hero.xml", "cannot remove data/hero.xml") +
                  step("[ -f media/tex.png ]", "rm -f media/tex.png", "cannot remove media/tex.png") +
                  step("[ -f media/shot\\(1\\).png ]", "rm -f media/shot\\(1\\).png",
                       "cannot remove media/shot(1).png"));

    // Running the script shows that the backslash-escaped name refers to the real file.
    ASSERT_EQ(runScript("reorganise_datas.sh"), 0);
    EXPECT_EQ(qvtest::readText("ReorganizedArchive/General/hero.Visual"), "<visual/>");
    EXPECT_EQ(qvtest::readText("ReorganizedArchive/General/shot(1).png"), "shot");
    EXPECT_EQ(qvtest::readText("ReorganizedArchive/General/zipList.txt"),
              "hero.Visual\nhero.Visual\ntex.png\nshot(1).png\n");
    ASSERT_EQ(runScript("cleanfiles.sh"), 0);
    for (const char* gone : {"data/hero.xml", "media/tex.png", "media/shot(1).png"}) EXPECT_NE(::access(gone, F_OK), 0);
    // An empty errors.txt means no command and no fail() wrote to stderr during either run.
    EXPECT_EQ(qvtest::readText("errors.txt"), "");
}

// Names that would break the scripts or run commands of their own are
// quoted; the scripts still copy and remove exactly those files.
TEST_F(RecorderTest, NamesTheShellWouldTakeApartAreQuoted) {
    // The paths are absolute, so the quoting covers the folder prefix as well as the file name.
    const std::string visual = folder + "/data dir/hero's \"visual\" (1) (2).xml";
    const std::string texture = folder + "/data dir/O'Brien $HOME `x` tex.png";
    {
        // Records inside this scope take the group "Level 'one'", which becomes the target folder
        // under ReorganizedArchive. The scope ends at the closing brace.
        qv::ogre::DefaultResourceGroupScope group("Level 'one'");
        recorder->record("hero", visual);
        recorder->record("O'Brien $HOME `x` tex.png", texture);
        // "-n" is both identifier and path. Written bare, cp and rm would read it as an option.
        recorder->record("-n", "-n");
    }
    ASSERT_EQ(runScript("reorganise_datas.sh"), 0);
    const std::string target = "ReorganizedArchive/Level 'one'/";
    EXPECT_EQ(qvtest::readText(target + "hero.Visual"), "<visual/>");
    EXPECT_EQ(qvtest::readText(target + "O'Brien $HOME `x` tex.png"), "png bytes");
    EXPECT_EQ(qvtest::readText(target + "-n"), "dash bytes");
    // zipList holds the names as they stand, with no quoting.
    EXPECT_EQ(qvtest::readText(target + "zipList.txt"), "hero.Visual\nO'Brien $HOME `x` tex.png\n-n\n");

    ASSERT_EQ(runScript("cleanfiles.sh"), 0);
    EXPECT_NE(::access(visual.c_str(), F_OK), 0);
    EXPECT_NE(::access(texture.c_str(), F_OK), 0);
    EXPECT_NE(::access("-n", F_OK), 0);
    EXPECT_EQ(qvtest::readText("errors.txt"), "");
}

TEST(ShellWords, OrdinaryNamesStandQuotedOnesDoNot) {
    // Plain characters, including UTF-8 bytes and ",+:@%=", stand as written. A single
    // parenthesised group is backslash-escaped. Spaces, a second group, "$", ";" or a leading "~"
    // cause the whole name to be single-quoted, with "'" written as '\''. A leading dash gets
    // "./", inside the quotes too. An empty name becomes ''.
    const char* const paths[][2] = {
        {"data/hero.xml", "data/hero.xml"},
        {"media/shot(1).png", "media/shot\\(1\\).png"},
        {"caf\xC3\xA9,v2+x:y@z%=.png", "caf\xC3\xA9,v2+x:y@z%=.png"},
        {"a(1)(2).png", "'a(1)(2).png'"},
        {"data dir/x.png", "'data dir/x.png'"},
        {"O'Brien.png", "'O'\\''Brien.png'"},
        {"$HOME/x;rm *", "'$HOME/x;rm *'"},
        {"~/x", "'~/x'"},
        {"-n", "./-n"},
        {"-a b", "'./-a b'"},
        {"", "''"},
    };
    for (const auto& p : paths) EXPECT_EQ(qv::resource::shellwords::path(p[0]), p[1]) << p[0];
    // Parentheses, a space and single quotes pass this check. A leading dash, "$", backticks, a
    // backslash, a double quote or a newline do not.
    EXPECT_TRUE(qv::resource::shellwords::echoesAsWritten("shot(1) 'x'.png"));
    for (const char* text : {"-n", "$HOME", "a`b`", "a\\b", "a\"b", "a\nb"})
        EXPECT_FALSE(qv::resource::shellwords::echoesAsWritten(text)) << text;
}

TEST_F(RecorderTest, VideosAreNeverRecordedAndSoundsOnlyAsSoundResources) {
    recorder->record("intro", "movies/intro.bik");
    recorder->record("music", "sounds/music.ogg");
    // The two .ogg records differ only in their identifier, and only the SND_ one is copied. The
    // tab and newline in the search pin the cp as a command inside a step loop, in the default
    // group General.
    recorder->record("SND_step", "sounds/step.ogg");
    recorder->flush();
    std::string script = qvtest::readText("reorganise_datas.sh");
    EXPECT_EQ(script.find("intro"), std::string::npos);
    EXPECT_EQ(script.find("music.ogg"), std::string::npos);
    EXPECT_NE(script.find("\tcp -f sounds/step.ogg ReorganizedArchive/General/step.ogg\n"), std::string::npos)
        << script;
}

// The game's start "main" is copied from the file that was opened (its
// script, not a description beside it), as a struct when the index does not
// say otherwise.
TEST_F(RecorderTest, TheGameStartIsCopiedFromTheFileThatWasOpened) {
    qvtest::writeText("main.lua", "start()");
    // The path is not in the index, and the copy is named main.Struct.
    recorder->record("main", "./main.lua");
    ASSERT_EQ(runScript("reorganise_datas.sh"), 0);
    EXPECT_EQ(qvtest::readText("ReorganizedArchive/General/main.Struct"), "start()");
    EXPECT_EQ(qvtest::readText("errors.txt"), "");
}

// An index that gives "main" a type of its own: the copy takes that type's
// name, the one packed mode's fopen looks for (here "main.Visual").
TEST_F(RecorderTest, AGameStartTheIndexTypesIsCopiedUnderItsType) {
    qvtest::writeText("main.lua", "start()");
    qvtest::writeText("typed.xml",
                      "<resources><quivrance><visual identifier=\"main\" path=\"main.lua\"/></quivrance></resources>");
    // The recorder holds a pointer to the old archive, so it goes first.
    recorder.reset();
    archive = std::make_unique<qv::resource::FileSystemWithXMLFATArchive>(folder + "/typed.xml");
    recorder = std::make_unique<QvLoadingListener>(archive.get());
    recorder->record("main", "./main.lua");
    ASSERT_EQ(runScript("reorganise_datas.sh"), 0);
    EXPECT_EQ(qvtest::readText("ReorganizedArchive/General/main.Visual"), "start()");
    EXPECT_FALSE(std::filesystem::exists("ReorganizedArchive/General/main.Struct"));
}

// Identifiers with folders get their folders; one that would climb out of
// ReorganizedArchive, or a group that would, is written with "%2E%2E" for
// "..", said once; shell text in a name is copied as text. The scripts end.
TEST_F(RecorderTest, ScriptsKeepEveryCopyInsideTheirFolderAndEnd) {
    // Three folders down, so that three ".." would land in the test's folder.
    ::mkdir("w1", 0755);
    ::mkdir("w1/w2", 0755);
    ::mkdir("w1/w2/w3", 0755);
    // The recorder is recreated after this chdir, so its scripts are written in w1/w2/w3, where
    // runScript then runs them.
    ASSERT_EQ(chdir("w1/w2/w3"), 0);
    // The name holds a single quote, a "$(...)" substitution, a newline and a backtick
    // substitution. It must be copied as text, with no PWNED file created.
    const std::string hostile = "a'$(touch PWNED)\n`touch PWNED2`.png";
    qvtest::writeText("source.xml", "visual");
    qvtest::writeText(hostile, "hostile");
    // Reported lines are forgotten and stderr is captured around the records only, so this test
    // sees the escape messages itself.
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    recorder.reset();
    recorder = std::make_unique<QvLoadingListener>(archive.get());
    recorder->record("../../../ESCAPED_BY_RECORDER", "source.xml");
    recorder->record("sub/dir", "source.xml");
    recorder->record(hostile, hostile);
    {
        qv::ogre::DefaultResourceGroupScope group("../../../GROUP_ESCAPED");
        recorder->record("hero", "source.xml");
    }
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(runScript("reorganise_datas.sh"), 0) << qvtest::readText("errors.txt");
    const std::string general = "ReorganizedArchive/General/";
    // Each ".." component becomes "%2E%2E" and the ".Visual" suffix is kept.
    EXPECT_EQ(qvtest::readText(general + "%2E%2E/%2E%2E/%2E%2E/ESCAPED_BY_RECORDER.Visual"), "visual");
    EXPECT_EQ(qvtest::readText(general + "sub/dir.Visual"), "visual");
    EXPECT_EQ(qvtest::readText(general + hostile), "hostile");
    // The escaped group folder sits directly under ReorganizedArchive, not under General.
    EXPECT_EQ(qvtest::readText("ReorganizedArchive/%2E%2E/%2E%2E/%2E%2E/GROUP_ESCAPED/hero.Visual"), "visual");
    EXPECT_EQ(qvtest::readText(general + "zipList.txt"),
              "%2E%2E/%2E%2E/%2E%2E/ESCAPED_BY_RECORDER.Visual\nsub/dir.Visual\n" + hostile + "\n");
    // Nothing written outside ReorganizedArchive, and no command run.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name != "PWNED" && name != "PWNED2") << path;
        if (path.find("ESCAPED") != std::string::npos) {
            EXPECT_NE(path.find("/w1/w2/w3/ReorganizedArchive/"), std::string::npos) << path;
        }
    }
    // The message gives the identifier with its suffix and the form it was written as.
    EXPECT_NE(said.find("Data error in reorganise_datas.sh: the identifier '../../../ESCAPED_BY_RECORDER.Visual' "
                        "would leave ReorganizedArchive; written as '%2E%2E/%2E%2E/%2E%2E/ESCAPED_BY_RECORDER.Visual'"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("the group '../../../GROUP_ESCAPED' would leave ReorganizedArchive"), std::string::npos)
        << said;

    // source.xml is removed although three records used it, and so is the file with the hostile
    // name.
    ASSERT_EQ(runScript("cleanfiles.sh"), 0);
    EXPECT_NE(::access("source.xml", F_OK), 0);
    EXPECT_NE(::access(hostile.c_str(), F_OK), 0);
}

// A step that cannot succeed (its source is gone) is tried a few times, then
// the script stops with a message naming the file.
TEST_F(RecorderTest, AStepThatCannotSucceedStopsTheScript) {
    // The source does not exist, so cp fails each time and "[ ! -f target ]" stays true. After
    // five tries fail() exits with 1 and writes this message.
    recorder->record("hero", "data/gone.xml");
    EXPECT_EQ(WEXITSTATUS(runScript("reorganise_datas.sh")), 1);
    EXPECT_NE(qvtest::readText("errors.txt")
                  .find("reorganise_datas.sh: cannot copy data/gone.xml to ReorganizedArchive/General/hero.Visual\n"),
              std::string::npos)
        << qvtest::readText("errors.txt");
}

TEST_F(RecorderTest, ArchiveBuiltWhileRecordingReportsTheDescriptionsItOpens) {
    qvtest::writeText("hero.xml", "<visual/>");
    qvtest::writeText("recorded.xml",
                      "<resources><quivrance><visual identifier=\"hero\" path=\"hero.xml\"/></quivrance></resources>");
    // With recordFilesOpened set, building the archive creates a recorder for the whole process.
    qvtest::setConfig("recordFilesOpened", "true");
    // The recorder is made once per process, in the folder current then.
    static std::string recordingFolder;
    // The static keeps the folder of the run that first made the recorder. Later runs in the same
    // process find it already made and read from that folder.
    if (!qv::resource::FileSystemWithXMLFATArchive::recorder()) recordingFolder = folder;
    // Kept for the rest of the run, as the game keeps its archive: the
    // recorder refers to it.
    auto* recording = new qv::resource::FileSystemWithXMLFATArchive(folder + "/recorded.xml");
    ASSERT_NE(qv::resource::FileSystemWithXMLFATArchive::recorder(), nullptr);
    // Opening "hero" is recorded as hero.Visual through recorded.xml's visual entry.
    recording->fopen("hero");
    qv::resource::FileSystemWithXMLFATArchive::recorder()->flush();
    std::string script = qvtest::readText(recordingFolder + "/reorganise_datas.sh");
    EXPECT_NE(script.find("echo \"hero.Visual\" >> ReorganizedArchive/General/zipList.txt\n"), std::string::npos)
        << script;
    // The config is cleared so later archives do not start recording.
    qvtest::clearConfig();
}

}  // namespace
