// The command line of gmvrun: `--info MOVIE`, `--help`, or a movie with
// `--frames N` and the play options, in any order. Every refusal is one
// line on the error stream that names what is wrong.
#pragma once

#include "Gmv/Runner/MovieImage.h"
#include "Gmv/Runner/MoviePlay.h"

#include <string>

struct GMvRunnerOptions
{
    enum Mode
    {
        Mode_Play,
        Mode_Info,
        Mode_Help,
        Mode_Usage  // nothing given: the usage lines
    };
    Mode RunMode = Mode_Usage;
    std::string MoviePath;
    GMvPlayOptions Play;
    GMvImageOptions Image;
};

// False after writing the reason on the error stream.
bool GMv_ReadRunnerOptions(int argc, char** argv, GMvRunnerOptions* out);

// Whether a path names a readable regular file (and a non-empty one unless
// emptyIsFine); false after writing "gmvrun: cannot open <what> '<path>': "
// and the reason on the error stream.
bool GMv_CheckInputFile(const char* what, const char* path, bool emptyIsFine);
