// GMvTextRestrict: the characters a field lets typing, pasting and input
// composition bring in. The pattern lists characters and ranges ("A-Z");
// "^" switches between allowing and refusing what follows; a backslash
// takes the next character as it is ("\-", "\^", "\\"). Without any
// allowed entry every character that is not refused passes; an empty
// pattern refuses everything.
#pragma once

#include "Gmv/Kernel/GString.h"

#include <vector>

class GMvTextRestrict
{
public:
    explicit GMvTextRestrict(const GString& pattern);
    const GString& GetPattern() const { return Pattern; }
    bool Allows(UInt32 ch) const;
    // Removes the refused characters of text[0, length); answers the new length.
    UPInt Filter(wchar16* text, UPInt length) const;

private:
    struct Range
    {
        UInt32 Low, High;
        bool Allow;
    };
    GString Pattern;
    std::vector<Range> Ranges;
    bool HasAllowed = false;
};
