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
#include "tests/support/DeepXml.h"

#include <OGRE/OgreDataStream.h>
#include <gtest/gtest.h>

#include <cstdarg>

using namespace qv::resource;

namespace {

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
    EXPECT_EQ(file->BytesAvailable(), 500);
    // The zlib reader steps back relative to the position.
    EXPECT_EQ(file->LSeek(-100, GFile::Seek_Cur), 400);
    EXPECT_EQ(file->ReadUByte(), 400 & 0xFF);
    EXPECT_EQ(file->Seek(-10, GFile::Seek_End), 990);
    EXPECT_EQ(file->Seek(100, GFile::Seek_Set), 100);
    EXPECT_EQ(file->SkipBytes(50), 50);
    EXPECT_EQ(file->Tell(), 150);
    // Beyond either end the position stops at it.
    EXPECT_EQ(file->Seek(5000, GFile::Seek_Set), 1000);
    EXPECT_EQ(file->Read(buffer, 10), 0);
    EXPECT_EQ(file->Seek(-5000, GFile::Seek_Cur), 0);
    EXPECT_FALSE(file->IsWritable());
    EXPECT_EQ(file->Write(buffer, 10), 0);
}

// Collects what the log hands on, to check the lines it makes.
std::string logLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = FMoviesLog::formatLine(format, args);
    va_end(args);
    return line;
}

TEST(FMoviesLog, TagsEachMessageAndReportsTextsTooLongForItsBuffer) {
    EXPECT_EQ(logLine("movie %s has %d frames\n", "menu.swf", 3), "[FMovies] movie menu.swf has 3 frames");
    const std::string long_(2000, 'x');
    const std::string failed = logLine("%s", long_.c_str());
    EXPECT_EQ(failed.rfind("Failed to retrieve FMovie logs! Buffer content: ", 0), 0u);
    EXPECT_NE(failed.find("xxxx"), std::string::npos);
}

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
    EXPECT_EQ(file->ReadUByte(), 'F');
    EXPECT_GT(opener.GetFileModifyTime("opener.swf"), 0);

    struct Recorder : GMvLog {
        std::string text;
        void LogMessageVarg(unsigned, const char* format, va_list args) override {
            char buffer[512];
            vsnprintf(buffer, sizeof buffer, format, args);
            text += buffer;
        }
    };
    GPtr<Recorder> log = GPtr<Recorder>::Adopt(new Recorder());
    EXPECT_EQ(opener.OpenFileEx("absent.swf", log), nullptr);
    EXPECT_NE(log->text.find("absent.swf"), std::string::npos) << log->text;
    EXPECT_EQ(opener.GetFileModifyTime("absent.swf"), 0);
}

TEST(FMoviesTranslator, LocalisesKeysAndKeepsOtherTexts) {
    fmoviestest::ensureEngine();
    qv::core::LocalizationManager::getInstance()->runChunk("_LK = { menu_title = 'Le titre' }");
    FMoviesTranslator translator;
    EXPECT_EQ(translator.GetCaps(), 4u);
    struct Case { const char16_t* key; const char16_t* shown; } cases[] = {
        {u"menu_title", u"Le titre"},
        {u"not a key", u"not a key"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        GMvWStringBuffer result;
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
    for (const Case& c : cases)
        EXPECT_EQ(FMovieOverlayTemplate::movieNameOf(c.description, "movie overlay hud"), c.name) << c.description;
    // Nested beyond the XML reader's bound: refused naming the description.
    const std::string deep = qvtest::deeplyNestedXml();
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
    for (const Case& c : cases) EXPECT_EQ(FMovieOverlayTemplate::gmvCandidateOf(c.name), c.candidate);

    fmoviestest::addMovieFile("both.swf", fmoviestest::probeMovie());
    fmoviestest::addMovieFile("both.gmv", fmoviestest::probeMovie(qv::swf::Signature::Gmv));
    fmoviestest::addMovieFile("swfonly.swf", fmoviestest::probeMovie());
    EXPECT_EQ(FMovieOverlayTemplate::chooseMovieFile("both.swf"), "both.gmv");
    EXPECT_EQ(FMovieOverlayTemplate::chooseMovieFile("swfonly.swf"), "swfonly.swf");
    EXPECT_EQ(FMovieOverlayTemplate::chooseMovieFile("nowhere.swf"), "nowhere.swf");
}

}  // namespace
