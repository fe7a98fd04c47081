#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "ResourceTestEnvironment.h"
#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "Quivrance/Resource/LoadingListeners.h"
#include "Quivrance/Resource/ShellWords.h"

using qv::resource::QvLoadingListener;

namespace {

// Runs in a folder of its own, where the recorder writes its scripts.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::ensureEngine();
        qvtest::clearConfig();
        folder = qvtest::makeTempFolder();
        ASSERT_TRUE(getcwd(previous, sizeof(previous)));
        ASSERT_EQ(chdir(folder.c_str()), 0);
        ::mkdir("data dir", 0755);
        qvtest::writeText("data dir/hero's \"visual\" (1) (2).xml", "<visual/>");
        qvtest::writeText("data dir/O'Brien $HOME `x` tex.png", "png bytes");
        // A relative name that a shell command would take for an option.
        qvtest::writeText("-n", "dash bytes");
        qvtest::writeText("index.xml",
                          "<resources><quivrance><visual identifier=\"hero\" path=\"x.xml\"/></quivrance></resources>");
        archive = std::make_unique<qv::resource::FileSystemWithXMLFATArchive>(folder + "/index.xml");
        recorder = std::make_unique<QvLoadingListener>(archive.get());
    }
    void TearDown() override {
        recorder.reset();
        ASSERT_EQ(chdir(previous), 0);
    }

    int runScript(const std::string& script) {
        recorder->flush();
        return std::system(("timeout 20 sh " + script + " 2>>errors.txt >/dev/null").c_str());
    }

    std::string folder;
    char previous[4096];
    std::unique_ptr<qv::resource::FileSystemWithXMLFATArchive> archive;
    std::unique_ptr<QvLoadingListener> recorder;
};

// Ordinary names: the scripts' own text, loops and all, and they do their work.
TEST_F(RecorderTest, ScriptsOfOrdinaryNamesAreWrittenAsTheyStandAndWork) {
    ::mkdir("data", 0755);
    ::mkdir("media", 0755);
    qvtest::writeText("data/hero.xml", "<visual/>");
    qvtest::writeText("media/tex.png", "png");
    qvtest::writeText("media/shot(1).png", "shot");
    recorder->record("hero", "data/hero.xml");
    recorder->record("hero", "data/hero.xml");
    recorder->record("tex.png", "media/tex.png");
    recorder->record("shot(1).png", "media/shot(1).png");
    recorder->flush();

    const std::string copy = "while [ ! -f ReorganizedArchive/General/hero.Visual ]\ndo\n"
                             "\tcp -f data/hero.xml ReorganizedArchive/General/hero.Visual\ndone\n"
                             "echo \"hero.Visual\" >> ReorganizedArchive/General/zipList.txt\n";
    EXPECT_EQ(qvtest::readText("reorganise_datas.sh"),
              "#!/bin/sh\n\nmkdir ReorganizedArchive\n"
              "while [ ! -d ReorganizedArchive/General ]\ndo\n\tmkdir ReorganizedArchive/General\ndone\n"
              "while [ ! -f ReorganizedArchive/General/zipList.txt ]\ndo\n"
              "\ttouch ReorganizedArchive/General/zipList.txt\ndone\n" +
                  copy + copy +
                  "while [ ! -f ReorganizedArchive/General/tex.png ]\ndo\n"
                  "\tcp -f media/tex.png ReorganizedArchive/General/tex.png\ndone\n"
                  "echo \"tex.png\" >> ReorganizedArchive/General/zipList.txt\n"
                  "while [ ! -f ReorganizedArchive/General/shot\\(1\\).png ]\ndo\n"
                  "\tcp -f media/shot\\(1\\).png ReorganizedArchive/General/shot\\(1\\).png\ndone\n"
                  "echo \"shot(1).png\" >> ReorganizedArchive/General/zipList.txt\n");
    EXPECT_EQ(qvtest::readText("cleanfiles.sh"),
              "#!/bin/sh\n\n"
              "while [ -f data/hero.xml ]\ndo\n\trm -f data/hero.xml\ndone\n"
              "while [ -f media/tex.png ]\ndo\n\trm -f media/tex.png\ndone\n"
              "while [ -f media/shot\\(1\\).png ]\ndo\n\trm -f media/shot\\(1\\).png\ndone\n");

    ASSERT_EQ(runScript("reorganise_datas.sh"), 0);
    EXPECT_EQ(qvtest::readText("ReorganizedArchive/General/hero.Visual"), "<visual/>");
    EXPECT_EQ(qvtest::readText("ReorganizedArchive/General/shot(1).png"), "shot");
    EXPECT_EQ(qvtest::readText("ReorganizedArchive/General/zipList.txt"),
              "hero.Visual\nhero.Visual\ntex.png\nshot(1).png\n");
    ASSERT_EQ(runScript("cleanfiles.sh"), 0);
    for (const char* gone : {"data/hero.xml", "media/tex.png", "media/shot(1).png"}) EXPECT_NE(::access(gone, F_OK), 0);
    EXPECT_EQ(qvtest::readText("errors.txt"), "");
}

// Names that would break the scripts or run commands of their own are
// quoted; the scripts still copy and remove exactly those files.
TEST_F(RecorderTest, NamesTheShellWouldTakeApartAreQuoted) {
    const std::string visual = folder + "/data dir/hero's \"visual\" (1) (2).xml";
    const std::string texture = folder + "/data dir/O'Brien $HOME `x` tex.png";
    {
        qv::ogre::DefaultResourceGroupScope group("Level 'one'");
        recorder->record("hero", visual);
        recorder->record("O'Brien $HOME `x` tex.png", texture);
        recorder->record("-n", "-n");
    }
    ASSERT_EQ(runScript("reorganise_datas.sh"), 0);
    const std::string target = "ReorganizedArchive/Level 'one'/";
    EXPECT_EQ(qvtest::readText(target + "hero.Visual"), "<visual/>");
    EXPECT_EQ(qvtest::readText(target + "O'Brien $HOME `x` tex.png"), "png bytes");
    EXPECT_EQ(qvtest::readText(target + "-n"), "dash bytes");
    EXPECT_EQ(qvtest::readText(target + "zipList.txt"), "hero.Visual\nO'Brien $HOME `x` tex.png\n-n\n");

    ASSERT_EQ(runScript("cleanfiles.sh"), 0);
    EXPECT_NE(::access(visual.c_str(), F_OK), 0);
    EXPECT_NE(::access(texture.c_str(), F_OK), 0);
    EXPECT_NE(::access("-n", F_OK), 0);
    EXPECT_EQ(qvtest::readText("errors.txt"), "");
}

TEST(ShellWords, OrdinaryNamesStandQuotedOnesDoNot) {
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
    EXPECT_TRUE(qv::resource::shellwords::echoesAsWritten("shot(1) 'x'.png"));
    for (const char* text : {"-n", "$HOME", "a`b`", "a\\b", "a\"b", "a\nb"})
        EXPECT_FALSE(qv::resource::shellwords::echoesAsWritten(text)) << text;
}

TEST_F(RecorderTest, VideosAreNeverRecordedAndSoundsOnlyAsSoundResources) {
    recorder->record("intro", "movies/intro.bik");
    recorder->record("music", "sounds/music.ogg");
    recorder->record("SND_step", "sounds/step.ogg");
    recorder->flush();
    std::string script = qvtest::readText("reorganise_datas.sh");
    EXPECT_EQ(script.find("intro"), std::string::npos);
    EXPECT_EQ(script.find("music.ogg"), std::string::npos);
    EXPECT_NE(script.find("\tcp -f sounds/step.ogg ReorganizedArchive/General/step.ogg\n"), std::string::npos)
        << script;
}

TEST_F(RecorderTest, MainLuaIsTakenFromItsXmlSource) {
    recorder->record("main", "scripts/main.lua");
    recorder->flush();
    std::string script = qvtest::readText("reorganise_datas.sh");
    EXPECT_NE(script.find("\tcp -f scripts/main.xml ReorganizedArchive/General/main.Struct\n"), std::string::npos)
        << script;
}

TEST_F(RecorderTest, ArchiveBuiltWhileRecordingReportsTheDescriptionsItOpens) {
    qvtest::writeText("hero.xml", "<visual/>");
    qvtest::writeText("recorded.xml",
                      "<resources><quivrance><visual identifier=\"hero\" path=\"hero.xml\"/></quivrance></resources>");
    qvtest::setConfig("recordFilesOpened", "true");
    // The recorder is made once per process, in the folder current then.
    static std::string recordingFolder;
    if (!qv::resource::FileSystemWithXMLFATArchive::recorder()) recordingFolder = folder;
    // Kept for the rest of the run, as the game keeps its archive: the
    // recorder refers to it.
    auto* recording = new qv::resource::FileSystemWithXMLFATArchive(folder + "/recorded.xml");
    ASSERT_NE(qv::resource::FileSystemWithXMLFATArchive::recorder(), nullptr);
    recording->fopen("hero");
    qv::resource::FileSystemWithXMLFATArchive::recorder()->flush();
    std::string script = qvtest::readText(recordingFolder + "/reorganise_datas.sh");
    EXPECT_NE(script.find("echo \"hero.Visual\" >> ReorganizedArchive/General/zipList.txt\n"), std::string::npos)
        << script;
    qvtest::clearConfig();
}

}  // namespace
