/*
 * Turns gmvrun's argument vector into a GMvRunnerOptions record and a run mode.
 * GMv_ReadRunnerOptions checks in a fixed order: no arguments at all, then help anywhere, then
 * --info as the first argument, and only then walks every argument. In that walk, bare arguments
 * become the movie path, flags set play switches, and options with values go through TakesValue
 * and ReadPlayOption, which hands names it does not own to the image options. Each refusal writes
 * one "gmvrun: " line on stderr and returns false, leaving out partly filled. GMv_CheckInputFile
 * checks the events file here and the movie in main.
 */
#include "Gmv/Runner/RunnerOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// Always returns false, so callers can write "return Fail(...)". The format takes at most two %s
// strings, and the unused defaults are empty.
bool Fail(const char* fmt, const char* a = "", const char* b = "")
{
    std::fprintf(stderr, "gmvrun: ");
    std::fprintf(stderr, fmt, a, b);
    std::fputc('\n', stderr);
    return false;
}

// A whole number in [low, high]; false (with a message) otherwise.
bool ParseNumber(const char* option, const char* text, long long low, long long high, long long* out)
{
    char* end = nullptr;
    // strtoll only sets errno on overflow, so it is cleared first. Otherwise a stale value would
    // refuse a good number.
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    // Refuses trailing text ("12x"), an empty value (end == text), overflow and anything out of
    // range. For example, "--frames 0" fails because low is 1.
    if (errno || !end || *end || end == text || v < low || v > high) {
        std::fprintf(stderr, "gmvrun: %s wants a whole number from %lld to %lld, not '%s'\n", option, low, high,
                     text);
        return false;
    }
    *out = v;
    return true;
}

// Only a double dash marks an option, so "-h" is caught separately and any other single-dash
// argument counts as the movie path.
bool IsOption(const char* arg) { return arg[0] == '-' && arg[1] == '-'; }

// One option of the play mode and its value.
bool ReadPlayOption(const char* option, const char* value, GMvRunnerOptions* out)
{
    GMvPlayOptions& play = out->Play;
    long long v = 0;
    if (std::strcmp(option, "--frames") == 0) {
        if (!ParseNumber(option, value, 1, 1000000, &v))
            return false;
        play.Frames = unsigned(v);
    } else if (std::strcmp(option, "--seed") == 0) {
        // The range matches UInt32, so the cast below never truncates.
        if (!ParseNumber(option, value, 0, 0xFFFFFFFFLL, &v))
            return false;
        play.RandomSeed = UInt32(v);
    } else if (std::strcmp(option, "--date") == 0) {
        // The bounds are 100,000,000 days (8.64e15 ms) either side of 1970.
        if (!ParseNumber(option, value, -8640000000000000LL, 8640000000000000LL, &v))
            return false;
        play.StartUtcMs = v;
    } else if (std::strcmp(option, "--tz") == 0) {
        // The offset is at most one day either way (1440 minutes).
        if (!ParseNumber(option, value, -24 * 60, 24 * 60, &v))
            return false;
        play.LocalOffsetMinutes = SInt32(v);
    } else if (std::strcmp(option, "--script-time-limit") == 0) {
        if (!ParseNumber(option, value, 0, 3600000, &v))
            return false;
        play.ScriptTimeLimitMs = unsigned(v);
    } else if (std::strcmp(option, "--events") == 0) {
        std::string error;
        // An empty events file is accepted (emptyIsFine is true).
        if (!GMv_CheckInputFile("events file", value, true))
            return false;
        // A repeated --events replaces the earlier events rather than adding to them.
        play.Events.clear();
        if (!GMv_ReadMovieEvents(value, &play.Events, &error))
            return Fail("%s", error.c_str());
    } else {
        // Reached only for names TakesValue accepted through GMv_IsImageOption.
        return GMv_ParseImageOption(option, value, &out->Image);
    }
    return true;
}

bool TakesValue(const char* option)
{
    // This list must name exactly the options ReadPlayOption handles itself. A name listed here
    // but not there would fall through to the image parser.
    static const char* const withValue[] = {"--frames", "--seed", "--date", "--tz", "--script-time-limit",
                                            "--events"};
    for (const char* known : withValue)
        if (std::strcmp(option, known) == 0)
            return true;
    return GMv_IsImageOption(option);
}

}  // namespace

bool GMv_ReadRunnerOptions(int argc, char** argv, GMvRunnerOptions* out)
{
    // Running with no arguments is not an error: it selects the usage text.
    if (argc < 2) {
        out->RunMode = GMvRunnerOptions::Mode_Usage;
        return true;
    }
    // Help is looked for before anything else, so "gmvrun x --bogus --help" shows the help instead
    // of failing on --bogus.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            out->RunMode = GMvRunnerOptions::Mode_Help;
            return true;
        }
    if (std::strcmp(argv[1], "--info") == 0) {
        // --info needs exactly one non-option argument after it.
        if (argc != 3 || IsOption(argv[2]))
            return Fail("--info takes the movie and nothing else: gmvrun --info MOVIE");
        out->RunMode = GMvRunnerOptions::Mode_Info;
        out->MoviePath = argv[2];
        return true;
    }
    bool framesGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!IsOption(arg)) {
            if (!out->MoviePath.empty())
                return Fail("one movie at a time: '%s' and '%s' were given", out->MoviePath.c_str(), arg);
            // IsOption("") is false, so an empty argument reaches this check.
            if (!arg[0])
                return Fail("the movie's path is empty");
            out->MoviePath = arg;
            continue;
        }
        if (std::strcmp(arg, "--verbose-actions") == 0) {
            out->Play.VerboseActions = true;
            continue;
        }
        if (std::strcmp(arg, "--compact-fonts") == 0) {
            out->Play.CompactFonts = true;
            continue;
        }
        if (std::strcmp(arg, "--pack-glyphs") == 0) {
            out->Play.PackGlyphs = true;
            continue;
        }
        if (std::strcmp(arg, "--info") == 0)
            return Fail("--info goes first and alone: gmvrun --info MOVIE");
        if (!TakesValue(arg))
            return Fail("unknown option '%s' (gmvrun --help lists the options)", arg);
        if (i + 1 >= argc)
            return Fail("%s wants a value", arg);
        // argv[++i] takes the next argument as the value whatever it looks like, so "--date -5"
        // works.
        if (!ReadPlayOption(arg, argv[++i], out))
            return false;
        // Counted only after the value parsed, so a bad --frames has already returned.
        framesGiven = framesGiven || std::strcmp(arg, "--frames") == 0;
    }
    if (out->MoviePath.empty())
        return Fail("no movie given: gmvrun MOVIE --frames N");
    if (!framesGiven)
        return Fail("how many frames? gmvrun MOVIE --frames N");
    // Checked once after the loop, when every image option has been read.
    if (!GMv_CheckImageOptions(out->Image))
        return false;
    out->RunMode = GMvRunnerOptions::Mode_Play;
    return true;
}

// Calls stat first so a folder or a special file gets its own reason. Then fopen proves the file
// can be read, and the file is closed at once.
bool GMv_CheckInputFile(const char* what, const char* path, bool emptyIsFine)
{
    const char* reason = nullptr;
    struct stat st;
    if (::stat(path, &st) != 0)
        reason = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        reason = "it is a folder, not a file";
    else if (!S_ISREG(st.st_mode))
        reason = "it is not a regular file";
    else if (st.st_size == 0 && !emptyIsFine)
        reason = "the file is empty";
    else if (std::FILE* f = std::fopen(path, "rb"))
        std::fclose(f);
    else
        reason = std::strerror(errno);
    if (!reason)
        return true;
    std::fprintf(stderr, "gmvrun: cannot open %s '%s': %s\n", what, path, reason);
    return false;
}
