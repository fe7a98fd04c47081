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

bool GMv_ParseImageOptions(int argc, char** argv, GMvImageOptions* options)
{
    for (int i = 0; i < argc; i += 2) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--image") == 0 && hasValue && argv[i + 1][0]) {
            options->OutputPath = argv[i + 1];
        } else if (std::strcmp(argv[i], "--size") == 0 && hasValue) {
            if (!ParseSize(argv[i + 1], &options->Width, &options->Height)) {
                std::fprintf(stderr, "gmvrun: --size wants WIDTHxHEIGHT, each from 1 to 8192, not '%s'\n", argv[i + 1]);
                return false;
            }
        } else {
            std::fprintf(stderr, "gmvrun: unknown or incomplete option '%s'\n", argv[i]);
            return false;
        }
    }
    if (options->Width && options->OutputPath.empty()) {
        std::fprintf(stderr, "gmvrun: --size goes with --image\n");
        return false;
    }
    return true;
}
