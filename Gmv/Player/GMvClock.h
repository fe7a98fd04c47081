// The clock a movie root reads: the time since it started (getTimer, the
// script time limit), the current date and the local time-zone offset.
// Hosts and tests install their own to make runs repeat.
#pragma once

#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Kernel/GTypes.h"

class GMvClock : public GRefCountBase<GMvClock>
{
public:
    // Microseconds on a monotonic scale.
    virtual UInt64 GetTicksUs() = 0;
    // Milliseconds since 1970-01-01 00:00 UTC.
    virtual SInt64 GetUtcMs() = 0;
    // Local time minus UTC in milliseconds.
    virtual SInt32 GetLocalOffsetMs() = 0;

    // The system's clock and time zone (shared, never freed).
    static GMvClock* GetSystemClock();
};
