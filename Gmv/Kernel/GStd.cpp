/*
 * Implements helpers that do not consult the process locale: bounded formatting over vsnprintf,
 * the length of zero-terminated 16-bit text, ASCII case-folding comparison, and case mapping of
 * UTF-16 code units through a sorted table of uppercase ranges. It also has a fixed white-space
 * set, letter tests through a private UTF-8 locale object, and a decimal-only number reader. The
 * case functions check their individual exceptions before the shared table, and the first range
 * that matches wins.
 */
#include "Gmv/Kernel/GStd.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <locale.h>
#include <string>

int G_vsprintf(char* buf, UPInt size, const char* format, va_list args)
{
    if (!buf || size == 0)
        return 0;
    int n = vsnprintf(buf, size, format, args);
    if (n < 0) {
        buf[0] = 0;
        return 0;
    }
    // vsnprintf returns the length the whole text would have had, so a cut text reports what was
    // stored: size 5 with "hello world" stores "hell" and returns 4.
    return (UPInt)n >= size ? (int)(size - 1) : n;
}

int G_sprintf(char* buf, UPInt size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = G_vsprintf(buf, size, format, args);
    va_end(args);
    return n;
}

UPInt G_wcslen(const wchar16* text)
{
    UPInt n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

int G_stricmp(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        int ca = G_tolower((unsigned char)*a), cb = G_tolower((unsigned char)*b);
        // Stops at the first difference or at the shared terminator, returning the difference of
        // the lowered bytes, so "ab" against "AC" gives 'b' - 'c' = -1.
        if (ca != cb || !ca)
            return ca - cb;
    }
}

namespace {

// A run of characters whose lower-case form is at a fixed distance, or
// (Pairs) alternating upper/lower pairs starting with an upper case letter.
struct CaseRange
{
    UInt16 First, Last;
    SInt16 Delta;
    bool Pairs;
};

// Upper-case ranges and how to reach their lower-case letters. Sorted.
const CaseRange kUpperRanges[] = {
    {0x0041, 0x005A, 32, false},   {0x00C0, 0x00D6, 32, false},   {0x00D8, 0x00DE, 32, false},
    {0x0100, 0x012F, 1, true},     {0x0132, 0x0137, 1, true},     {0x0139, 0x0148, 1, true},
    {0x014A, 0x0177, 1, true},     {0x0179, 0x017E, 1, true},     {0x0386, 0x0386, 38, false},
    {0x0388, 0x038A, 37, false},   {0x038C, 0x038C, 64, false},   {0x038E, 0x038F, 63, false},
    {0x0391, 0x03A1, 32, false},   {0x03A3, 0x03AB, 32, false},   {0x0400, 0x040F, 80, false},
    {0x0410, 0x042F, 32, false},   {0x0460, 0x0481, 1, true},     {0x048A, 0x04BF, 1, true},
    {0x04C1, 0x04CE, 1, true},     {0x04D0, 0x052F, 1, true},     {0x0531, 0x0556, 48, false},
    {0x1E00, 0x1E95, 1, true},     {0x1EA0, 0x1EFF, 1, true},     {0x2160, 0x216F, 16, false},
    {0x24B6, 0x24CF, 26, false},   {0xFF21, 0xFF3A, 32, false},
};

// A nonzero offset shifts the range so that G_towupper can test a lowercase letter against the
// range of its uppercase form.
bool InRange(const CaseRange& r, unsigned c, unsigned offset)
{
    return c >= r.First + offset && c <= r.Last + offset;
}

} // namespace

wchar16 G_towlower(wchar16 c)
{
    if (c < 0x80)
        return (wchar16)G_tolower(c);
    // These uppercase letters lie outside every table range and are mapped one by one.
    if (c == 0x0130) return 0x0069;
    if (c == 0x0178) return 0x00FF;
    if (c == 0x04C0) return 0x04CF;
    for (const CaseRange& r : kUpperRanges) {
        if (!InRange(r, c, 0))
            continue;
        if (r.Pairs)
            return ((c - r.First) & 1) ? c : (wchar16)(c + 1);
        return (wchar16)(c + r.Delta);
    }
    return c;
}

wchar16 G_towupper(wchar16 c)
{
    if (c < 0x80)
        return (wchar16)G_toupper(c);
    if (c == 0x00FF) return 0x0178;
    if (c == 0x0131) return 0x0049;
    if (c == 0x017F) return 0x0053;
    if (c == 0x03C2) return 0x03A3;
    if (c == 0x04CF) return 0x04C0;
    if (c == 0x00B5) return 0x039C;
    for (const CaseRange& r : kUpperRanges) {
        // Paired ranges hold both cases, so an odd offset steps back one (0x0101 gives 0x0100);
        // other ranges are tested at their lowercase position, so 0x00E0 falls in 0x00C0..0x00D6
        // shifted by 32 and gives 0x00C0.
        if (r.Pairs) {
            if (InRange(r, c, 0) && ((c - r.First) & 1))
                return (wchar16)(c - 1);
        } else if (InRange(r, c, r.Delta)) {
            return (wchar16)(c - r.Delta);
        }
    }
    return c;
}

bool G_iswspace(wchar16 c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool G_iswalpha(wchar16 c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Made once and kept: the classes of UTF-8 text, whatever setlocale says.
    static const locale_t classes = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    // Without such a locale, no non-ASCII character counts as a letter.
    return classes && iswalpha_l((wint_t)c, classes) != 0;
}

namespace {

bool IsDecimalSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double G_strtodDecimal(const char* text, const char** end)
{
    if (end)
        *end = text;
    if (!text)
        return 0.0;
    const char* p = text;
    while (IsDecimalSpace(*p))
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    while (IsDecimalDigit(*p))
        ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (IsDecimalDigit(*p))
            ++p, ++digits;
    }
    // There are no digits in either the integer or the fraction part, as in "." or "-x", so there
    // is no number: *end stays at text and the result is 0.
    if (digits == 0)
        return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-')
            ++e;
        // An exponent marker without digits is left unread: "1e+" ends after the 1.
        if (IsDecimalDigit(*e)) {
            while (IsDecimalDigit(*e))
                ++e;
            p = e;
        }
    }
    if (end)
        *end = p;
    // The literal alone: strtod would read on into hexadecimal or a word.
    const std::string literal(start, (size_t)(p - start));
    return std::strtod(literal.c_str(), nullptr);
}
