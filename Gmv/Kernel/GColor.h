// GColor: 32-bit colour 0xAARRGGBB (in memory blue, green, red, alpha),
// with blending and HSV / HSI conversions.
// The float hue of the HSI forms is in radians; the integer forms use degrees.
#pragma once

#include "Gmv/Kernel/GTypes.h"

class GColor
{
public:
    UInt32 Raw;

    constexpr GColor() : Raw(0xFF000000u) {}
    constexpr explicit GColor(UInt32 argb) : Raw(argb) {}
    constexpr GColor(UByte r, UByte g, UByte b, UByte a = 255)
        : Raw(((UInt32)a << 24) | ((UInt32)r << 16) | ((UInt32)g << 8) | b) {}

    UByte GetRed() const { return (UByte)(Raw >> 16); }
    UByte GetGreen() const { return (UByte)(Raw >> 8); }
    UByte GetBlue() const { return (UByte)Raw; }
    UByte GetAlpha() const { return (UByte)(Raw >> 24); }
    void SetRed(UByte v) { Raw = (Raw & 0xFF00FFFFu) | ((UInt32)v << 16); }
    void SetGreen(UByte v) { Raw = (Raw & 0xFFFF00FFu) | ((UInt32)v << 8); }
    void SetBlue(UByte v) { Raw = (Raw & 0xFFFFFF00u) | v; }
    void SetAlpha(UByte v) { Raw = (Raw & 0x00FFFFFFu) | ((UInt32)v << 24); }
    void SetRGBA(UByte r, UByte g, UByte b, UByte a) { Raw = ((UInt32)a << 24) | ((UInt32)r << 16) | ((UInt32)g << 8) | b; }
    void SetRGB(UByte r, UByte g, UByte b) { Raw = (Raw & 0xFF000000u) | ((UInt32)r << 16) | ((UInt32)g << 8) | b; }
    UInt32 ToColor32() const { return Raw; }

    // Per channel a + (b - a) t, rounded to nearest.
    static GColor Blend(GColor a, GColor b, float t);

    // hue in degrees, saturation and value 0-255; alpha unchanged.
    void SetHSV(int hue, int saturation, int value);
    // all 0-1.
    void SetHSV(float hue, float saturation, float value);
    void GetHSV(int* hue, int* saturation, int* value) const;
    void GetHSV(float* hue, float* saturation, float* value) const;

    // Float forms: hue in radians, saturation and intensity 0-1.
    void SetHSI(float hue, float saturation, float intensity);
    // Integer forms: hue in degrees, saturation and intensity 0-255.
    void SetHSI(int hue, int saturation, int intensity);
    void GetHSI(float* hue, float* saturation, float* intensity) const;
    void GetHSI(int* hue, int* saturation, int* intensity) const;
    static void ConvertHSIToRGB(double h, double s, double i, double* r, double* g, double* b);
    static void ConvertRGBToHSI(double r, double g, double b, double* h, double* s, double* i);

    // "RGBA: r g b a\n" into a 512-byte buffer.
    void Format(char* buffer) const;

    bool operator==(const GColor& o) const { return Raw == o.Raw; }
    bool operator!=(const GColor& o) const { return Raw != o.Raw; }
};
