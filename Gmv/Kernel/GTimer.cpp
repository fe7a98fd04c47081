#include "Gmv/Kernel/GTimer.h"

#include <time.h>

UInt32 GTimer::GetMilliseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (UInt32)((UInt64)ts.tv_sec * 1000u + (UInt64)ts.tv_nsec / 1000000u);
}

UInt64 GTimer::GetTicks()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ((UInt64)ts.tv_sec * 1000u + (UInt64)ts.tv_nsec / 1000000u) * 1000u;
}
