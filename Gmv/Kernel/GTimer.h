// GTimer: the kernel's clock (monotonic).
#pragma once

#include "Gmv/Kernel/GTypes.h"

class GTimer
{
public:
    // Microseconds with millisecond resolution (the millisecond clock x 1000).
    static UInt64 GetTicks();
    // Milliseconds of the monotonic clock.
    static UInt32 GetMilliseconds();
};
