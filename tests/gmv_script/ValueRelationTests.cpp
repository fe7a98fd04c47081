/*
 * Checks GASValue loose equality, ordering, arithmetic and bitwise operators under version 6 and 7
 * environments. Compare takes an order argument: 0 asks for equality, -1 for this < other, 1 for
 * this > other. It returns a boolean value, or undefined when the pair cannot be ordered, as with
 * NaN. The arithmetic and bitwise operators change the value they are called on in place, so each
 * test reassigns before the next operation.
 */
#include "Gmv/Script/GASValue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Env
{
    GASStringBuiltinManager Strings;
    GASEnvironment V6{&Strings, 6};
    GASEnvironment V7{&Strings, 7};
    GASValue Str(const char* t) { return GASValue(Strings.CreateString(t)); }
};

TEST(GASValueRelation, LooseEqualityTable)
{
    Env e;
    const double NaN = GASNumberUtil::NaN();
    // Undefined equals null but not 0, and null does not equal false. NaN equals NaN in this
    // table, unlike IEEE comparison. When one side is an integer the other side is read as a
    // 32-bit integer, so 0 == "abc" and 5 == "5.5" hold. Against a double, "abc" is NaN and 5.5
    // stays 5.5. Letter case counts for strings, and "true" is not equal to true.
    struct Case { GASValue a; GASValue b; bool equal; } cases[] = {
        {GASValue::Null(), GASValue(), true},
        {GASValue(), GASValue(), true},
        {GASValue(), GASValue(0), false},
        {GASValue::Null(), GASValue(false), false},
        {e.Str(""), GASValue(), false},
        {GASValue(NaN), GASValue(NaN), true},
        {GASValue(NaN), GASValue(1.0), false},
        {GASValue(1.0), GASValue(NaN), false},
        {GASValue(0.0), GASValue(-0.0), true},
        {e.Str("1"), GASValue(1), true},
        {e.Str("1"), GASValue(1.0), true},
        {GASValue(1.0), e.Str("1"), true},
        {GASValue(0), e.Str("abc"), true},    // ToInt32('abc') is 0
        {GASValue(0.0), e.Str("abc"), false}, // ToNumber('abc') is NaN
        {GASValue(5), e.Str("5.5"), true},
        {GASValue(5), GASValue(5.5), false},
        {GASValue(5), GASValue(5.0), true},
        {GASValue(true), GASValue(1), true},
        {GASValue(true), e.Str("1"), true},
        {e.Str("1"), GASValue(true), true},
        {e.Str("0"), GASValue(false), true},
        {GASValue(false), GASValue(true), false},
        {e.Str("abc"), e.Str("abc"), true},
        {e.Str("abc"), e.Str("ABC"), false},  // letter case counts
        {e.Str("true"), GASValue(true), false},
        {GASValue::Unset(), GASValue::Unset(), true},
        {GASValue::Unset(), GASValue(0), false},
    };
    int row = 0;
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a.IsEqual(&e.V7, c.b), c.equal) << "row " << row;
        // Compare with order 0 must agree with IsEqual and always yield a BOOLEAN, even for unset
        // values.
        GASValue eq = c.a.Compare(&e.V7, c.b, 0);
        EXPECT_EQ(eq.GetType(), GASValue::BOOLEAN);
        EXPECT_EQ(eq.ToBool(&e.V7), c.equal) << "row " << row;
        ++row;
    }
}

// -1: less, 1: greater (not less), 0: undefined
int Less(Env& e, const GASEnvironment& env, const GASValue& a, const GASValue& b)
{
    // Maps a less-than Compare to -1 when true, 1 when false, and 0 when undefined. e is unused,
    // hence the void cast.
    GASValue r = a.Compare(&env, b, -1);
    if (r.IsUndefined())
        return 0;
    EXPECT_EQ(r.GetType(), GASValue::BOOLEAN);
    (void)e;
    return r.ToBool(&env) ? -1 : 1;
}

TEST(GASValueRelation, OrderingTable)
{
    Env e;
    const double NaN = GASNumberUtil::NaN(), Inf = GASNumberUtil::POSITIVE_INFINITY();
    EXPECT_EQ(Less(e, e.V7, e.Str("a"), e.Str("b")), -1);
    EXPECT_EQ(Less(e, e.V7, e.Str("B"), e.Str("a")), -1);  // bytes: upper case first
    // "ab" is not less than its own prefix "a". "10" sorts before "9" because two strings compare
    // byte by byte, while an integer against a string compares as numbers.
    EXPECT_EQ(Less(e, e.V7, e.Str("ab"), e.Str("a")), 1);
    EXPECT_EQ(Less(e, e.V7, e.Str("10"), e.Str("9")), -1); // text order, not numeric
    EXPECT_EQ(Less(e, e.V7, GASValue(10), e.Str("9")), 1); // mixed: numeric
    EXPECT_EQ(Less(e, e.V7, GASValue(1), GASValue(NaN)), 0);
    EXPECT_EQ(Less(e, e.V7, GASValue(NaN), GASValue(1)), 0);
    // Undefined converts to NaN under 7, so the pair is unordered; under 6 it converts to 0, which
    // is less than 1.
    EXPECT_EQ(Less(e, e.V7, GASValue(), GASValue(1)), 0);
    EXPECT_EQ(Less(e, e.V6, GASValue(), GASValue(1)), -1);  // 0 < 1
    // -0.0 and 0.0 are equal, so neither is less: both orders give 1.
    EXPECT_EQ(Less(e, e.V7, GASValue(-0.0), GASValue(0.0)), 1);
    EXPECT_EQ(Less(e, e.V7, GASValue(0.0), GASValue(-0.0)), 1);
    EXPECT_EQ(Less(e, e.V7, GASValue(1e308), GASValue(Inf)), -1);
    EXPECT_EQ(Less(e, e.V7, GASValue(Inf), GASValue(Inf)), 1);
    EXPECT_EQ(Less(e, e.V7, GASValue(-Inf), GASValue(-1e308)), -1);
    EXPECT_EQ(Less(e, e.V7, GASValue(false), GASValue(true)), -1);
    // Under 7 null converts to NaN and is unordered; under 6 it is 0 and less than 1.
    EXPECT_EQ(Less(e, e.V7, GASValue::Null(), GASValue(1)), 0);  // null is NaN from 7
    EXPECT_EQ(Less(e, e.V6, GASValue::Null(), GASValue(1)), -1);

    // order +1 is this > other
    GASValue gt = GASValue(2).Compare(&e.V7, GASValue(1.5), 1);
    EXPECT_TRUE(gt.ToBool(&e.V7));
    gt = GASValue(1).Compare(&e.V7, GASValue(1), 1);
    EXPECT_EQ(gt.GetType(), GASValue::BOOLEAN);
    EXPECT_FALSE(gt.ToBool(&e.V7));
    EXPECT_TRUE(GASValue(1).Compare(&e.V7, GASValue(NaN), 1).IsUndefined());
    EXPECT_TRUE(e.Str("b").Compare(&e.V7, e.Str("a"), 1).ToBool(&e.V7));
}

TEST(GASValueArithmetic, AddByVersion)
{
    Env e;
    // Under 6, undefined added to a string appends nothing; under 7 it appends "undefined". A
    // number plus a string concatenates to a STRING, while true + 1 adds as numbers to 2.
    // Undefined + 1 gives 1 under 6 and NaN under 7.
    GASValue v = e.Str("a");
    v.Add(&e.V6, GASValue());
    EXPECT_STREQ(v.ToString(&e.V6).ToCStr(), "a");
    v = e.Str("a");
    v.Add(&e.V7, GASValue());
    EXPECT_STREQ(v.ToString(&e.V7).ToCStr(), "aundefined");
    v = GASValue(1);
    v.Add(&e.V7, e.Str("2"));
    EXPECT_EQ(v.GetType(), GASValue::STRING);
    EXPECT_STREQ(v.ToString(&e.V7).ToCStr(), "12");
    v = GASValue(true);
    v.Add(&e.V7, GASValue(1));
    EXPECT_EQ(v.GetType(), GASValue::NUMBER);
    EXPECT_EQ(v.GetNumberRaw(), 2.0);
    v = GASValue();
    v.Add(&e.V6, GASValue(1));
    EXPECT_EQ(v.GetNumberRaw(), 1.0);
    v = GASValue();
    v.Add(&e.V7, GASValue(1));
    EXPECT_TRUE(std::isnan(v.GetNumberRaw()));
    v = GASValue(0.1);
    v.Add(&e.V7, GASValue(0.2));
    EXPECT_STREQ(v.ToString(&e.V7).ToCStr(), "0.3");
}

TEST(GASValueArithmetic, SubMulDiv)
{
    Env e;
    // Sub, Mul and Div convert strings to numbers first: "10" - 4 = 6, and 6 * "0x2" = 12.
    // Division by zero gives infinity signed by the dividend, and 0 / 0 gives NaN. A non-numeric
    // string gives NaN.
    GASValue v = e.Str("10");
    v.Sub(&e.V7, GASValue(4));
    EXPECT_EQ(v.GetNumberRaw(), 6.0);
    v.Mul(&e.V7, e.Str("0x2"));
    EXPECT_EQ(v.GetNumberRaw(), 12.0);
    v.Div(&e.V7, GASValue(0));
    EXPECT_TRUE(GASNumberUtil::IsPositiveInfinity(v.GetNumberRaw()));
    v = GASValue(-1);
    v.Div(&e.V7, GASValue(0.0));
    EXPECT_TRUE(GASNumberUtil::IsNegativeInfinity(v.GetNumberRaw()));
    v = GASValue(0);
    v.Div(&e.V7, GASValue(0));
    EXPECT_TRUE(std::isnan(v.GetNumberRaw()));
    v = e.Str("abc");
    v.Sub(&e.V7, GASValue(1));
    EXPECT_TRUE(std::isnan(v.GetNumberRaw()));
}

TEST(GASValueArithmetic, BitwiseStaysInteger)
{
    Env e;
    // op points at the operator under test. Every row must end as an INTEGER. -1 >>> 28 shifts
    // 0xFFFFFFFF right to 15. 1 << 33 uses the count 33 & 31 = 1, giving 2. 4294967295.0 wraps to
    // -1 before the Or, and NaN converts to 0.
    struct Case { void (GASValue::*op)(const GASEnvironment*, const GASValue&); GASValue a; GASValue b; SInt32 result; } cases[] = {
        {&GASValue::Lsr, GASValue(-1), GASValue(28), 15},
        {&GASValue::Lsr, GASValue(-1.0), GASValue(28), 15},
        {&GASValue::Shl, GASValue(1), GASValue(33), 2},     // counts use their low 5 bits
        {&GASValue::Shl, GASValue(1), GASValue(31), SInt32(0x80000000u)},
        {&GASValue::Asr, GASValue(-16), GASValue(2), -4},
        {&GASValue::Asr, GASValue(-16), GASValue(-30), -4}, // -30 & 31 == 2
        {&GASValue::And, GASValue(0xF0), GASValue(0x3C), 0x30},
        {&GASValue::Or, GASValue(0xF0), GASValue(0x0F), 0xFF},
        {&GASValue::Xor, GASValue(0xFF), GASValue(0x0F), 0xF0},
        {&GASValue::Or, GASValue(4294967295.0), GASValue(0), -1},
        {&GASValue::And, GASValue(GASNumberUtil::NaN()), GASValue(-1), 0},
    };
    int row = 0;
    for (Case& c : cases)
    {
        GASValue v = c.a;
        (v.*c.op)(&e.V7, c.b);
        EXPECT_EQ(v.GetType(), GASValue::INTEGER) << "row " << row;
        EXPECT_EQ(v.GetIntRaw(), c.result) << "row " << row;
        ++row;
    }
    // An unsigned shift by 0 keeps the value unsigned: a positive number.
    for (double a : {-1.0, -3.0, 4294967295.0})
    {
        GASValue v(a);
        v.Lsr(&e.V7, GASValue(32));
        EXPECT_EQ(v.ToNumber(&e.V7), a < 0 ? a + 4294967296.0 : a) << a;
    }
    // Under 6 the strings are read as integers: 12 & 10 is binary 1100 & 1010 = 1000, which is 8.
    GASValue s = e.Str("12");
    s.And(&e.V6, e.Str("10"));
    EXPECT_EQ(s.GetIntRaw(), 8);
}

} // namespace
