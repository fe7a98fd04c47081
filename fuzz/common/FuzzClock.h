// The clock the movie fuzz targets play on: it stands still until the
// target moves it one frame interval at a time, so runs repeat exactly.
#pragma once

#include "Gmv/Player/GMvClock.h"

namespace qvfuzz {

class FrameClock : public GMvClock
{
public:
    UInt64 GetTicksUs() override { return TicksUs; }
    SInt64 GetUtcMs() override { return 1200000000000LL + SInt64(TicksUs / 1000); }
    SInt32 GetLocalOffsetMs() override { return 3600000; }
    UInt64 TicksUs = 0;
};

}  // namespace qvfuzz
