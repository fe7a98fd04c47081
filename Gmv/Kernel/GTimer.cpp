/*
 * Reads time as milliseconds and as microsecond ticks, from the function set with SetSource or
 * else from the monotonic system clock.
 */
#include "Gmv/Kernel/GTimer.h"

#include <time.h>

namespace {
UInt64 (*TimerSource)() = nullptr;
}

void GTimer::SetSource(UInt64 (*ticksUs)())
{
    TimerSource = ticksUs;
}

UInt32 GTimer::GetMilliseconds()
{
    if (TimerSource)
        return (UInt32)(TimerSource() / 1000u);
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Cut to 32 bits, the count wraps about every 49.7 days.
    return (UInt32)((UInt64)ts.tv_sec * 1000u + (UInt64)ts.tv_nsec / 1000000u);
}

UInt64 GTimer::GetTicks()
{
    // Ticks are whole milliseconds expressed in microseconds; for example, a source returning
    // 1234567 gives 1234000.
    if (TimerSource)
        return TimerSource() / 1000u * 1000u;
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ((UInt64)ts.tv_sec * 1000u + (UInt64)ts.tv_nsec / 1000000u) * 1000u;
}
