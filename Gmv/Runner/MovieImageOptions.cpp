#include "Gmv/Runner/MovieImage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// "WxH" with both sides from 1 to 8192.
bool ParseSize(const char* text, unsigned* width, unsigned* height)
{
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
    return std::strcmp(option, "--image") == 0 || std::strcmp(option, "--size") == 0;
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
    if (!ParseSize(value, &options->Width, &options->Height)) {
        std::fprintf(stderr, "gmvrun: --size wants WIDTHxHEIGHT, each from 1 to 8192, not '%s'\n", value);
        return false;
    }
    return true;
}

bool GMv_CheckImageOptions(const GMvImageOptions& options)
{
    if (options.Width && options.OutputPath.empty()) {
        std::fprintf(stderr, "gmvrun: --size goes with --image\n");
        return false;
    }
    return true;
}
