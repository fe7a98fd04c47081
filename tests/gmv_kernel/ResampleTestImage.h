// Test images for the resampler: rows with optional padding bytes, and an
// independent floating-point bilinear reference to compare with.
#pragma once

#include "Gmv/Kernel/GTypes.h"

#include <algorithm>
#include <cmath>
#include <vector>

struct TestImage
{
    int Width, Height, Bpp, Pitch;
    std::vector<UByte> Bytes;

    TestImage(int width, int height, int bpp, int padding = 0, UByte fill = 0)
        : Width(width), Height(height), Bpp(bpp), Pitch(width * bpp + padding),
          Bytes((size_t)std::max(0, Pitch * height), fill) {}

    UByte* Data() { return Bytes.data(); }
    UByte& At(int x, int y, int c) { return Bytes[(size_t)(y * Pitch + x * Bpp + c)]; }
    UByte At(int x, int y, int c) const { return Bytes[(size_t)(y * Pitch + x * Bpp + c)]; }
};

// Pixel (x, y) of a destination of size dw x dh, sampled from src at the
// exact centre position with the edge pixels repeated, rounded to nearest.
inline double ReferenceSample(const TestImage& src, int dw, int dh, int x, int y, int c)
{
    auto axis = [](int d, int destSize, int srcSize, int& lo, int& hi, double& frac) {
        double p = (d + 0.5) * srcSize / destSize - 0.5;
        if (p < 0) p = 0;
        lo = (int)std::floor(p);
        if (lo >= srcSize - 1) {
            lo = hi = srcSize - 1;
            frac = 0;
        } else {
            hi = lo + 1;
            frac = p - lo;
        }
    };
    int x0, x1, y0, y1;
    double a, b;
    axis(x, dw, src.Width, x0, x1, a);
    axis(y, dh, src.Height, y0, y1, b);
    double top = src.At(x0, y0, c) * (1 - a) + src.At(x1, y0, c) * a;
    double bottom = src.At(x0, y1, c) * (1 - a) + src.At(x1, y1, c) * a;
    return top * (1 - b) + bottom * b;
}
