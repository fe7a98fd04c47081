// Number constants, classification by exact bit pattern, ActionScript's
// number-to-text formatting and its text-to-number reading.
#pragma once

#include "Gmv/Kernel/GString.h"
#include "Gmv/Kernel/GTypes.h"

class GASNumberUtil
{
public:
    static double NaN();
    static double POSITIVE_INFINITY();
    static double NEGATIVE_INFINITY();
    static double MIN_VALUE() { return 2.2250738585072014e-308; }
    static double MAX_VALUE() { return 1.7976931348623157e308; }

    static bool IsNaN(double x) { return x != x; }
    static bool IsPositiveInfinity(double x) { return Bits(x) == 0x7FF0000000000000ull; }
    static bool IsNegativeInfinity(double x) { return Bits(x) == 0xFFF0000000000000ull; }
    static bool IsPositiveZero(double x) { return Bits(x) == 0; }
    static bool IsNegativeZero(double x) { return Bits(x) == 0x8000000000000000ull; }

    // radixOrPrecision > 0: a radix ("%.14g" for 10); <= 0: that many
    // significant digits (at most 14) in decimal.
    static void ToString(double x, GString* out, int radixOrPrecision);
    // Radix 2, 8, 16 write the unsigned 32-bit pattern; other radices decimal.
    static void IntToString(SInt32 n, GString* out, int radix);

    // Reads hexadecimal ("0x"), octal (leading '0') or decimal text; false
    // (and NaN) when the text is not entirely a number.
    static bool StringToNumber(const char* text, double* result);
    // A whole decimal floating-point literal only (white space, sign,
    // digits with an optional fraction, exponent): no hexadecimal, no octal,
    // no "inf" or "nan"; false when anything is left over.
    static bool ParseDecimal(const char* text, double* result);

    // The leading decimal number of a text ('12abc' gives 12); 0 when none.
    static double LeadingNumber(const char* text);

    // Truncation rules of the bitwise operators.
    static SInt32 ToInt32(double n);
    static UInt32 ToUInt32(double n);
    // Truncation of integer arguments: toward zero; NaN, the infinities and
    // numbers outside 32 bits give -2147483648 (no modular wrap).
    static SInt32 TruncateToInt32(double n)
    {
        return n > -2147483649.0 && n < 2147483648.0 ? SInt32(n) : SInt32(-2147483647 - 1);
    }

private:
    static UInt64 Bits(double x);
};
