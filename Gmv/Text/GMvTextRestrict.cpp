/*
 * Parses a restrict pattern once into an ordered list of character ranges, each marked allowed or
 * refused. Allows scans every range for each character, and the last range that matches decides.
 * Filter uses that test to compact a UTF-16 buffer in place.
 */
#include "Gmv/Text/GMvTextRestrict.h"

GMvTextRestrict::GMvTextRestrict(const GString& pattern) : Pattern(pattern)
{
    const UPInt n = pattern.GetLength();
    bool allow = true;
    bool escaped = false;
    for (UPInt i = 0; i < n; ++i) {
        UInt32 c = pattern.GetCharAt(i);
        if (!escaped && c == '\\') {
            escaped = true;
            continue;
        }
        if (!escaped && c == '^') {
            allow = !allow;
            continue;
        }
        escaped = false;
        UInt32 high = c;
        // "a-z": a range when a character follows the dash.
        if (i + 2 < n && pattern.GetCharAt(i + 1) == '-') {
            UPInt j = i + 2;
            UInt32 end = pattern.GetCharAt(j);
            // A backslash after the dash escapes the range end, so "a-\^" ends at '^'. A final
            // backslash with nothing after it is itself the end.
            if (end == '\\' && j + 1 < n)
                end = pattern.GetCharAt(++j);
            high = end;
            i = j;
        }
        // A reversed range is swapped, so "z-a" covers the same characters as "a-z".
        if (high < c) {
            const UInt32 t = high;
            high = c;
            c = t;
        }
        Ranges.push_back({c, high, allow});
        HasAllowed |= allow;
    }
}

bool GMvTextRestrict::Allows(UInt32 ch) const
{
    // This is the answer when no range matches. Such a character passes only if the pattern is not
    // empty and has no allowed entry: with "^0-9", 'a' passes and '5' is refused.
    bool allowed = !HasAllowed && !Pattern.IsEmpty();
    for (const Range& r : Ranges)
        if (ch >= r.Low && ch <= r.High)
            allowed = r.Allow;  // later entries win
    return allowed;
}

UPInt GMvTextRestrict::Filter(wchar16* text, UPInt length) const
{
    // Order is kept, and out never passes i, so each write lands on a slot already read. Each
    // 16-bit unit is tested on its own.
    UPInt out = 0;
    for (UPInt i = 0; i < length; ++i)
        if (Allows(text[i]))
            text[out++] = text[i];
    return out;
}
