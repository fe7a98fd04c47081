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
    // Where both read from: the monotonic clock (null, the default), or a
    // function giving microseconds. The fuzz targets give one that moves as
    // it is read, so that the scripts' time limit, read at fixed points of
    // their work, stops them at the same point at every run.
    static void SetSource(UInt64 (*ticksUs)());
};
