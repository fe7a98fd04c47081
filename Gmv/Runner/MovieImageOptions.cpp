/*
 * Reads and checks the runner's image-output options. GMv_IsImageOption tells the caller which
 * options belong here, GMv_ParseImageOption stores one option's value in a GMvImageOptions, and
 * GMv_CheckImageOptions runs once every option has been read. That last check refuses --size or
 * --renderer-caps given without --image, and refuses an output path that cannot be written. Each
 * refusal prints a "gmvrun:" message on the error stream and returns false.
 */
#include "Gmv/Runner/MovieImage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "WxH" with both sides from 1 to 8192.
bool ParseSize(const char* text, unsigned* width, unsigned* height)
{
    // strtol reads the width, and the character after it must be 'x'. For "640x480", w=640, the
    // height starts after the x, and h=480 ends at the terminator, so the size is accepted. "640x"
    // is refused because no digits follow, and "640x480px" is refused because text is left over.
    // Negative or zero sides fail the range test, and nothing is written to width or height unless
    // the whole size is accepted.
    char* end = nullptr;
    const long w = std::strtol(text, &end, 10);
    if (end == text || *end != 'x')
        return false;
    const char* second = end + 1;
    const long h = std::strtol(second, &end, 10);
    if (end == second || *end || w < 1 || h < 1 || w > 8192 || h > 8192)
        return false;
    *width = unsigned(w);
    *height = unsigned(h);
    return true;
}

}  // namespace

bool GMv_IsImageOption(const char* option)
{
    return std::strcmp(option, "--image") == 0 || std::strcmp(option, "--size") == 0 ||
           std::strcmp(option, "--renderer-caps") == 0;
}

bool GMv_ParseImageOption(const char* option, const char* value, GMvImageOptions* options)
{
    if (std::strcmp(option, "--image") == 0) {
        if (!value[0]) {
            std::fprintf(stderr, "gmvrun: --image wants a file name\n");
            return false;
        }
        options->OutputPath = value;
        return true;
    }
    if (std::strcmp(option, "--renderer-caps") == 0) {
        if (std::strcmp(value, "made") != 0 && std::strcmp(value, "device") != 0) {
            std::fprintf(stderr, "gmvrun: --renderer-caps wants made or device, not '%s'\n", value);
            return false;
        }
        options->DeviceCaps = std::strcmp(value, "device") == 0;
        return true;
    }
    // Any option that is neither --image nor --renderer-caps is read as --size, so the caller
    // passes only options GMv_IsImageOption accepts. On failure the earlier Width and Height stay
    // as they were.
    if (!ParseSize(value, &options->Width, &options->Height)) {
        std::fprintf(stderr, "gmvrun: --size wants WIDTHxHEIGHT, each from 1 to 8192, not '%s'\n", value);
        return false;
    }
    return true;
}

bool GMv_CheckImageOptions(const GMvImageOptions& options)
{
    // Width is non-zero only after a --size was accepted, because ParseSize rejects 0. DeviceCaps
    // is true only after "--renderer-caps device".
    if ((options.Width || options.DeviceCaps) && options.OutputPath.empty()) {
        std::fprintf(stderr, "gmvrun: --size and --renderer-caps go with --image\n");
        return false;
    }
    if (options.OutputPath.empty())
        return true;
    // The picture is drawn only after the movie played: a name that cannot
    // be written is refused before.
    const std::string& path = options.OutputPath;
    const char* reason = nullptr;
    const size_t slash = path.rfind('/');
    // The folder is the part before the last slash: "out.png" gives ".", "/out.png" gives "/", and
    // "a/b/out.png" gives "a/b".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat st;
    // At least one character must come before the extension, so ".png" alone is refused, and the
    // case test accepts "OUT.PNG". A path that does not exist yet passes the folder test that
    // follows.
    if (path.size() < 5 || strcasecmp(path.c_str() + path.size() - 4, ".png") != 0)
        reason = "the name does not end in .png";
    else if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        reason = "it is a folder";
    else if (::stat(folder.c_str(), &st) != 0)
        reason = std::strerror(errno);
    else if (!S_ISDIR(st.st_mode))
        reason = "its folder is not a folder";
    else if (::access(folder.c_str(), W_OK) != 0)
        reason = std::strerror(errno);
    if (!reason)
        return true;
    std::fprintf(stderr, "gmvrun: cannot write the image '%s': %s\n", path.c_str(), reason);
    return false;
}
