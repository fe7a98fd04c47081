// gmvrun: loads a movie headless. `gmvrun --info MOVIE` prints the movie's
// header and a summary of its tags; `gmvrun MOVIE --frames N [options]`
// plays N frames through a movie root running its scripts, and prints what
// the scripts trace, one line per trace, on standard output and nothing else
// there; every other message goes to the error stream. Exit 0 when the
// movie loaded, 2 with a message on the error stream when it did not.
//
// Options of the play mode, for repeatable runs:
//   --seed N                 seed of the random generator (default 1)
//   --date MS                the date at the start, ms since 1970 UTC (default 0)
//   --tz MINUTES             local time minus UTC (default 0)
//   --script-time-limit MS   abort scripts that run longer in one frame (default 15000)
//   --verbose-actions        action trace on the error stream
//   --events FILE            host input applied at the start of given frames
//                            (grammar in MovieEvents.h and `gmvrun --help`)
// With `--image OUT.png [--size WxH]` the last frame is written as a PNG
// file, drawn by the movie renderer (MovieImage.h), instead of played.
#include "ConfinedFileOpener.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvStream.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Player/GMvRuntime.h"
#include "Gmv/Runner/MovieImage.h"
#include "Gmv/Runner/MovieInfo.h"
#include "Gmv/Runner/MoviePlay.h"
#include "Gmv/Kernel/GStd.h"

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Script output (trace) goes to standard output as it is; other messages to
// the error stream, parse traces nowhere. Keeps the last error for the
// failure message.
class RunnerLog : public GMvLog
{
public:
    void LogMessageVarg(unsigned type, const char* fmt, va_list args) override
    {
        char buffer[4096];
        G_vsprintf(buffer, sizeof(buffer), fmt, args);
        if (type == GMvLogConstants::Log_ScriptMessage)
        {
            std::fputs(buffer, stdout);
            return;
        }
        if ((type & 0xF0) == GMvLogConstants::Log_Channel_Parse)
            return;
        if (type == GMvLogConstants::Log_Error)
            LastError = buffer;
        std::fputs(buffer, stderr);
        UPInt n = std::strlen(buffer);
        if (n && buffer[n - 1] != '\n' && (type & 0xF0) != GMvLogConstants::Log_Channel_Action)
            std::fputc('\n', stderr);
    }
    std::string LastError;
};

class TagCounter : public GMvProgressHandler
{
public:
    void ProgressUpdate(const Info&) override {}
    void LoadTagUpdate(const char*, const GMvTagInfo& info) override
    {
        ++Counts.ByCode[info.TagType];
        ++Counts.Total;
    }
    GMvTagCounts Counts;
};

int Usage()
{
    std::fprintf(stderr, "usage: gmvrun --info MOVIE\n"
                         "       gmvrun MOVIE --frames N [--seed N] [--date MS] [--tz MINUTES]\n"
                         "                               [--script-time-limit MS] [--verbose-actions]\n"
                         "                               [--events FILE] [--image OUT.png [--size WxH]]\n"
                         "       gmvrun --help\n");
    return 2;
}

// The options and the grammar of the events file, on standard output.
int Help()
{
    std::printf("gmvrun --info MOVIE          header and tag summary of a movie\n"
                "gmvrun MOVIE --frames N      plays N frames; what scripts trace goes to standard output\n"
                "  --seed N                   seed of the random generator (default 1)\n"
                "  --date MS                  the date at the start, ms since 1970 UTC (default 0)\n"
                "  --tz MINUTES               local time minus UTC (default 0)\n"
                "  --script-time-limit MS     abort scripts that run longer in one frame (default 15000)\n"
                "  --verbose-actions          action trace on the error stream\n"
                "  --events FILE              host input applied at the start of given frames\n"
                "  --image OUT.png [--size WxH]  draws the last frame into a PNG file instead\n"
                "\n"
                "Events file: one event a line, applied at the start of its frame (1 = the first\n"
                "frame shown); frames never go back. Blank lines and lines starting with # are skipped.\n"
                "  FRAME mouse-move X Y [MOUSE]     move to (X, Y), movie pixels\n"
                "  FRAME mouse-down BUTTON [MOUSE]  press a button (0 left, 1 right, 2 middle) where the mouse is\n"
                "  FRAME mouse-up BUTTON [MOUSE]    release it\n"
                "  FRAME wheel DELTA [MOUSE]        turn the wheel by DELTA steps (-127 to 127)\n"
                "  FRAME key-down CODE [CHAR]       a key goes down (key code 0-65535); CHAR is what it types\n"
                "  FRAME key-up CODE [CHAR]         the key comes up\n"
                "  FRAME char CHAR                  a character typed without a key\n"
                "  FRAME focus in|out               the movie gains or loses the focus\n"
                "  FRAME flush                      the movie handles the input so far without moving time\n"
                "  FRAME ime-start                  an input-method composition starts\n"
                "  FRAME ime-compose TEXT [CURSOR]  the text being composed, | between clauses\n"
                "  FRAME ime-result TEXT            the composition ends in TEXT\n"
                "  FRAME ime-cancel                 the composition is dropped\n"
                "  FRAME ime-end                    the composition ends\n"
                "  FRAME ime-candidates SELECTED WORD...  the candidate list opens (reported on stderr)\n"
                "  FRAME ime-select INDEX           another candidate is selected\n"
                "  FRAME ime-close-candidates       the candidate list closes\n"
                "  FRAME ime-korean JAMO            Korean keys (U+3131-U+3163) through the syllable composer\n"
                "  FRAME ime-korean-end             the syllable under construction is done\n"
                "MOUSE is 0-3. CHAR is one character as UTF-8, \"space\", or U+ and hexadecimal digits.\n"
                "TEXT, WORD and JAMO are UTF-8 without spaces; CURSOR and indexes count from 0.\n"
                "Input of one frame is handled together (scripts see the keyboard after its last key);\n"
                "a flush lets the input before it be handled first.\n"
                "A malformed line is refused with its line number (exit 2).\n");
    return 0;
}

// A whole number in [low, high]; false (with a message) otherwise.
bool ParseNumber(const char* option, const char* text, long long low, long long high, long long* out)
{
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (errno || !end || *end || end == text || v < low || v > high) {
        std::fprintf(stderr, "gmvrun: %s wants a whole number from %lld to %lld, not '%s'\n", option, low, high,
                     text);
        return false;
    }
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* url = nullptr;
    bool info = false;
    GMvPlayOptions play;
    GMvImageOptions image;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
        return Help();
    if (argc == 3 && std::strcmp(argv[1], "--info") == 0) {
        url = argv[2];
        info = true;
    } else if (argc >= 4 && std::strcmp(argv[2], "--frames") == 0) {
        url = argv[1];
        long long v;
        if (!ParseNumber("--frames", argv[3], 1, 1000000, &v))
            return 2;
        play.Frames = unsigned(v);
        for (int i = 4; i < argc; ++i) {
            const char* option = argv[i];
            if (std::strcmp(option, "--verbose-actions") == 0) {
                play.VerboseActions = true;
                continue;
            }
            if (i + 1 >= argc)
                return Usage();
            const char* value = argv[++i];
            if (std::strcmp(option, "--seed") == 0) {
                if (!ParseNumber(option, value, 0, 0xFFFFFFFFLL, &v))
                    return 2;
                play.RandomSeed = UInt32(v);
            } else if (std::strcmp(option, "--date") == 0) {
                if (!ParseNumber(option, value, -8640000000000000LL, 8640000000000000LL, &v))
                    return 2;
                play.StartUtcMs = v;
            } else if (std::strcmp(option, "--tz") == 0) {
                if (!ParseNumber(option, value, -24 * 60, 24 * 60, &v))
                    return 2;
                play.LocalOffsetMinutes = SInt32(v);
            } else if (std::strcmp(option, "--events") == 0) {
                std::string error;
                if (!GMv_ReadMovieEvents(value, &play.Events, &error)) {
                    std::fprintf(stderr, "gmvrun: %s\n", error.c_str());
                    return 2;
                }
            } else if (std::strcmp(option, "--script-time-limit") == 0) {
                if (!ParseNumber(option, value, 0, 3600000, &v))
                    return 2;
                play.ScriptTimeLimitMs = unsigned(v);
            } else if (GMv_IsImageOption(option)) {
                if (!GMv_ParseImageOption(option, value, &image))
                    return 2;
            } else {
                return Usage();
            }
        }
        if (!GMv_CheckImageOptions(image))
            return 2;
        if (!image.OutputPath.empty()) {
            if (!GMv_ImageOutputAvailable())
                return GMv_WriteMovieImage(nullptr, play, image, nullptr);
            GMv_FindDisplay(argc, argv);
        }
    } else {
        return Usage();
    }

    GPtr<GMvZlibSupport> zlib = GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport());
    GPtr<GMvJpegSupport> jpeg = GPtr<GMvJpegSupport>::Adopt(new GMvJpegSupport());
    GPtr<RunnerLog> log = GPtr<RunnerLog>::Adopt(new RunnerLog());
    GPtr<GMvFileOpener> opener = GPtr<GMvFileOpener>::Adopt(new GMvConfinedFileOpener(url, log.GetPtr()));
    GPtr<TagCounter> counter = GPtr<TagCounter>::Adopt(new TagCounter());
    // No renderer here: images are kept decoded.
    GPtr<GMvImageCreator> creator = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator(true));

    // The loader keeps the reason of a failed open to itself; say it here.
    if (std::FILE* probe = std::fopen(url, "rb")) {
        std::fclose(probe);
    } else {
        std::fprintf(stderr, "gmvrun: cannot open '%s': %s\n", url, std::strerror(errno));
        return 2;
    }

    GMv_RegisterRuntime();
    int status = 0;
    {
        GMvLoader loader(opener, zlib, jpeg);
        loader.SetState(GMvState::State_Log, log);
        loader.SetState(GMvState::State_ProgressHandler, counter);
        loader.SetState(GMvState::State_ImageCreator, creator);
        GMvMovieDefImpl* def = loader.CreateMovie(url, GMvLoader::LoadWaitCompletion | GMvLoader::LoadImageFiles);
        if (!def) {
            std::fprintf(stderr, "gmvrun: cannot load movie '%s'%s%s", url, log->LastError.empty() ? "" : ": ",
                         log->LastError.empty() ? "\n" : log->LastError.c_str());
            if (!log->LastError.empty() && log->LastError.back() != '\n')
                std::fputc('\n', stderr);
            status = 2;
        } else {
            if (info) {
                GMv_PrintMovieInfo(stdout, def, counter->Counts);
            } else if (!image.OutputPath.empty()) {
                status = GMv_WriteMovieImage(def, play, image, log);
            } else if (!GMv_PlayMovie(def, play)) {
                std::fprintf(stderr, "gmvrun: cannot create an instance of '%s'\n", url);
                status = 2;
            }
            def->Release();
        }
    }
    return status;
}
