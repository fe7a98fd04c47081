/*
 * Supplies the default clock: ticks from GTimer, UTC time from std::chrono's system clock, and the
 * local offset from the C library's local time.
 */
#include "Gmv/Player/GMvClock.h"

#include "Gmv/Kernel/GTimer.h"

#include <chrono>
#include <ctime>

namespace {

class SystemClock : public GMvClock
{
public:
    UInt64 GetTicksUs() override { return GTimer::GetTicks(); }
    SInt64 GetUtcMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
    SInt32 GetLocalOffsetMs() override
    {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        // If localtime_r fails the offset is 0 (UTC). tm_gmtoff is in seconds, so 3600 becomes
        // 3600000 ms.
        if (!localtime_r(&now, &local))
            return 0;
        return SInt32(local.tm_gmtoff * 1000);
    }
};

}  // namespace

GMvClock* GMvClock::GetSystemClock()
{
    // The clock is created on the first call and never deleted, so the returned pointer stays
    // valid for the rest of the process.
    static SystemClock* clock = new SystemClock();
    return clock;
}
