// What `gmvrun MOVIE --frames N --image OUT.png [--size WxH]` does: plays
// N frames and writes the last one, drawn by the movie renderer through the
// same adapter the launcher uses (a hidden OGRE window on the OpenGL render
// system, read back), as a PNG file. The movie-player-only build has no
// OGRE: there the option is refused with a message.
#pragma once

#include "Gmv/Runner/MoviePlay.h"

#include <string>

class GMvMovieDefImpl;
class GMvLog;

struct GMvImageOptions
{
    std::string OutputPath;       // empty: no image asked for
    unsigned Width = 0, Height = 0;  // 0: the movie's stage size
    // The render configuration takes the capabilities the renderer reports
    // once it has its device (gradient and bitmap fills and lines drawn
    // anti-aliased), instead of those it reports when made, as the
    // launcher's configuration has them.
    bool DeviceCaps = false;
};

// The options of image output: "--image OUT.png", "--size WxH" and
// "--renderer-caps made|device".
bool GMv_IsImageOption(const char* option);
// False, with a message on the error stream, for a bad value.
bool GMv_ParseImageOption(const char* option, const char* value, GMvImageOptions* options);
// False, with a message, when the options do not go together.
bool GMv_CheckImageOptions(const GMvImageOptions& options);

// Whether this build can write images at all.
bool GMv_ImageOutputAvailable();

// Without a reachable X display, runs the program again under a private X
// server (xvfb-run) once; returns when there is a display (or none can be had).
void GMv_FindDisplay(int argc, char** argv);

// Plays and draws the movie; the process exit status (0, or 2 with a
// message on the error stream).
int GMv_WriteMovieImage(GMvMovieDefImpl* def, const GMvPlayOptions& play, const GMvImageOptions& options, GMvLog* log);
