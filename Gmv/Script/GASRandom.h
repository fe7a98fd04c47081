// The player's pseudo-random generator (a complementary multiply-with-carry
// generator with lag 8) and the random source that Math.random and the
// RandomNumber action share. One generator serves the whole process; it is
// seeded from the clock at start-up, and can be seeded again (tests, the
// movie runner) so that runs repeat.
#pragma once

#include "Gmv/Kernel/GTypes.h"

class GMvMovieRoot;

class GRandomGenerator
{
public:
    GRandomGenerator();
    explicit GRandomGenerator(UInt32 seed) { Seed(seed); }
    void Seed(UInt32 seed);
    UInt32 Next();

    static GRandomGenerator& Global();

private:
    UInt32 Lags[8];
    UInt32 Carry;
    unsigned Index;
};

// The next value of the movie's random source: the global generator, or
// the movie root's record-and-playback state when one is installed.
UInt32 GAS_GetRandomValue(GMvMovieRoot* root);
