// What `gmvrun MOVIE --frames N` does: plays the movie headless through a
// movie root, running its scripts. Trace output goes to the log's script
// channel (the runner prints it on standard output); everything else is a
// log message. Time is the movie's own: every frame advances the clock by
// exactly one frame interval, so runs repeat.
#pragma once

#include "Gmv/Kernel/GTypes.h"
#include "Gmv/Runner/MovieEvents.h"

#include <cstdio>
#include <vector>

class GMvMovieDefImpl;
class GMvMovieRoot;

struct GMvPlayOptions
{
    unsigned Frames = 1;
    UInt32 RandomSeed = 1;
    SInt64 StartUtcMs = 0;          // the date scripts see at the start
    SInt32 LocalOffsetMinutes = 0;  // local time minus UTC
    unsigned ScriptTimeLimitMs = 15000;
    bool VerboseActions = false;
    // Font settings the loader gets (--compact-fonts, --pack-glyphs): font
    // tags compacted as they load, glyph textures packed when fonts bind.
    bool CompactFonts = false;
    bool PackGlyphs = false;
    // Host events applied at the start of their frames (--events).
    std::vector<GMvScheduledEvent> Events;
};

// Plays frames 0 .. Frames-1 of level 0; false when no instance could be
// made. A summary of the last frame goes to the error stream.
bool GMv_PlayMovie(GMvMovieDefImpl* def, const GMvPlayOptions& options);

// The same play, leaving the movie root at the last frame (one reference
// for the caller); null when no instance could be made.
GMvMovieRoot* GMv_PlayFrames(GMvMovieDefImpl* def, const GMvPlayOptions& options);
