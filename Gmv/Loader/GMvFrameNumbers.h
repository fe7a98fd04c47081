// Frame numbers that scripts give as numbers or as numeric text, turned
// into 0-based frame indexes that stay in range however large or small
// the number is: a timeline clamps an index to its loaded frames, so an
// index never wraps past 2^32 into a small one.
#pragma once

#include "Gmv/Kernel/GTypes.h"

enum GMvFrameLabelKind
{
    // Not a number: the text is a label to look up.
    FrameLabel_Label,
    // Digits with blanks around them and one sign before them: a frame number.
    FrameLabel_Number,
    // Numeric characters that do not make one whole number ("1 2", "+-3"):
    // names no frame, and is not looked up as a label either.
    FrameLabel_Malformed,
};

// What the text of a frame request is; for a number, *frame is its 0-based
// index (the number minus one, saturated to the range of an index).
GMvFrameLabelKind GMv_TranslateFrameLabel(const char* label, unsigned* frame);

// The 0-based index of a 1-based frame number, truncated: numbers below 1
// give 0, numbers beyond the largest index give the largest index. NaN
// gives 0.
unsigned GMv_FrameIndexFromNumber(double number);
