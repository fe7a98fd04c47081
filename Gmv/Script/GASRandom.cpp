/*
 * Implements the process-wide complementary multiply-with-carry generator and the movie's random
 * source. The source draws from that generator directly, or, when the movie root has a replay
 * state, reads each value back from the recording or draws one and records it under "random".
 */
#include "Gmv/Script/GASRandom.h"

#include "Gmv/Kernel/GTimer.h"
#include "Gmv/Player/GMvMovieRoot.h"

#include <cstdio>
#include <cstdlib>

GRandomGenerator::GRandomGenerator() { Seed(UInt32(GTimer::GetTicks())); }

void GRandomGenerator::Seed(UInt32 seed)
{
    Carry = 362436;
    Index = 7;
    for (unsigned k = 0; k < 8; ++k)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        Lags[k] = seed;
    }
}

UInt32 GRandomGenerator::Next()
{
    unsigned i = (Index + 1) & 7;
    Index = i;
    // The 64-bit product plus carry splits into a new carry (the high half) and a low half. The
    // stored value is the complement of that low half.
    UInt64 t = UInt64(Lags[i]) * 716514398u + Carry;
    Carry = UInt32(t >> 32);
    UInt32 x = UInt32(t) + Carry;
    if (x < Carry)
    {
        ++x;
        ++Carry;
    }
    Lags[i] = 0xFFFFFFFEu - x;
    return Lags[i];
}

GRandomGenerator& GRandomGenerator::Global()
{
    static GRandomGenerator generator;
    return generator;
}

UInt32 GAS_GetRandomValue(GMvMovieRoot* root)
{
    GMvReplayState* replay = root ? root->GetReplayState() : nullptr;
    if (!replay)
        return GRandomGenerator::Global().Next();
    if (replay->IsPlayingBack())
    {
        GString text;
        replay->ReadValue("random", &text);
        return UInt32(std::strtoul(text.ToCStr(), nullptr, 10));
    }
    UInt32 r = GRandomGenerator::Global().Next();
    char buffer[16];
    // The value is written as a signed decimal, so results of 2^31 and above are recorded as
    // negative numbers.
    std::snprintf(buffer, sizeof(buffer), "%d", int(r));
    replay->RecordValue("random", buffer);
    return r;
}
