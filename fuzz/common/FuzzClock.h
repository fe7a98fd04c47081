// The clocks the movie fuzz targets play on, so that runs repeat exactly.
#pragma once

#include "Gmv/Kernel/GTimer.h"
#include "Gmv/Player/GMvClock.h"

#include <atomic>

namespace qvfuzz {

// The movie's clock: it stands still until the target moves it one frame
// interval at a time.
class FrameClock : public GMvClock
{
public:
    UInt64 GetTicksUs() override { return TicksUs; }
    SInt64 GetUtcMs() override { return 1200000000000LL + SInt64(TicksUs / 1000); }
    SInt32 GetLocalOffsetMs() override { return 3600000; }
    UInt64 TicksUs = 0;
};

// The kernel's timer, which the scripts' time limit reads (GTimer::SetSource):
// each reading is 0.25 ms after the last. The limit is read at fixed points of
// the scripts' work (every 1024 ticks of it, after each call of native code),
// so a script stops after the same work at every run, where the monotonic
// clock stopped it wherever the machine's speed and load had it: a limit of
// 100 ms is 400 readings.
inline UInt64 WorkTicksUs()
{
    static std::atomic<UInt64> ticks{1000000};  // past 0 ms, which the limit takes for unset
    return ticks += 250;
}

inline void UseWorkClock()
{
    GTimer::SetSource(&WorkTicksUs);
}

}  // namespace qvfuzz
