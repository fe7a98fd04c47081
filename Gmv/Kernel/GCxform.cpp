/*
 * Applies a per-channel multiply-and-add colour transform, composes two such transforms and
 * compares them exactly. Transform clamps each result into a byte.
 */
#include "Gmv/Kernel/GCxform.h"
#include "Gmv/Kernel/GStd.h"

// Constant-initialised (constexpr constructor): valid before any static constructor runs.
const GCxform GCxform::Identity{};

bool GCxform::IsIdentity() const
{
    for (int c = 0; c < 4; ++c)
        if (M[c][0] != 1.0f || M[c][1] != 0.0f)
            return false;
    return true;
}

// In each channel the add is updated first because it needs the old multiply: mul 2, add 10 after
// the other's mul 0.5, add 4 gives add 4 × 2 + 10 = 18 and mul 1.
void GCxform::Concatenate(const GCxform& o)
{
    for (int c = 0; c < 4; ++c) {
        M[c][1] = o.M[c][1] * M[c][0] + M[c][1];
        M[c][0] = o.M[c][0] * M[c][0];
    }
}

static UByte ClampChannel(float v)
{
    // The negated test also sends NaN to 255.
    if (!(v <= 255.0f)) // NaN too
        return 255;
    if (v < 0.0f)
        return 0;
    // In-range values are truncated, not rounded.
    return (UByte)(int)v;
}

GColor GCxform::Transform(GColor color) const
{
    return GColor(ClampChannel(color.GetRed() * M[R][0] + M[R][1]),
                  ClampChannel(color.GetGreen() * M[G][0] + M[G][1]),
                  ClampChannel(color.GetBlue() * M[B][0] + M[B][1]),
                  ClampChannel(color.GetAlpha() * M[A][0] + M[A][1]));
}

void GCxform::Format(char* buffer) const
{
    G_sprintf(buffer, 512, "    *         +\n| %4.4f %4.4f|\n| %4.4f %4.4f|\n| %4.4f %4.4f|\n| %4.4f %4.4f|\n",
              M[0][0], M[0][1], M[1][0], M[1][1], M[2][0], M[2][1], M[3][0], M[3][1]);
}

bool GCxform::operator==(const GCxform& o) const
{
    for (int c = 0; c < 4; ++c)
        if (M[c][0] != o.M[c][0] || M[c][1] != o.M[c][1])
            return false;
    return true;
}
