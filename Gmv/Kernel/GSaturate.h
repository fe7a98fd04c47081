// The one conversion of a number a script gives (a position, a size, an
// index, a count, a depth, a level or frame number) to an integer, where no
// rule of its own applies: truncated toward zero and held to the bounds the
// use states (the integer type's own range by default). NaN gives 0, held to
// the bounds as well. A plain cast of a number out of range (1e300, the
// infinities, NaN) is undefined behaviour. Where a class has a rule of its
// own (the modular ToInt32 of the bitwise operators, the -2147483648 that
// GASNumberUtil::TruncateToInt32 gives String, Array, Date and the timers),
// that rule holds.
#pragma once

#include <climits>
#include <limits>

template <class T>
constexpr T GSaturate(double v, T lowest = std::numeric_limits<T>::lowest(),
                      T highest = std::numeric_limits<T>::max())
{
    if (!(v == v))
        v = 0;
    // Compared as doubles: the bound of a 64-bit type rounds up to a power
    // of two, so only numbers strictly inside it are cast.
    if (v <= double(lowest))
        return lowest;
    if (v >= double(highest))
        return highest;
    return T(v);
}

inline int GSaturateToInt(double v) { return GSaturate<int>(v); }
