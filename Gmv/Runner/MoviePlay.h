// What `gmvrun MOVIE --frames N` does: plays the movie headless through a
// movie root and prints what each frame left on level 0.
#pragma once

#include <cstdio>

class GMvMovieDefImpl;

// Shows frames 0 .. frames-1 of level 0, one frame time apart; returns
// false when no instance could be made.
bool GMv_PlayMovie(std::FILE* out, GMvMovieDefImpl* def, unsigned frames);
