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
//   --compact-fonts          font tags are compacted as they load
//   --pack-glyphs            fonts get packed glyph textures when they bind
// (the two font settings a game installs on its loader; the runner reports
// on the error stream how many fonts each changed)
// With `--image OUT.png [--size WxH]` the last frame is written as a PNG
// file, drawn by the movie renderer (MovieImage.h), instead of played.
#include "ConfinedFileOpener.h"
#include "Platform/Report/RepeatedLines.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvStream.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Player/GMvRuntime.h"
#include "Gmv/Runner/MovieImage.h"
#include "Gmv/Runner/MovieInfo.h"
#include "Gmv/Runner/MoviePlay.h"
#include "Gmv/Runner/RunnerOptions.h"
#include "Gmv/Kernel/GStd.h"
#include "Gmv/Text/GMvFontDataCompacted.h"
#include "Gmv/Text/GMvFontParams.h"

#include <cstdarg>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Script output (trace) goes to standard output as it is; other messages to
// the error stream (repeats filtered, Platform/Report/RepeatedLines.h), parse traces
// nowhere. While a movie loads, the messages
// are held: a load that fails ends in one line with its last error, instead
// of that error twice.
class RunnerLog : public GMvLog
{
public:
    void LogMessageVarg(unsigned type, const char* fmt, va_list args) override
    {
        char buffer[4096];
        va_list again;
        va_copy(again, args);
        const int needed = std::vsnprintf(buffer, sizeof(buffer), fmt, args);
        if (type == GMvLogConstants::Log_ScriptMessage || (type & 0xF0) == GMvLogConstants::Log_Channel_Parse)
        {
            va_end(again);
            if (type == GMvLogConstants::Log_ScriptMessage)
                std::fputs(buffer, stdout);
            return;
        }
        std::string text = needed > 0 ? buffer : "";
        // A longer message is formatted whole, so that the filter says how
        // long it was when it cuts it.
        if (needed >= (int)sizeof(buffer))
        {
            text.assign((size_t)needed + 1, '\0');
            std::vsnprintf(&text[0], text.size(), fmt, again);
            text.resize((size_t)needed);
        }
        va_end(again);
        if (!text.empty() && text.back() != '\n' && (type & 0xF0) != GMvLogConstants::Log_Channel_Action)
            text += '\n';
        std::lock_guard<std::mutex> lock(Mutex);
        if (type == GMvLogConstants::Log_Error)
            LastError = text;
        // Action traces come in pieces, which repeat by nature.
        if ((type & 0xF0) != GMvLogConstants::Log_Channel_Action)
        {
            text = WordRepeats(Repeats.filter(text), text);
            if (text.empty())
                return;
        }
        if (type == GMvLogConstants::Log_Error)
            LastErrorHeld = Holding ? Held.size() : NoneHeld;
        if (Holding)
            Held.push_back(text);
        else
            std::fputs(text.c_str(), stderr);
    }
    void Hold()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Holding = true;
    }
    // Writes what was held, without the last error when dropLastError.
    void WriteHeld(bool dropLastError)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        for (size_t i = 0; i < Held.size(); ++i)
            if (!dropLastError || i != LastErrorHeld)
                std::fputs(Held[i].c_str(), stderr);
        Held.clear();
        Holding = false;
        LastErrorHeld = NoneHeld;
    }
    // The last error without its "Error: " prefix and line end.
    std::string LastErrorText()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        std::string text = LastError;
        if (text.compare(0, 7, "Error: ") == 0)
            text.erase(0, 7);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        qv::platform::RepeatedLines::escapeControls(text);
        return text;
    }

private:
    // What the runner writes for a filtered line (cut, without its end).
    static std::string WordRepeats(qv::platform::RepeatedLines::Decision decision, const std::string& line)
    {
        using Outcome = qv::platform::RepeatedLines::Outcome;
        switch (decision.outcome) {
        case Outcome::Write:
            return line + "\n";
        case Outcome::WriteCount:
            return line + " [repeated " + std::to_string(decision.count) + " times]\n";
        case Outcome::WriteUnwritten:
            return "Further messages are not written: " + std::to_string(decision.count) + " so far (more than " +
                   std::to_string(qv::platform::RepeatedLines::kRememberedLines) + " distinct lines, or " +
                   std::to_string(qv::platform::RepeatedLines::kRememberedBytes) + " bytes of them)\n";
        case Outcome::Nothing:
            break;
        }
        return std::string();
    }

    static constexpr size_t NoneHeld = ~size_t(0);
    std::mutex Mutex;
    // A line is written three times, then with its count.
    qv::platform::RepeatedLines Repeats{3};
    std::vector<std::string> Held;
    std::string LastError;
    size_t LastErrorHeld = NoneHeld;
    bool Holding = false;
};

// Counts the movie's fonts, the compacted ones and those with packed glyph
// textures.
class FontCounter : public GMvMovieDef::ResourceVisitor
{
public:
    void Visit(GMvMovieDef*, GMvResource* resource, int, const char*) override
    {
        if (!resource || (resource->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) != GMvResource::RT_Font)
            return;
        GMvFontResource* font = static_cast<GMvFontResource*>(resource);
        ++Fonts;
        if (dynamic_cast<GMvCompactedFontBase*>(font->GetFont()))
            ++Compacted;
        if (font->GetTextureGlyphData())
            ++Packed;
    }
    unsigned Fonts = 0, Compacted = 0, Packed = 0;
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
                         "                               [--events FILE] [--compact-fonts] [--pack-glyphs]\n"
                         "                               [--image OUT.png [--size WxH] [--renderer-caps made|device]]\n"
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
                "  --compact-fonts            compacts font tags as they load (nominal size 256, shared contours)\n"
                "  --pack-glyphs              packs each font's glyphs into textures when it binds\n"
                "                             (48 pixels, 3 pixels apart, 1024 x 1024 textures)\n"
                "  --image OUT.png [--size WxH]  draws the last frame into a PNG file instead\n"
                "  --renderer-caps made|device  the renderer's capabilities in the render configuration: as\n"
                "                             reported when it is made (the launcher's, default) or with its\n"
                "                             device (gradient and bitmap fills and lines anti-aliased)\n"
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

}  // namespace

int main(int argc, char** argv)
{
    GMvRunnerOptions options;
    if (!GMv_ReadRunnerOptions(argc, argv, &options))
        return 2;
    if (options.RunMode == GMvRunnerOptions::Mode_Usage)
        return Usage();
    if (options.RunMode == GMvRunnerOptions::Mode_Help)
        return Help();
    const bool info = options.RunMode == GMvRunnerOptions::Mode_Info;
    const char* url = options.MoviePath.c_str();
    const GMvPlayOptions& play = options.Play;
    const GMvImageOptions& image = options.Image;
    if (!image.OutputPath.empty()) {
        if (!GMv_ImageOutputAvailable())
            return GMv_WriteMovieImage(nullptr, play, image, nullptr);
        GMv_FindDisplay(argc, argv);
    }
    // The loader keeps the reason of a failed open to itself; say it here.
    if (!GMv_CheckInputFile("movie", url, false))
        return 2;

    GPtr<GMvZlibSupport> zlib = GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport());
    GPtr<GMvJpegSupport> jpeg = GPtr<GMvJpegSupport>::Adopt(new GMvJpegSupport());
    GPtr<RunnerLog> log = GPtr<RunnerLog>::Adopt(new RunnerLog());
    GPtr<GMvFileOpener> opener = GPtr<GMvFileOpener>::Adopt(new GMvConfinedFileOpener(url, log.GetPtr()));
    GPtr<TagCounter> counter = GPtr<TagCounter>::Adopt(new TagCounter());
    // No renderer here: images are kept decoded.
    GPtr<GMvImageCreator> creator = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator(true));

    GMv_RegisterRuntime();
    int status = 0;
    {
        GMvLoader loader(opener, zlib, jpeg);
        loader.SetState(GMvState::State_Log, log);
        loader.SetState(GMvState::State_ProgressHandler, counter);
        loader.SetState(GMvState::State_ImageCreator, creator);
        if (play.CompactFonts)
            loader.SetState(GMvState::State_FontCompactorParams,
                            GPtr<GMvFontCompactorParams>::Adopt(new GMvFontCompactorParams()));
        if (play.PackGlyphs)
            loader.SetState(GMvState::State_FontPackParams, GPtr<GMvFontPackParams>::Adopt(new GMvFontPackParams()));
        log->Hold();
        GMvMovieDefImpl* def = loader.CreateMovie(url, GMvLoader::LoadWaitCompletion | GMvLoader::LoadImageFiles);
        log->WriteHeld(!def);
        if (!def) {
            const std::string why = log->LastErrorText();
            std::fprintf(stderr, "gmvrun: cannot load movie '%s'%s%s\n", url, why.empty() ? "" : ": ", why.c_str());
            status = 2;
        } else {
            if (play.CompactFonts || play.PackGlyphs) {
                FontCounter fonts;
                def->VisitResources(&fonts, GMvMovieDef::ResVisit_Fonts);
                std::fprintf(stderr, "gmvrun: %u fonts, %u compacted, %u with packed glyph textures\n", fonts.Fonts,
                             fonts.Compacted, fonts.Packed);
            }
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
