#include "Gmv/Loader/GMvFrameNumbers.h"

#include "Gmv/Kernel/GSaturate.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

GMvFrameLabelKind GMv_TranslateFrameLabel(const char* label, unsigned* frame)
{
    if (!label)
        return FrameLabel_Label;
    bool digitSeen = false;
    for (const char* p = label; *p; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9')
            digitSeen = true;
        else if ((c == '+' || c == '-') && digitSeen)
            return FrameLabel_Label;  // a sign after the digits: "3-1" is a label
        else if (c != '+' && c != '-' && !IsBlank(c))
            return FrameLabel_Label;
    }
    if (!digitSeen)
        return FrameLabel_Label;
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(label, &end, 10);
    while (end && IsBlank(*end))
        ++end;
    if (!end || *end)
        return FrameLabel_Malformed;
    // strtoll saturates at its limits, which are far beyond any frame.
    if (number <= 1)
        *frame = 0;
    else if (number - 1 >= static_cast<long long>(UINT_MAX))
        *frame = UINT_MAX;
    else
        *frame = static_cast<unsigned>(number - 1);
    return FrameLabel_Number;
}

unsigned GMv_FrameIndexFromNumber(double number)
{
    // Below the first frame, and NaN, give the first.
    return GSaturate<unsigned>(number - 1);
}
