// Frame numbers given as text or as numbers: which text is a number, which a
// label, and how far-off numbers stay within the range of a frame index.
#include "Gmv/Loader/GMvFrameNumbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

TEST(FrameNumbers, NumericTextIsAFrameNumberAndOtherTextALabel)
{
    struct Case
    {
        const char* text;
        GMvFrameLabelKind kind;
        unsigned frame;
    };
    // Text numbers count from 1 and become 0-based, so "5" gives 4; 0 and negatives clamp to 0,
    // and 4294967296 or more clamps to UINT_MAX, so "4294967295" gives UINT_MAX - 1. Blanks around
    // one number are allowed, but "1 2" and "+-3" are malformed, while "3-1" or a lone sign is a
    // label.
    const Case cases[] = {
        {"5", FrameLabel_Number, 4},
        {" +3 ", FrameLabel_Number, 2},
        {"\t7\t", FrameLabel_Number, 6},
        {"1", FrameLabel_Number, 0},
        {"0", FrameLabel_Number, 0},
        {"-5", FrameLabel_Number, 0},
        {"4294967296", FrameLabel_Number, UINT_MAX},
        {"4294967295", FrameLabel_Number, UINT_MAX - 1},
        {"99999999999999999999999", FrameLabel_Number, UINT_MAX},
        {"-99999999999999999999999", FrameLabel_Number, 0},
        {"3a", FrameLabel_Label, 0},
        {"end", FrameLabel_Label, 0},
        {"-", FrameLabel_Label, 0},
        {" ", FrameLabel_Label, 0},
        {"3-1", FrameLabel_Label, 0},
        {"1 2", FrameLabel_Malformed, 0},
        {"+-3", FrameLabel_Malformed, 0},
    };
    for (const Case& c : cases) {
        // The 12345 sentinel shows that only numeric text writes the frame out-parameter.
        unsigned frame = 12345;
        EXPECT_EQ(GMv_TranslateFrameLabel(c.text, &frame), c.kind) << '"' << c.text << '"';
        if (c.kind == FrameLabel_Number)
            EXPECT_EQ(frame, c.frame) << '"' << c.text << '"';
        else
            EXPECT_EQ(frame, 12345u) << '"' << c.text << '"';
    }
}

TEST(FrameNumbers, NumbersBecomeIndexesWithinRange)
{
    // A number is truncated and less one gives the index, so 3.9 gives 2 and 0.5 gives 0; NaN and
    // anything below 1 give 0, and 4294967296 or more, infinity included, gives UINT_MAX.
    const struct
    {
        double number;
        unsigned index;
    } cases[] = {
        {1, 0},         {3, 2},          {3.9, 2},        {0.5, 0},         {0, 0},
        {-1, 0},        {-1e300, 0},     {NAN, 0},        {-INFINITY, 0},   {4294967296.0, UINT_MAX},
        {4294967295.0, UINT_MAX - 1},    {1e300, UINT_MAX}, {INFINITY, UINT_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GMv_FrameIndexFromNumber(c.number), c.index) << c.number;
}
