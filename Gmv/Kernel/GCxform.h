// GCxform: colour transform of the display list: a multiply and an add term
// per channel, red, green, blue, alpha (add terms in colour units 0-255).
#pragma once

#include "Gmv/Kernel/GColor.h"

class GCxform
{
public:
    enum { R = 0, G = 1, B = 2, A = 3 };
    enum { Mult = 0, Add = 1 };
    float M[4][2]; // [channel][0 multiply, 1 add]

    constexpr GCxform() : M{{1, 0}, {1, 0}, {1, 0}, {1, 0}} {}

    static const GCxform Identity;

    void SetIdentity() { *this = GCxform(); }
    bool IsIdentity() const;
    // This becomes "other first, then this": add = other.add * mul + add; mul = other.mul * mul.
    void Concatenate(const GCxform& other);
    // Each channel c * mul + add, clamped to 0-255 (NaN -> 255), truncated.
    GColor Transform(GColor color) const;
    void Format(char* buffer) const;

    bool operator==(const GCxform& o) const;
    bool operator!=(const GCxform& o) const { return !(*this == o); }
};
