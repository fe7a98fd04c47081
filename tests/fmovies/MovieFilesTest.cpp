// Movie files, log and translator over OGRE: the player reads through OGRE's
// resource groups, its messages become "[FMovies]" lines, and text-field
// texts pass through the localisation.
#include "fmovies/FMoviesTestEnvironment.h"
#include "fmovies/ProbeMovie.h"

#include "Gmv/Kernel/GMvWStringBuffer.h"
#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Resource/FMovies/FMovieOverlayTemplate.h"
#include "Quivrance/Resource/FMovies/FMoviesLog.h"
#include "Quivrance/Resource/FMovies/FMoviesTranslator.h"
#include "Quivrance/Resource/FMovies/OgreGFile.h"
#include "Quivrance/Resource/FMovies/OgreGMvFileOpener.h"
#include "OgreChanges/OgreMedia.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Resource/FMovies/FMovieOverlay.h"
#include "Quivrance/Resource/FMovies/FMoviesManager.h"
#include "tests/support/DeepXml.h"
#include "tests/support/HostileFileNames.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/TextureWriters/JpegWriter.h"

#include <OGRE/OgreDataStream.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <gtest/gtest.h>

#include <cstdarg>

using namespace qv::resource;

namespace {

// Byte i holds i & 0xFF, so a read at position p shows p mod 256; for example, position 499 gives
// 243. The stream is made read-only and frees its buffer when closed.
GPtr<GFile> memoryFile(std::size_t size) {
    auto* memory = new Ogre::MemoryDataStream("bytes.bin", size, true, true);
    for (std::size_t i = 0; i < size; ++i) memory->getPtr()[i] = Ogre::uchar(i & 0xFF);
    return GPtr<GFile>::Adopt(new OgreGFile(Ogre::DataStreamPtr(memory)));
}

TEST(OgreGFile, SeeksFromEachOriginAndCountsWhatIsLeft) {
    GPtr<GFile> file = memoryFile(1000);
    EXPECT_EQ(file->GetLength(), 1000);
    EXPECT_STREQ(file->GetFilePath(), "bytes.bin");
    UByte buffer[500];
    EXPECT_EQ(file->Read(buffer, 500), 500);
    EXPECT_EQ(buffer[499], 499 & 0xFF);
    // 1000 bytes minus the 500 read leaves 500.
    EXPECT_EQ(file->BytesAvailable(), 500);
    // The zlib reader steps back relative to the position.
    EXPECT_EQ(file->LSeek(-100, GFile::Seek_Cur), 400);
    EXPECT_EQ(file->ReadUByte(), 400 & 0xFF);
    // 1000 - 10 = 990 from the end; SkipBytes then moves from 100 to 150.
    EXPECT_EQ(file->Seek(-10, GFile::Seek_End), 990);
    EXPECT_EQ(file->Seek(100, GFile::Seek_Set), 100);
    EXPECT_EQ(file->SkipBytes(50), 50);
    EXPECT_EQ(file->Tell(), 150);
    // Beyond either end the position stops at it.
    EXPECT_EQ(file->Seek(5000, GFile::Seek_Set), 1000);
    // Set to the end, at 1000, so no bytes are left to read.
    EXPECT_EQ(file->Read(buffer, 10), 0);
    // 1000 - 5000 is below zero, so the position stops at 0.
    EXPECT_EQ(file->Seek(-5000, GFile::Seek_Cur), 0);
    EXPECT_FALSE(file->IsWritable());
    EXPECT_EQ(file->Write(buffer, 10), 0);
}

// Collects what the log hands on, to check the lines it makes.
std::string logLine(const char* format, ...) {
    // formatLine takes a va_list, so this variadic wrapper builds one and passes it on.
    va_list args;
    va_start(args, format);
    std::string line = FMoviesLog::formatLine(format, args);
    va_end(args);
    return line;
}

TEST(FMoviesLog, TagsEachMessageAndReportsTextsTooLongForItsBuffer) {
    EXPECT_EQ(logLine("movie %s has %d frames\n", "menu.swf", 3), "[FMovies] movie menu.swf has 3 frames");
    // The buffer takes 1024 characters; a longer text gives the failure line
    // with the buffer's 1024 characters.
    const std::string fits(1024, 'x');
    EXPECT_EQ(logLine("%s", fits.c_str()), "[FMovies] " + fits);
    const std::string long_(2000, 'x');
    // 2000 characters overflow the 1024 that fit, so the failure line carries the first 1024 of
    // them.
    EXPECT_EQ(logLine("%s", long_.c_str()), "Failed to retrieve FMovie logs! Buffer content: " + fits);
    // An empty result is treated like an overflow and gives the failure line with empty buffer
    // content.
    EXPECT_EQ(logLine("%s", ""), "Failed to retrieve FMovie logs! Buffer content: ");
}

// Forwards the variable arguments to the log's va_list entry point, as the player would.
void logAs(GMvLog& log, unsigned messageType, const char* format, ...) {
    va_list args;
    va_start(args, format);
    log.LogMessageVarg(messageType, format, args);
    va_end(args);
}

// The game writes no log: a movie's errors reach the error stream, once.
TEST(FMoviesLog, ErrorsAndScriptErrorsAlsoReachTheErrorStreamOnce) {
    FMoviesLog log;
    testing::internal::CaptureStderr();
    // Each of the five kinds is logged twice, yet the expected output holds each error line once.
    // A repeated line is not written again, and messages and warnings are never written to the
    // error stream.
    for (int i = 0; i < 2; ++i) {
        logAs(log, GMvLog::Log_Error, "Error: %s does not start with a SWF header\n", "broken.swf");
        logAs(log, GMvLog::Log_ScriptError, "Error: Mouse.%s needs one argument\n", "addListener");
        logAs(log, GMvLog::Log_Message, "loaded %s\n", "menu.swf");
        logAs(log, GMvLog::Log_Warning, "a warning\n");
        logAs(log, GMvLog::Log_ScriptWarning, "a script warning\n");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[FMovies] Error: broken.swf does not start with a SWF header\n"
              "[FMovies] Error: Mouse.addListener needs one argument\n");
}

TEST(FMoviesFileOpener, OpensThroughOgreGroupsAndGivesNothingForMissingFiles) {
    fmoviestest::addMovieFile("opener.swf", fmoviestest::probeMovie());
    OgreGMvFileOpener opener;
    GPtr<GFile> file = GPtr<GFile>::Adopt(opener.OpenFile("opener.swf"));
    ASSERT_TRUE(file);
    // An uncompressed movie file begins with the byte 'F'.
    EXPECT_EQ(file->ReadUByte(), 'F');
    // A file the groups hold has a modify time above zero; a missing one gives 0.
    EXPECT_GT(opener.GetFileModifyTime("opener.swf"), 0);

    // Keeps what the opener logs so the test can look for the missing file's name; vsnprintf cuts
    // a line at 511 characters.
    struct Recorder : GMvLog {
        std::string text;
        void LogMessageVarg(unsigned, const char* format, va_list args) override {
            char buffer[512];
            vsnprintf(buffer, sizeof buffer, format, args);
            text += buffer;
        }
    };
    GPtr<Recorder> log = GPtr<Recorder>::Adopt(new Recorder());
    // A missing file gives null rather than throwing, and the log receives a line naming it.
    EXPECT_EQ(opener.OpenFileEx("absent.swf", log), nullptr);
    EXPECT_NE(log->text.find("absent.swf"), std::string::npos) << log->text;
    EXPECT_EQ(opener.GetFileModifyTime("absent.swf"), 0);
}

// The game's data as a resource group of its own over ROOT/game (the
// layout of tests/support/HostileFileNames.h), and OGRE's shadow-volume
// media registered as the engine registers it when shadows are on; both
// taken away at the end.
class HostileNames : public ::testing::Test {
protected:
    void SetUp() override {
        fmoviestest::ensureEngine();
        qvtest::makeHostileFileLayout(scratch.path());
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup(kGroup);
        groups.addResourceLocation(scratch.path() + "/game", "FileSystem", kGroup);
        // The media location is added only when it is absent, and addedMedia records that, so
        // TearDown removes only what this fixture added.
        if (!groups.resourceLocationExists(media, kOgreGroup)) {
            groups.addResourceLocation(media, "FileSystem", kOgreGroup);
            addedMedia = true;
        }
        // Clears the record of lines already reported, so this test's refusals are written even
        // when an earlier test said the same line.
        qv::core::forgetReportedLines();
    }
    void TearDown() override {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        // Destroying the group also drops the location under scratch, which goes when the fixture
        // does.
        groups.destroyResourceGroup(kGroup);
        if (addedMedia) groups.removeResourceLocation(media, kOgreGroup);
    }

    static constexpr const char* kGroup = "HostileNames";
    static constexpr const char* kOgreGroup = "OgreInternal";
    const qvtest::ScratchDirectory scratch{"qv-fmovies-hostile-"};
    const std::string media = qv::ogre::ogreMediaFolder() + "/ShadowVolume";
    bool addedMedia = false;
};

// Every spelling of the runner's table: the ones that stay inside open, the
// others give nothing and are said once with their name, as is a name that
// only OGRE's own media holds.
TEST_F(HostileNames, TheOpenerKeepsEveryNameInsideTheGamesData) {
    OgreGMvFileOpener opener;
    std::vector<qvtest::HostileFileName> names = qvtest::hostileFileNames(scratch.path());
    // The name exists in OGRE's own group, so its refusal below comes from the opener keeping to
    // the game's data, not from a missing file.
    ASSERT_TRUE(Ogre::ResourceGroupManager::getSingleton().resourceExists(kOgreGroup, "ShadowVolumeExtude.program"));
    names.push_back({"ShadowVolumeExtude.program", false});
    for (const qvtest::HostileFileName& row : names) {
        testing::internal::CaptureStderr();
        // Each name is opened twice and its time asked once, and the expected output holds at most
        // one refusal line, so repeats are not said again.
        GPtr<GFile> file = GPtr<GFile>::Adopt(opener.OpenFile(row.name.c_str()));
        GPtr<GFile> again = GPtr<GFile>::Adopt(opener.OpenFile(row.name.c_str()));
        const SInt64 time = opener.GetFileModifyTime(row.name.c_str());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(bool(file), row.inside) << row.name;
        EXPECT_EQ(time > 0, row.inside) << row.name;
        if (file) {
            char text[9] = {};
            // Files inside hold "inside=1". text has 9 bytes, so after reading 8 the last one
            // stays zero and ends the string.
            EXPECT_EQ(file->Read(reinterpret_cast<UByte*>(text), 8), 8);
            EXPECT_STREQ(text, "inside=1");
        }
        // A name inside says nothing; a name outside says exactly its refusal line once.
        EXPECT_EQ(said, row.inside ? "" : OgreGMvFileOpener::refusalLine(row.name) + "\n") << row.name;
    }
}

// A movie of the game cannot load a movie or variables from outside it: the
// outside movie would say it played, and the variables file would set one.
TEST_F(HostileNames, AMovieOfTheGameLoadsNothingFromOutside) {
    using namespace qv::swf;
    // Builds a one-frame movie whose action sets _level0.<name> to "yes", so a load that reached
    // it would show as a variable on the game movie.
    auto movieSetting = [](const std::string& name) {
        ActionAssembler a;
        a.PushString("_level0." + name).PushString("yes").Op(aSetVariable);
        MovieWriter m(Signature::Fws, 8);
        m.SetFrameRect({0, 2000, 0, 2000}).SetFrameCount(1);
        m.Add(kDoAction, tags::DoAction(a.End().Finish())).ShowFrame().End();
        const Bytes bytes = m.Build();
        return std::string(bytes.begin(), bytes.end());
    };
    std::ofstream(scratch.path() + "/outside/secret.swf") << movieSetting("reached");
    std::ofstream(scratch.path() + "/game/data/inside.swf") << movieSetting("inside");
    ActionAssembler loads;
    // The outside movie would load into level 7 and the inside one into level 8.
    loads.GetUrl("../outside/secret.swf", "_level7").GetUrl("data/inside.swf", "_level8");
    // The variables load goes through GetUrl2, with the URL and target pushed on the stack
    // beforehand.
    loads.Push({ActionAssembler::Value::Str("../secret.txt"), ActionAssembler::Value::Str("_level0")})
        .Raw(aGetUrl2, {0xC0});
    MovieWriter game(Signature::Fws, 8);
    game.SetFrameRect({0, 2000, 0, 2000}).SetFrameCount(1);
    game.Add(kDoAction, tags::DoAction(loads.End().Finish())).ShowFrame().End();
    const Bytes bytes = game.Build();
    // Written at the top of the game folder, the location of the HostileNames group, so the
    // template's movie name finds it.
    std::ofstream(scratch.path() + "/game/hostile.swf") << std::string(bytes.begin(), bytes.end());
    fmoviestest::addOverlayTemplate("hostile", "hostile.swf");

    testing::internal::CaptureStderr();
    {
        // The handle lives in this block, so the overlay is no longer referenced when
        // unlinkUnreferenced runs below.
        qv::core::Handle<FMovieOverlay> overlay = FMoviesManager::instanciateFMovieOverlayFromTemplate("hostile");
        ASSERT_TRUE(overlay->view());
        // Four updates of 0.1 s give the loads started in the first frame time to finish.
        for (int i = 0; i < 4; ++i) FMoviesManager::getInstance()->update(0.1f);
        EXPECT_EQ(overlay->getVariableString("inside"), "yes");
        EXPECT_EQ(overlay->getVariableString("reached"), "");
        EXPECT_EQ(overlay->getVariableString("secret"), "");
    }
    const std::string said = testing::internal::GetCapturedStderr();
    // Each outside name must appear with its refusal line among everything written during the run.
    for (const char* name : {"../outside/secret.swf", "../secret.txt"})
        EXPECT_NE(said.find(OgreGMvFileOpener::refusalLine(name)), std::string::npos) << said;
    FMoviesManager::getInstance()->unlinkUnreferenced();
}

// A movie of the game holding an 8192 x 8192 progressive grey picture
// whose last refining scan is given 1,000 times again (460 KB) took over a
// minute to load, nothing said: the bitmap is refused once the picture's
// scans walk past what its bytes pay for, said, and the movie plays.
TEST(FMoviesBitmaps, AJpegWhoseScansWalkPastWhatItsBytesPayForIsSaidAndTheMoviePlays) {
    using namespace qv::swf;
    fmoviestest::ensureEngine();
    const std::string again = qv::tools::refinedAgainJpeg(8192, 1000);
    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect({0, 2000, 0, 2000}).SetFrameCount(1);
    // Bitmap id 1, which the expected message names.
    m.Add(kDefineBitsJpeg2, tags::DefineBitsJpeg2(1, Bytes(again.begin(), again.end())));
    // Set in the same frame as the bitmap, so "yes" shows that the movie played past the refused
    // picture.
    m.Add(kDoAction, tags::DoAction(ActionAssembler().PushString("played").PushString("yes").Op(aSetVariable).End().Finish()));
    m.ShowFrame().End();
    fmoviestest::addMovieFile("scans.swf", m.Build());
    fmoviestest::addOverlayTemplate("scans", "scans.swf");
    testing::internal::CaptureStderr();
    {
        qv::core::Handle<FMovieOverlay> overlay = FMoviesManager::instanciateFMovieOverlayFromTemplate("scans");
        ASSERT_TRUE(overlay->view());
        FMoviesManager::getInstance()->update(0.1f);
        EXPECT_EQ(overlay->getVariableString("played"), "yes");
    }
    const std::string said = testing::internal::GetCapturedStderr();
    // rfind from position 0 matches only at the start, so the report must begin with this text.
    EXPECT_EQ(said.rfind("Data error in movie overlay scans: movie scans.swf: Error: GMvLoader - the JPEG data of "
                         "bitmap 1 cannot be decoded: its scans walk its blocks ",
                         0),
              0u)
        << said;
    // The byte count is the picture's own size, taken from the generated data.
    EXPECT_NE(said.find(" its " + std::to_string(again.size()) + " bytes pay for; the bitmap stays empty\n"),
              std::string::npos)
        << said;
    FMoviesManager::getInstance()->unlinkUnreferenced();
}

TEST(FMoviesTranslator, LocalisesKeysAndKeepsOtherTexts) {
    fmoviestest::ensureEngine();
    // Keys are looked up in the _LK table that this chunk defines.
    qv::core::LocalizationManager::getInstance()->runChunk("_LK = { menu_title = 'Le titre' }");
    FMoviesTranslator translator;
    EXPECT_EQ(translator.GetCaps(), 4u);
    // Texts that are not keys, including the empty text and one holding an unpaired surrogate,
    // come back unchanged.
    struct Case { const char16_t* key; const char16_t* shown; } cases[] = {
        {u"menu_title", u"Le titre"},
        {u"not a key", u"not a key"},
        {u"", u""},
        {u"lone \xD800 half", u"lone \xD800 half"},
    };
    for (const Case& c : cases) {
        GMvWStringBuffer result;
        // Translate reports success for every case, found or not.
        EXPECT_TRUE(translator.Translate(&result, c.key));
        EXPECT_EQ(std::u16string(result.ToWStr()), c.shown);
    }
}

TEST(FMovieOverlayTemplate, ReadsTheMovieNameOfADescription) {
    struct Case { const char* description; const char* name; } cases[] = {
        {"<fMovieOverlay><flashMovieName>hud.swf</flashMovieName></fMovieOverlay>", "hud.swf"},
        {"<fMovieOverlay><flashMovieName/></fMovieOverlay>", ""},
        {"<fMovieOverlay><other>hud.swf</other></fMovieOverlay>", ""},
        {"<overlay><flashMovieName>hud.swf</flashMovieName></overlay>", ""},
        {"<fMovieOverlay><flashMovieName><b>x</b></flashMovieName></fMovieOverlay>", ""},
        {"not xml at all", ""},
    };
    // Only plain text directly inside flashMovieName under an fMovieOverlay root gives a name. An
    // empty element, a missing element, a wrong root, element content or text that is not XML all
    // give "".
    for (const Case& c : cases)
        EXPECT_EQ(FMovieOverlayTemplate::movieNameOf(c.description, "movie overlay hud"), c.name) << c.description;
    // Nested beyond the XML reader's bound: refused naming the description.
    const std::string deep = qvtest::deeplyNestedXml();
    // Nesting deeper than the reader allows throws runtime_error, and the message names the
    // description passed in.
    try {
        FMovieOverlayTemplate::movieNameOf(deep, "movie overlay deep");
        ADD_FAILURE() << "a description nested 200000 deep was read";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), qvtest::tooDeepRefusal("movie overlay deep"));
    }
}

TEST(FMovieOverlayTemplate, PrefersTheGmvFileOfAMovieName) {
    struct Case { const char* name; const char* candidate; } cases[] = {
        {"ui/menu.swf", "ui/menu.gmv"}, {"menu", "menu.gmv"}, {"a.b.swf", "a.b.gmv"}, {"", ".gmv"}};
    // The part after the last dot becomes gmv, and a name without a dot gets ".gmv" appended:
    // "a.b.swf" gives "a.b.gmv", and "" gives ".gmv".
    for (const Case& c : cases) EXPECT_EQ(FMovieOverlayTemplate::gmvCandidateOf(c.name), c.candidate);

    fmoviestest::addMovieFile("both.swf", fmoviestest::probeMovie());
    fmoviestest::addMovieFile("both.gmv", fmoviestest::probeMovie(qv::swf::Signature::Gmv));
    fmoviestest::addMovieFile("swfonly.swf", fmoviestest::probeMovie());
    // A .gmv file next to the .swf is chosen over it. With only the .swf, or with neither file
    // present, the name comes back as given.
    EXPECT_EQ(FMovieOverlayTemplate::chooseMovieFile("both.swf"), "both.gmv");
    EXPECT_EQ(FMovieOverlayTemplate::chooseMovieFile("swfonly.swf"), "swfonly.swf");
    EXPECT_EQ(FMovieOverlayTemplate::chooseMovieFile("nowhere.swf"), "nowhere.swf");
}

}  // namespace
