// Number to integer conversions that hold the result to the integer's range.
// Script values reach geometry and counts unchecked; a plain cast of a number
// out of range (or NaN) is undefined behaviour.
#pragma once

#include <climits>

// NaN gives 0; numbers beyond the range give its nearest end.
inline int GSaturateToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}
