/*
 * Checks how GASValue converts between kinds (number, 32-bit integer, boolean, string, primitive)
 * and how values hold string nodes, with the results compared across file versions. Each test
 * makes an Env whose environments all share one string manager. Table rows list the expected
 * result for each version, so a change in version-dependent rules shows up as a row that fails in
 * one column only.
 */
#include "Gmv/Script/GASValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct Env
{
    // Declared before the environments so it is built first and destroyed last; the environments
    // point at it for their whole lives.
    GASStringBuiltinManager Strings;
    GASEnvironment V5{&Strings, 5};
    GASEnvironment V6{&Strings, 6};
    GASEnvironment V7{&Strings, 7};
    GASEnvironment V0{&Strings, 0};
    GASValue Str(const char* t) { return GASValue(Strings.CreateString(t)); }
};

// NaN never compares equal to itself, so two NaNs are matched by isnan; any other pair uses ==,
// under which 0.0 and -0.0 count as the same.
bool SameNumber(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST(GASValueConversion, ToNumberByKindAndVersion)
{
    Env e;
    const double NaN = GASNumberUtil::NaN();
    // Columns are the expected ToNumber result under versions 6, 7 and 0. Undefined is 0 only
    // under 6; null is NaN only under 7. "0x1F" reads as hex 31 and "-010" as octal, giving -8;
    // empty and non-numeric text give NaN in every version.
    struct Case { GASValue v; double v6; double v7; double v0; } cases[] = {
        {GASValue(), 0, NaN, NaN},
        {GASValue::Null(), 0, NaN, 0},
        {GASValue(true), 1, 1, 1},
        {GASValue(false), 0, 0, 0},
        {GASValue(2.5), 2.5, 2.5, 2.5},
        {GASValue(-7), -7, -7, -7},
        {e.Str("0x1F"), 31, 31, 31},
        {e.Str("abc"), NaN, NaN, NaN},
        {e.Str(""), NaN, NaN, NaN},
        {e.Str("-010"), -8, -8, -8},
        {GASValue::Unset(), 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The version 7 debug text labels a failing row.
        std::string what = c.v.ToDebugString(&e.V7).ToCStr();
        EXPECT_TRUE(SameNumber(c.v.ToNumber(&e.V6), c.v6)) << what;
        EXPECT_TRUE(SameNumber(c.v.ToNumber(&e.V7), c.v7)) << what;
        EXPECT_TRUE(SameNumber(c.v.ToNumber(&e.V0), c.v0)) << what;
    }
    // Version 5 treats undefined as 0, like version 6.
    EXPECT_EQ(GASValue().ToNumber(&e.V5), 0.0);
}

TEST(GASValueConversion, ToInt32AndUInt32)
{
    Env e;
    // -1 wraps to all bits set whether it is held as an integer or a double. 3e9 passes 2^31 and
    // wraps to 3000000000 - 2^32. "5.5" truncates to 5; "abc" gives 0, not NaN.
    EXPECT_EQ(GASValue(-1).ToUInt32(&e.V7), 0xFFFFFFFFu);
    EXPECT_EQ(GASValue(-1.0).ToUInt32(&e.V7), 0xFFFFFFFFu);
    EXPECT_EQ(e.Str("5.5").ToInt32(&e.V7), 5);
    EXPECT_EQ(e.Str("abc").ToInt32(&e.V7), 0);
    EXPECT_EQ(GASValue(3e9).ToInt32(&e.V7), SInt32(3000000000u));
    EXPECT_EQ(GASValue().ToInt32(&e.V7), 0);
}

TEST(GASValueConversion, ToBoolByKindAndVersion)
{
    Env e;
    // Under version 6 a string is true only if it reads as a non-zero number, so "0", "0x0" and
    // "abc" are false. From 7, any non-empty string is true. " 5" is true in both, so a leading
    // space still parses. Negative infinity is true; NaN and both zeros are false.
    struct Case { GASValue v; bool v6; bool v7; } cases[] = {
        {GASValue(), false, false},
        {GASValue::Null(), false, false},
        {GASValue(true), true, true},
        {GASValue(GASNumberUtil::NaN()), false, false},
        {GASValue(0.0), false, false},
        {GASValue(-0.0), false, false},
        {GASValue(GASNumberUtil::NEGATIVE_INFINITY()), true, true},
        {GASValue(0.5), true, true},
        {GASValue(0), false, false},
        {GASValue(-3), true, true},
        {e.Str(""), false, false},
        {e.Str("0"), false, true},
        {e.Str("abc"), false, true},
        {e.Str("1"), true, true},
        {e.Str(" 5"), true, true},
        {e.Str("0x0"), false, true},
        {GASValue::Unset(), false, false},
    };
    for (const Case& c : cases)
    {
        std::string what = c.v.ToDebugString(&e.V7).ToCStr();
        EXPECT_EQ(c.v.ToBool(&e.V6), c.v6) << what;
        EXPECT_EQ(c.v.ToBool(&e.V7), c.v7) << what;
    }
}

TEST(GASValueConversion, ToStringUsesBuiltinsAndNumberFormat)
{
    Env e;
    // 0.1 + 0.2 prints as "0.3", so the default format rounds below full double precision. An
    // unset value prints "<bad type>".
    struct Case { GASValue v; const char* text; } cases[] = {
        {GASValue(), "undefined"}, {GASValue::Null(), "null"}, {GASValue(true), "true"}, {GASValue(false), "false"},
        {GASValue(0.1 + 0.2), "0.3"}, {GASValue(1e21), "1e+21"}, {GASValue(GASNumberUtil::NaN()), "NaN"},
        {GASValue(GASNumberUtil::NEGATIVE_INFINITY()), "-Infinity"}, {GASValue(-5), "-5"},
        {GASValue(2147483647), "2147483647"}, {GASValue::Unset(), "<bad type>"}, {e.Str("text"), "text"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.v.ToString(&e.V7).ToCStr(), c.text);
    // Fixed texts are the built-in nodes, not copies.
    EXPECT_EQ(GASValue().ToString(&e.V7), e.Strings.GetBuiltin(GASBuiltin_undefined));
    EXPECT_EQ(GASValue(true).ToString(&e.V6), e.Strings.GetBuiltin(GASBuiltin_true));
    // Precision: significant digits, capped at 14; integers stay plain decimal.
    EXPECT_STREQ(GASValue(3.14159).ToString(&e.V7, 3).ToCStr(), "3.14");
    EXPECT_STREQ(GASValue(1.0 / 3.0).ToString(&e.V7, 20).ToCStr(), "0.33333333333333");
    EXPECT_STREQ(GASValue(123456).ToString(&e.V7, 2).ToCStr(), "123456");
}

TEST(GASValueConversion, ToStringVersionedAndInPlaceForms)
{
    Env e;
    // Under versions 6 and 1 undefined becomes the empty string, while versions 7 and 0 give
    // "undefined". Null gives "null" even under 6.
    EXPECT_TRUE(GASValue().ToStringVersioned(&e.V6, 6).IsEmpty());
    EXPECT_TRUE(GASValue().ToStringVersioned(&e.V6, 1).IsEmpty());
    EXPECT_STREQ(GASValue().ToStringVersioned(&e.V6, 7).ToCStr(), "undefined");
    EXPECT_STREQ(GASValue().ToStringVersioned(&e.V6, 0).ToCStr(), "undefined");
    EXPECT_STREQ(GASValue::Null().ToStringVersioned(&e.V6, 6).ToCStr(), "null");

    // ConvertToNumber and ConvertToStringVersioned replace the value's own kind, so GetType
    // changes between the steps.
    GASValue v = e.Str("12");
    v.ConvertToNumber(&e.V7);
    EXPECT_EQ(v.GetType(), GASValue::NUMBER);
    EXPECT_EQ(v.GetNumberRaw(), 12.0);
    v.ConvertToStringVersioned(&e.V7, 7);
    EXPECT_EQ(v.GetType(), GASValue::STRING);
    EXPECT_STREQ(v.ToString(&e.V7).ToCStr(), "12");
    // StringConcat appends to the string held in place: "12" becomes "12px".
    v.StringConcat(&e.V7, e.Strings.CreateString("px"));
    EXPECT_STREQ(v.ToString(&e.V7).ToCStr(), "12px");
}

TEST(GASValueConversion, PrimitivesAreTheirOwnPrimitive)
{
    Env e;
    GASValue s = e.Str("x");
    // A string's primitive is a string equal to it. Null counts as primitive, undefined does not.
    // TypesMatch treats integer 1 and double 1.5 as one kind, but never a number and a string.
    GASValue p = s.ToPrimitive(&e.V7);
    EXPECT_EQ(p.GetType(), GASValue::STRING);
    EXPECT_TRUE(p.IsEqual(&e.V7, s));
    EXPECT_EQ(GASValue().ToPrimitive(&e.V7).GetType(), GASValue::UNDEFINED);
    EXPECT_TRUE(GASValue::Null().IsPrimitive());
    EXPECT_FALSE(GASValue().IsPrimitive());
    EXPECT_TRUE(GASValue(1).TypesMatch(GASValue(1.5)));
    EXPECT_FALSE(GASValue(1).TypesMatch(e.Str("1")));
}

TEST(GASValueReferences, StringCountsFollowCopiesAndKeepMemberFlags)
{
    Env e;
    GASString name = e.Strings.CreateString("holder-text");
    GASStringNode* node = name.GetNode();
    // The starting count is read rather than assumed, because the manager may hold its own
    // references; each check is relative to it.
    UInt32 base = node->RefCount;
    {
        GASValue a(name);
        GASValue b = a;
        EXPECT_EQ(node->RefCount, base + 2);
        // The member flags belong to the slot, not to its content. They survive both assigning
        // another string and SetNumber, while the old string's count drops by one each time.
        b.SetMemberFlags(0x07);
        b = e.Str("other");  // assignment keeps the member's flags
        EXPECT_EQ(b.GetMemberFlags(), 0x07);
        EXPECT_EQ(node->RefCount, base + 1);
        b = a;
        // Self-assignment must leave the count unchanged, at base + 2.
        b = b;
        EXPECT_EQ(node->RefCount, base + 2);
        b.SetNumber(1);
        EXPECT_EQ(b.GetMemberFlags(), 0x07);
        EXPECT_EQ(node->RefCount, base + 1);
    }
    EXPECT_EQ(node->RefCount, base);
    // A value holding the only reference to its string survives self-assignment paths.
    GASValue only = e.Str("only-holder-string");
    // After only = copy, only shares its node with copy. Clearing copy then leaves only as the
    // last holder, and its text must still be readable.
    GASValue copy = only;
    only = copy;
    copy.SetUndefined();
    EXPECT_STREQ(only.ToString(&e.V7).ToCStr(), "only-holder-string");
}

} // namespace
