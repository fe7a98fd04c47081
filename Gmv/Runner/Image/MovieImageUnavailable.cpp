// The movie-player-only build: no OGRE, so no images.
#include "Gmv/Runner/MovieImage.h"

#include <cstdio>

// Always refuses, printing why and returning exit status 2, without touching any of its arguments.
int GMv_WriteMovieImage(GMvMovieDefImpl*, const GMvPlayOptions&, const GMvImageOptions&, GMvLog*)
{
    std::fprintf(stderr, "gmvrun: --image is not available in this build: the movie-player-only configuration "
                         "has no OGRE to draw with; use the full build\n");
    return 2;
}

// Lets callers learn before any drawing that image output cannot work here.
bool GMv_ImageOutputAvailable() { return false; }

// Nothing is drawn, so no display is sought.
void GMv_FindDisplay(int, char**) {}
