/*
 * Converts between numbers and text the ActionScript way. ToString formats decimal through printf
 * with a precision, or integer patterns in radix 2, 8 and 16 through IntToString. StringToNumber
 * picks hexadecimal, octal or decimal by the text's shape, and all three readers share ReadDecimal
 * and ReadUnsigned. ToInt32 and ToUInt32 reduce any double modulo 2^32.
 */
#include "Gmv/Script/GASNumberUtil.h"

#include "Gmv/Kernel/GStd.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

UInt64 GASNumberUtil::Bits(double x)
{
    UInt64 bits;
    // memcpy reads the bit pattern without the pointer type punning the language leaves undefined.
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

double GASNumberUtil::NaN()
{
    UInt64 bits = 0xFFF8000000000000ull;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

double GASNumberUtil::POSITIVE_INFINITY() { return HUGE_VAL; }
double GASNumberUtil::NEGATIVE_INFINITY() { return -HUGE_VAL; }

void GASNumberUtil::IntToString(SInt32 n, GString* out, int radix)
{
    char buffer[40];
    UInt32 bits = UInt32(n);
    // printf has no binary conversion, so the bits are written by hand from the highest set bit: 5
    // gives "101", and -1 gives 32 ones, which fits the 40-byte buffer.
    if (radix == 2)
    {
        if (bits == 0)
        {
            *out = "0";
            return;
        }
        int top = 31;
        while (!(bits & (1u << top)))
            --top;
        int i = 0;
        for (int b = top; b >= 0; --b)
            buffer[i++] = (bits >> b) & 1 ? '1' : '0';
        buffer[i] = 0;
    }
    else if (radix == 8)
        std::snprintf(buffer, sizeof buffer, "%o", bits);
    else if (radix == 16)
        std::snprintf(buffer, sizeof buffer, "%x", bits);
    else
        std::snprintf(buffer, sizeof buffer, "%d", int(n));
    *out = buffer;
}

void GASNumberUtil::ToString(double x, GString* out, int r)
{
    int radix = 10;
    int digits = 14;
    // A zero r gives "%.0g", which C treats as one significant digit.
    if (r <= 0)
        digits = r < -14 ? 14 : -r;  // no negation of the smallest int
    else
        radix = r;

    // The special values are tested before the radix branch, so radix 2, 8 and 16 never truncate
    // NaN or an infinity.
    if (IsNaN(x))
    {
        *out = "NaN";
        return;
    }
    if (IsPositiveInfinity(x))
    {
        *out = "Infinity";
        return;
    }
    if (IsNegativeInfinity(x))
    {
        *out = "-Infinity";
        return;
    }
    if (radix == 2 || radix == 8 || radix == 16)
    {
        double t = std::trunc(x);
        // Values outside 32 bits all become the 0x80000000 pattern, so 1e10 in radix 16 gives
        // "80000000"; -1 gives "ffffffff".
        SInt32 n = (t >= -2147483648.0 && t <= 2147483647.0) ? SInt32(t) : SInt32(0x80000000u);
        IntToString(n, out, radix);
        return;
    }
    // Radix 10, and the radices that have no digits of their own: decimal.
    char format[16];
    std::snprintf(format, sizeof format, "%%.%dg", digits);
    char buffer[129];
    std::snprintf(buffer, sizeof buffer, format, x);
    *out = buffer;
}

namespace {

// A complete floating-point literal: white space, sign, digits[.digits], exponent.
bool ReadDecimal(const char* text, double* result)
{
    const char* end = text;
    const double value = G_strtodDecimal(text, &end);
    // An empty read or any leftover character fails, so "12abc" is rejected here even though
    // LeadingNumber reads 12 from it.
    if (end == text || *end != 0)
        return false;
    *result = value;
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Unsigned digits of base 8 or 16 to the end of the text; values beyond 32
// bits read as 0xFFFFFFFF.
bool ReadUnsigned(const char* p, int base, UInt32* result)
{
    // An empty digit string fails, so "0x" alone is not a number.
    if (!*p)
        return false;
    UInt64 value = 0;
    bool overflow = false;
    for (; *p; ++p)
    {
        int d = HexDigit(*p);
        if (d < 0 || d >= base)
            return false;
        value = value * UInt64(base) + UInt64(d);
        // Clamping keeps value at most 0xFFFFFFFF, so the next value*16+15 cannot overflow 64
        // bits.
        if (value > 0xFFFFFFFFull)
        {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    *result = overflow ? 0xFFFFFFFFu : UInt32(value);
    return true;
}

} // namespace

double GASNumberUtil::LeadingNumber(const char* text)
{
    // Only the decimal grammar counts: no hex, no "inf"/"nan" words.
    return G_strtodDecimal(text, nullptr);
}

bool GASNumberUtil::StringToNumber(const char* text, double* result)
{
    *result = NaN();
    if (!text)
        return false;
    // The hexadecimal test comes before the search for '.', 'E' and 'e', since "0xE" contains an
    // 'E' yet must read as 14.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        UInt32 bits;
        if (!ReadUnsigned(text + 2, 16, &bits))
            return false;
        *result = double(SInt32(bits));
        return true;
    }
    if (!std::strpbrk(text, ".Ee"))
    {
        int sign = 1;
        const char* rest = text;
        if (*rest == '-')
            sign = -1, ++rest;
        else if (*rest == '+')
            ++rest;
        // Only a leading '0' followed by nothing but octal digits is octal: "010" gives 8, "-010"
        // gives -8, "09" falls through to decimal 9.
        if (rest[0] == '0' && std::strspn(rest, "01234567") == std::strlen(rest))
        {
            UInt32 bits;
            if (!ReadUnsigned(rest, 8, &bits))
                return false;
            *result = double(SInt32(UInt32(SInt32(bits)) * UInt32(sign)));
            return true;
        }
        double value;
        if (!ReadDecimal(rest, &value))
            return false;
        *result = value * sign;
        return true;
    }
    // Any text with a fraction point or exponent is read whole as decimal, so "1e3" gives 1000.
    double value;
    if (!ReadDecimal(text, &value))
        return false;
    *result = value;
    return true;
}

bool GASNumberUtil::ParseDecimal(const char* text, double* result) { return text && ReadDecimal(text, result); }

SInt32 GASNumberUtil::ToInt32(double n)
{
    // Zero, NaN and the infinities all give 0.
    if (IsNaN(n) || n == 0 || std::isinf(n))
        return 0;
    if (n >= -2147483648.0 && n <= 2147483647.0)
        return SInt32(n);
    // Beyond 32 signed bits the value wraps modulo 2^32: 2^32+5 gives 5, 4294967295 gives -1.
    return SInt32(ToUInt32(n));
}

UInt32 GASNumberUtil::ToUInt32(double n)
{
    if (IsNaN(n) || n == 0 || std::isinf(n))
        return 0;
    // In range the conversion truncates toward zero, so 3.7 gives 3.
    if (n >= 0 && n <= 4294967295.0)
        return UInt32(n);
    // floor(|n|) modulo 2^32, exactly.
    double m = std::fmod(std::floor(std::fabs(n)), 4294967296.0);
    UInt32 low = UInt32(UInt64(m));
    // A negative n takes the two's complement of its low bits: -1.5 gives floor(1.5)=1, then 0-1 =
    // 0xFFFFFFFF.
    return n < 0 ? UInt32(0u - low) : low;
}
