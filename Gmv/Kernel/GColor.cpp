/*
 * Converts the packed colours between RGB and the HSV and HSI models, and blends them. Integer HSV
 * uses only integer arithmetic, rounding by adding half the divisor before each division. The
 * float forms work on 0-1 channels. HSI goes through the static double converters, and the
 * wrappers scale on either side: radians and 0-1 inside, degrees and 0-255 in the integer forms.
 * Every setter keeps the alpha byte.
 */
#include "Gmv/Kernel/GColor.h"
#include "Gmv/Kernel/GStd.h"

#include <cmath>

namespace {
const double kPi = 3.14159265358979323846;
// Adding 0.5 before truncating rounds non-negative results to nearest: a 0, b 255, t 0.5 gives
// 128.0, so 128.
inline UByte Channel(float a, float b, float t) { return (UByte)(int)(a + (b - a) * t + 0.5f); }
}

GColor GColor::Blend(GColor a, GColor b, float t)
{
    return GColor(Channel(a.GetRed(), b.GetRed(), t), Channel(a.GetGreen(), b.GetGreen(), t),
                  Channel(a.GetBlue(), b.GetBlue(), t), Channel(a.GetAlpha(), b.GetAlpha(), t));
}

void GColor::SetHSV(int hue, int s, int v)
{
    // Zero saturation or a negative hue yields the grey at value v.
    if (s == 0 || hue < 0) {
        SetRGB((UByte)v, (UByte)v, (UByte)v);
        return;
    }
    // Wraps large hues: 400 becomes 40.
    if (hue >= 360)
        hue %= 360;
    int sector = hue / 60, f = hue % 60;
    // p is v (255 - s) / 255 rounded, with numerator and divisor doubled and 255 added; v 255, s
    // 255 gives 255 / 510, so 0.
    int p = (255 + 2 * v * (255 - s)) / 510;
    // 15300 is 255 times 60, so q is v (1 - s f / 15300) rounded the same way; v 255, s 255, f 30
    // gives 3916800 / 30600 = 128, the 127.5 rounded up.
    int q = (2 * v * (15300 - s * f) + 15300) / 30600;
    int t = (2 * v * (15300 - s * (60 - f)) + 15300) / 30600;
    int r, g, b;
    switch (sector) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    // Sector 5, hues 300-359.
    default: r = v; g = p; b = q; break;
    }
    SetRGB((UByte)r, (UByte)g, (UByte)b);
}

void GColor::SetHSV(float hue, float s, float v)
{
    if (s == 0.0f) {
        UByte grey = (UByte)(int)(v * 255);
        SetRGB(grey, grey, grey);
        return;
    }
    // Maps hue 1 onto 0 so it takes sector 0 and gives red; at i 6 with f 0 the default branch
    // would give r = v, g = p, b = v.
    float h6 = hue == 1.0f ? 0.0f : hue * 6.0f;
    int i = (int)h6;
    float f = h6 - (float)i;
    float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    float r, g, b;
    switch (i) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
    // Truncates rather than rounds: 0.999 times 255 is 254.7, so 254.
    SetRGB((UByte)(int)(r * 255), (UByte)(int)(g * 255), (UByte)(int)(b * 255));
}

void GColor::GetHSV(int* hue, int* saturation, int* value) const
{
    int r = GetRed(), g = GetGreen(), b = GetBlue();
    int mx = r, mn = r;
    if (g > mx) mx = g;
    if (b > mx) mx = b;
    if (g < mn) mn = g;
    if (b < mn) mn = b;
    int diff = mx - mn;
    // Saturation is diff times 255 over mx, rounded; 255, 128, 0 gives (130050 + 255) / 510 = 255.
    int s = mx == 0 ? 0 : (diff * 510 + mx) / (2 * mx);
    int h = 0;
    // Each branch rounds 60 times a channel difference over diff into its sector; for 255, 128, 0
    // the third gives (255 + 15360) / 510 = 30.
    if (s != 0 && diff != 0) {
        if (b > r && b > g) {
            h = 240 + (diff + 120 * (r - g + diff)) / (2 * diff) - 60;   // rounded 60 (r - g) / diff
        } else if (g > r) {
            h = 120 + (diff + 120 * (b - r + diff)) / (2 * diff) - 60;   // rounded 60 (b - r) / diff
        } else if (g >= b) {
            h = (diff + 120 * (g - b)) / (2 * diff);
        } else {
            // Red is largest with blue above green: 255, 0, 128 gives 30 + 300 = 330.
            h = (diff + 120 * (diff + g - b)) / (2 * diff) + 300;
        }
    }
    if (hue) *hue = h;
    if (saturation) *saturation = s;
    if (value) *value = mx;
}

void GColor::GetHSV(float* hue, float* saturation, float* value) const
{
    float r = GetRed() / 255.0f, g = GetGreen() / 255.0f, b = GetBlue() / 255.0f;
    float mx = std::fmax(r, std::fmax(g, b)), mn = std::fmin(r, std::fmin(g, b));
    float s = mx == 0 ? 0 : (mx - mn) / mx;
    float h = 0;
    if (s != 0) {
        float delta = mx - mn;
        if (r == mx) h = (g - b) / delta;
        else if (g == mx) h = 2 + (b - r) / delta;
        else h = 4 + (r - g) / delta;
        // Hue comes out 0-1; a red maximum with blue above green gives a negative value, which is
        // moved up by 1.
        h /= 6;
        if (h < 0) h += 1;
        if (h > 1) h -= 1;
    }
    if (hue) *hue = h;
    if (saturation) *saturation = s;
    if (value) *value = mx;
}

void GColor::ConvertRGBToHSI(double r, double g, double b, double* h, double* s, double* i)
{
    double in = (r + g + b) / 3;
    double mn = std::fmin(r, std::fmin(g, b));
    *i = in;
    *s = in == 0 ? 1 : 1 - mn / in;
    // Greys make both num and den zero, so they return hue 0 early.
    if (r == g && g == b) {
        *h = 0;
        return;
    }
    double num = ((r - g) + (r - b)) / 2;
    double den = std::sqrt((r - g) * (r - g) + (r - b) * (g - b));
    double c = den == 0 ? 1 : num / den;
    // Clamps rounding that lands just outside the domain of acos.
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    double theta = std::acos(c);
    *h = b < g ? theta : 2 * kPi - theta;
}

void GColor::ConvertHSIToRGB(double h, double s, double i, double* r, double* g, double* b)
{
    // Hue 0 gives the grey i, i, i whatever s is, matching what ConvertRGBToHSI returns for greys.
    if (h == 0) {
        *r = *g = *b = i;
        return;
    }
    // The circle is split into three sectors of 2π/3. In each, one channel is the minimum i (1 -
    // s), k comes from the tangent of the offset from the sector's centre, and the last channel
    // makes the sum 3i.
    if (h > 0 && h < 2 * kPi / 3) {
        double k = 1.5 * std::tan(h - kPi / 3) / std::sqrt(3.0);
        *b = i * (1 - s);
        *g = i * (k + 1.5) - *b * (k + 0.5);
        *r = 3 * i - *g - *b;
    } else if (h >= 2 * kPi / 3 && h < 4 * kPi / 3) {
        double k = 1.5 * std::tan(h - kPi) / std::sqrt(3.0);
        *r = i * (1 - s);
        *b = i * (k + 1.5) - *r * (k + 0.5);
        *g = 3 * i - *b - *r;
    } else {
        double k = 1.5 * std::tan(h - 5 * kPi / 3) / std::sqrt(3.0);
        *g = i * (1 - s);
        *r = i * (k + 1.5) - *g * (k + 0.5);
        *b = 3 * i - *r - *g;
    }
}

void GColor::SetHSI(float hue, float saturation, float intensity)
{
    double r, g, b;
    ConvertHSIToRGB(hue, saturation, intensity, &r, &g, &b);
    // Channels scale to 0-255 by truncation.
    SetRGB((UByte)(int)(r * 255), (UByte)(int)(g * 255), (UByte)(int)(b * 255));
}

void GColor::SetHSI(int hue, int saturation, int intensity)
{
    // Converts degrees to radians and 0-255 to 0-1 before calling the float form.
    SetHSI((float)(hue * kPi / 180.0), saturation / 255.0f, intensity / 255.0f);
}

void GColor::GetHSI(float* hue, float* saturation, float* intensity) const
{
    double h, s, i;
    ConvertRGBToHSI(GetRed() / 255.0, GetGreen() / 255.0, GetBlue() / 255.0, &h, &s, &i);
    if (hue) *hue = (float)h;
    if (saturation) *saturation = (float)s;
    if (intensity) *intensity = (float)i;
}

void GColor::GetHSI(int* hue, int* saturation, int* intensity) const
{
    float h, s, i;
    GetHSI(&h, &s, &i);
    // Converts back to degrees and 0-255, truncated.
    if (hue) *hue = (int)(h * 180.0 / kPi);
    if (saturation) *saturation = (int)(s * 255);
    if (intensity) *intensity = (int)(i * 255);
}

void GColor::Format(char* buffer) const
{
    // Writes at most 512 bytes, the buffer size the header requires.
    G_sprintf(buffer, 512, "RGBA: %d %d %d %d\n", GetRed(), GetGreen(), GetBlue(), GetAlpha());
}
