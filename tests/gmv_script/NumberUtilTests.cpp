/*
 * Tests GASNumberUtil's conversions: doubles to decimal, precision-limited or power-of-two text;
 * 32-bit integers to text; strict and prefix-only parsing of text; exact-bit checks for zeros,
 * infinities and NaN; and 32-bit wraparound of doubles. Each test runs a table or list of inputs
 * through one helper and compares the result with the expected text or value. The tests share no
 * state.
 */
#include "Gmv/Script/GASNumberUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// Wraps ToString so EXPECT_EQ can compare std::string text. r is passed unchanged, so negative
// values reach ToString as a digit count rather than a radix.
std::string Format(double x, int r)
{
    GString out;
    GASNumberUtil::ToString(x, &out, r);
    return out.ToCStr();
}

// Same wrapper for IntToString, which takes an SInt32 and never sees a fraction.
std::string FormatInt(SInt32 n, int radix)
{
    GString out;
    GASNumberUtil::IntToString(n, &out, radix);
    return out.ToCStr();
}

// The expectations follow the %.14g pattern: 14 significant digits, so 0.1 + 0.2 rounds to "0.3";
// exponent form once the exponent reaches 14 (1e14, but not the 14-digit 12345678901234) or drops
// below -4 (0.00001, with a two-digit exponent); and the sign of negative zero is kept.
TEST(GASNumberUtil, DecimalFormattingFourteenDigits)
{
    struct Case { double x; const char* text; } cases[] = {
        {0.0, "0"}, {-0.0, "-0"}, {1.0, "1"}, {-42.0, "-42"}, {0.1 + 0.2, "0.3"}, {1.0 / 3.0, "0.33333333333333"},
        {1e21, "1e+21"}, {1e14, "1e+14"}, {12345678901234.0, "12345678901234"}, {123456789012345.0, "1.2345678901234e+14"},
        {0.0001, "0.0001"}, {0.00001, "1e-05"}, {2147483648.0, "2147483648"}, {1.5e-300, "1.5e-300"},
        {GASNumberUtil::MAX_VALUE(), "1.7976931348623e+308"},
    };
    // Streaming c.x names the failing input in the test output.
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.x, 10), c.text) << c.x;
}

TEST(GASNumberUtil, SpecialValuesWhateverTheRadix)
{
    // The precision form (-3) is included, so special values take precedence over both radix and
    // digit-count formatting.
    for (int r : {10, 2, 16, -3})
    {
        EXPECT_EQ(Format(GASNumberUtil::NaN(), r), "NaN");
        EXPECT_EQ(Format(GASNumberUtil::POSITIVE_INFINITY(), r), "Infinity");
        EXPECT_EQ(Format(GASNumberUtil::NEGATIVE_INFINITY(), r), "-Infinity");
    }
}

TEST(GASNumberUtil, PrecisionIsCappedAtFourteen)
{
    // A negative r asks for -r significant digits. 3.14159 at 3 gives "3.14"; -20 is capped to 14;
    // 123456 at 2 digits has exponent 5 >= 2, so it uses exponent form; 2.5 at one digit is an
    // exact tie expected as "2".
    EXPECT_EQ(Format(3.14159, -3), "3.14");
    EXPECT_EQ(Format(1.0 / 3.0, -20), "0.33333333333333");
    EXPECT_EQ(Format(123456.0, -2), "1.2e+05");
    EXPECT_EQ(Format(2.5, -1), "2");
    // The smallest int (an out-of-range radix) is not negated.
    EXPECT_EQ(Format(1.0 / 3.0, INT32_MIN), "0.33333333333333");
}

TEST(GASNumberUtil, BinaryOctalHexTruncateTo32Bits)
{
    // Radices 2, 8 and 16 truncate toward zero and print the 32-bit pattern unsigned: 255.9
    // becomes 255, "ff"; -1.5 becomes -1, all ones, "ffffffff".
    EXPECT_EQ(Format(255.9, 16), "ff");
    EXPECT_EQ(Format(-1.5, 16), "ffffffff");
    EXPECT_EQ(Format(5.0, 2), "101");
    EXPECT_EQ(Format(8.0, 8), "10");
    EXPECT_EQ(Format(1e10, 16), "80000000");  // outside the 32-bit range
    EXPECT_EQ(Format(12.5, 7), "12.5");        // radices without digits write decimal
}

TEST(GASNumberUtil, IntToStringPatterns)
{
    // Power-of-two radices print a negative number's two's-complement bits without a sign: -8 in
    // octal needs 11 digits to cover 32 bits. Radix 10 keeps the minus sign. Radix 5 has no digit
    // form and prints decimal.
    EXPECT_EQ(FormatInt(-5, 16), "fffffffb");
    EXPECT_EQ(FormatInt(0, 2), "0");
    EXPECT_EQ(FormatInt(6, 2), "110");
    EXPECT_EQ(FormatInt(-1, 2), std::string(32, '1'));
    EXPECT_EQ(FormatInt(-8, 8), "37777777770");
    EXPECT_EQ(FormatInt(-123, 10), "-123");
    EXPECT_EQ(FormatInt(77, 5), "77");
}

TEST(GASNumberUtil, StringToNumberTable)
{
    // Hex (0x or 0X) is read as signed 32-bit, so 0xFFFFFFFF is -1 and 0x80000000 is the smallest
    // int; a signed hex string is rejected. A leading 0 selects octal, so "010" is 8, and "08"
    // still reads as 8. Leading blanks are accepted, trailing ones are not. Infinity and nan text
    // are rejected. Decimal values past 32 bits stay full doubles.
    struct Case { const char* text; bool ok; double value; } cases[] = {
        {"0x1F", true, 31}, {"0X1f", true, 31}, {"0xFFFFFFFF", true, -1}, {"0x80000000", true, -2147483648.0},
        {"0x100000000", true, -1}, {"0x", false, 0}, {"-0x1F", false, 0}, {"0x1G", false, 0},
        {"010", true, 8}, {"-010", true, -8}, {"+010", true, 8}, {"08", true, 8}, {"0", true, 0},
        {"1e3", true, 1000}, {"1.5", true, 1.5}, {"-.5", true, -0.5}, {".5e1", true, 5}, {"1e", false, 0},
        {" 12", true, 12}, {"12 ", false, 0}, {"", false, 0}, {"-", false, 0}, {"+", false, 0},
        {"abc", false, 0}, {"12abc", false, 0}, {"Infinity", false, 0}, {"nan", false, 0}, {"1.2.3", false, 0},
        {"-12", true, -12}, {"4294967296", true, 4294967296.0},
    };
    for (const Case& c : cases)
    {
        // d starts at 0, so the isnan check proves that a failed parse writes NaN rather than
        // leaving d alone.
        double d = 0;
        EXPECT_EQ(GASNumberUtil::StringToNumber(c.text, &d), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(d, c.value) << c.text;
        else
            EXPECT_TRUE(std::isnan(d)) << c.text;
    }
}

TEST(GASNumberUtil, LeadingNumberOfObjectText)
{
    // LeadingNumber reads the longest numeric prefix and gives 0 when there is none. "1ex" gives 1
    // because an exponent without digits is dropped. Hex and Infinity are not recognised, so
    // "0x10" stops after the 0.
    struct Case { const char* text; double value; } cases[] = {
        {"12abc", 12}, {" -3.5px", -3.5}, {"1e2x", 100}, {"1ex", 1}, {"abc", 0}, {"", 0}, {"0x10", 0},
        {"Infinity", 0}, {".5", 0.5}, {"-", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GASNumberUtil::LeadingNumber(c.text), c.value) << c.text;
}

TEST(GASNumberUtil, ClassificationByExactBits)
{
    EXPECT_TRUE(GASNumberUtil::IsNaN(GASNumberUtil::NaN()));
    // NaN is expected with its sign bit set, so callers must not rely on the sign of NaN being
    // clear.
    EXPECT_TRUE(std::signbit(GASNumberUtil::NaN()));  // 0xFFF8000000000000
    EXPECT_TRUE(GASNumberUtil::IsPositiveZero(0.0));
    EXPECT_FALSE(GASNumberUtil::IsPositiveZero(-0.0));
    EXPECT_TRUE(GASNumberUtil::IsNegativeZero(-0.0));
    EXPECT_TRUE(GASNumberUtil::IsPositiveInfinity(GASNumberUtil::POSITIVE_INFINITY()));
    EXPECT_FALSE(GASNumberUtil::IsPositiveInfinity(GASNumberUtil::NEGATIVE_INFINITY()));
    EXPECT_TRUE(GASNumberUtil::IsNegativeInfinity(GASNumberUtil::NEGATIVE_INFINITY()));
    // MIN_VALUE is the smallest normal double, not the smallest subnormal.
    EXPECT_EQ(GASNumberUtil::MIN_VALUE(), 2.2250738585072014e-308);
}

TEST(GASNumberUtil, Int32Truncation)
{
    // Both conversions truncate toward zero and then reduce modulo 2^32; ToInt32 reads the same
    // bits as signed. For example, 4294967297.5 truncates to 4294967297, which leaves 1, and -1.9
    // becomes -1, which is 0xFFFFFFFF. 1e19 is exact in a double, so its expectation is computed
    // by integer modulo.
    struct Case { double n; SInt32 i; UInt32 u; } cases[] = {
        {0.0, 0, 0}, {-0.0, 0, 0}, {1.9, 1, 1}, {-1.9, -1, 0xFFFFFFFFu}, {-1.0, -1, 0xFFFFFFFFu},
        {2147483647.0, 2147483647, 2147483647u}, {2147483648.0, SInt32(0x80000000u), 0x80000000u},
        {4294967295.0, -1, 0xFFFFFFFFu}, {4294967296.0, 0, 0}, {4294967297.5, 1, 1}, {-4294967297.0, -1, 0xFFFFFFFFu},
        {1e19, SInt32(UInt32(10000000000000000000ull % 4294967296ull)), UInt32(10000000000000000000ull % 4294967296ull)}, {-1e19, SInt32(0u - UInt32(10000000000000000000ull % 4294967296ull)), 0u - UInt32(10000000000000000000ull % 4294967296ull)},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GASNumberUtil::ToInt32(c.n), c.i) << c.n;
        EXPECT_EQ(GASNumberUtil::ToUInt32(c.n), c.u) << c.n;
    }
    // NaN and both infinities map to 0 in each conversion.
    for (double special : {GASNumberUtil::NaN(), GASNumberUtil::POSITIVE_INFINITY(), GASNumberUtil::NEGATIVE_INFINITY()})
    {
        EXPECT_EQ(GASNumberUtil::ToInt32(special), 0);
        EXPECT_EQ(GASNumberUtil::ToUInt32(special), 0u);
    }
}

} // namespace
