#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "ResourceTestEnvironment.h"
#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "Quivrance/Resource/LoadingListeners.h"

using qv::resource::QvLoadingListener;

namespace {

int countOf(const std::string& text, const std::string& piece) {
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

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

TEST_F(RecorderTest, ScriptsCopyAndRemoveFilesWithSpacesAndQuotes) {
    const std::string visual = folder + "/data dir/hero's \"visual\" (1) (2).xml";
    const std::string texture = folder + "/data dir/O'Brien $HOME `x` tex.png";
    {
        qv::ogre::DefaultResourceGroupScope group("Level 'one'");
        recorder->record("hero", visual);
        recorder->record("hero", visual);
        recorder->record("O'Brien $HOME `x` tex.png", texture);
        recorder->record("-n", "-n");
    }
    ASSERT_EQ(runScript("reorganise_datas.sh"), 0);
    const std::string target = "ReorganizedArchive/Level 'one'/";
    EXPECT_EQ(qvtest::readText(target + "hero.Visual"), "<visual/>");
    EXPECT_EQ(qvtest::readText(target + "O'Brien $HOME `x` tex.png"), "png bytes");
    EXPECT_EQ(qvtest::readText(target + "-n"), "dash bytes");
    // Listed once per recorded opening.
    EXPECT_EQ(qvtest::readText(target + "zipList.txt"),
              "hero.Visual\nhero.Visual\nO'Brien $HOME `x` tex.png\n-n\n");
    EXPECT_EQ(countOf(qvtest::readText("cleanfiles.sh"), "rm -f"), 3);

    ASSERT_EQ(runScript("cleanfiles.sh"), 0);
    EXPECT_NE(::access(visual.c_str(), F_OK), 0);
    EXPECT_NE(::access(texture.c_str(), F_OK), 0);
    EXPECT_NE(::access("-n", F_OK), 0);
    EXPECT_EQ(qvtest::readText("errors.txt"), "");
}

TEST_F(RecorderTest, FailedCopyIsReportedOnceAndTheScriptEnds) {
    recorder->record("lost.png", folder + "/data dir/lost.png");
    EXPECT_EQ(runScript("reorganise_datas.sh"), 0);
    EXPECT_EQ(countOf(qvtest::readText("errors.txt"), "cannot copy"), 1);
}

TEST_F(RecorderTest, VideosAreNeverRecordedAndSoundsOnlyAsSoundResources) {
    recorder->record("intro", "movies/intro.bik");
    recorder->record("music", "sounds/music.ogg");
    recorder->record("SND_step", "sounds/step.ogg");
    recorder->flush();
    std::string script = qvtest::readText("reorganise_datas.sh");
    EXPECT_EQ(script.find("intro"), std::string::npos);
    EXPECT_EQ(script.find("music.ogg"), std::string::npos);
    EXPECT_NE(script.find("'sounds/step.ogg'"), std::string::npos);
}

TEST_F(RecorderTest, MainLuaIsTakenFromItsXmlSource) {
    recorder->record("main", "scripts/main.lua");
    recorder->flush();
    std::string script = qvtest::readText("reorganise_datas.sh");
    EXPECT_NE(script.find("'scripts/main.xml' 'ReorganizedArchive/General/main.Struct'"), std::string::npos)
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
    EXPECT_NE(script.find("'ReorganizedArchive/General/hero.Visual'"), std::string::npos) << script;
    qvtest::clearConfig();
}

}  // namespace
