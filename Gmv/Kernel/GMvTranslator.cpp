/*
 * Line breaking for the default translator. OnWordWrapping builds a LineBreaker over the line's
 * part of the paragraph. In the Asian modes it walks back from the line's last character to the
 * first position where a break is allowed, then skips the spaces after it so the next line starts
 * on text. Whether a break is allowed depends on spaces, ideographs, a preceding hyphen and, with
 * prohibition on, the sorted table of characters that may not start or end a line. Otherwise
 * hyphenation may move the layout's proposed point to just after a vowel.
 */
#include "Gmv/Kernel/GMvTranslator.h"
#include "Gmv/Kernel/GStd.h"

namespace {

struct Prohibition
{
    UInt16 Code;
    UByte Flags; // 1 may not start a line, 2 may not end a line
};

// Sorted by code for binary search.
const Prohibition kProhibitions[] = {
    {0x0021, 1}, {0x0022, 3}, {0x0024, 2}, {0x0025, 1}, {0x0027, 3}, {0x0028, 2}, {0x0029, 1}, {0x002E, 3},
    {0x002F, 3}, {0x003A, 1}, {0x003B, 1}, {0x003F, 1}, {0x005B, 2}, {0x005C, 2}, {0x005D, 1}, {0x007B, 2},
    {0x007D, 1}, {0x00A2, 1}, {0x00A3, 2}, {0x00A5, 2}, {0x00A7, 2}, {0x00B0, 1}, {0x00B1, 2}, {0x00B7, 1},
    {0x058A, 1}, {0x2010, 1}, {0x2012, 1}, {0x2013, 1}, {0x2014, 1}, {0x2018, 2}, {0x2019, 1}, {0x201C, 2},
    {0x201D, 1}, {0x2024, 1}, {0x2025, 1}, {0x2026, 1}, {0x2027, 1}, {0x2032, 1}, {0x2033, 1}, {0x2035, 2},
    {0x20A7, 2}, {0x2103, 1}, {0x2109, 1}, {0x2116, 2}, {0x2122, 1}, {0x2212, 2}, {0x2213, 2}, {0x2574, 1},
    {0x266F, 2}, {0x3001, 1}, {0x3002, 1}, {0x3005, 1}, {0x3008, 2}, {0x3009, 1}, {0x300A, 2}, {0x300B, 1},
    {0x300C, 2}, {0x300D, 1}, {0x300E, 2}, {0x300F, 1}, {0x3010, 2}, {0x3011, 1}, {0x3012, 2}, {0x3014, 2},
    {0x3015, 1}, {0x301C, 1}, {0x301D, 2}, {0x301E, 1}, {0x301F, 1}, {0x3041, 1}, {0x3043, 1}, {0x3045, 1},
    {0x3047, 1}, {0x3049, 1}, {0x3063, 1}, {0x3083, 1}, {0x3085, 1}, {0x3087, 1}, {0x308E, 1}, {0x309B, 1},
    {0x309C, 1}, {0x309D, 1}, {0x309E, 1}, {0x30A1, 1}, {0x30A3, 1}, {0x30A5, 1}, {0x30A7, 1}, {0x30A9, 1},
    {0x30C3, 1}, {0x30E3, 1}, {0x30E5, 1}, {0x30E7, 1}, {0x30EE, 1}, {0x30F5, 1}, {0x30F6, 1}, {0x30FB, 1},
    {0x30FC, 1}, {0x30FD, 1}, {0x30FE, 1}, {0xFDFC, 1}, {0xFE50, 1}, {0xFE51, 1}, {0xFE52, 1}, {0xFE54, 1},
    {0xFE55, 1}, {0xFE56, 1}, {0xFE57, 1}, {0xFE59, 2}, {0xFE5A, 1}, {0xFE5B, 2}, {0xFE5C, 1}, {0xFE5D, 2},
    {0xFE5E, 1}, {0xFE6A, 1}, {0xFF01, 1}, {0xFF04, 2}, {0xFF05, 1}, {0xFF08, 2}, {0xFF09, 1}, {0xFF0C, 1},
    {0xFF0E, 1}, {0xFF1A, 1}, {0xFF1B, 1}, {0xFF1F, 1}, {0xFF20, 2}, {0xFF3B, 2}, {0xFF3D, 1}, {0xFF5B, 2},
    {0xFF5D, 1}, {0xFF61, 1}, {0xFF64, 1}, {0xFFE0, 3}, {0xFFE1, 2}, {0xFFE5, 2}, {0xFFE6, 2},
};
static_assert(sizeof(kProhibitions) / sizeof(kProhibitions[0]) == 135, "prohibition table has 135 entries");

UByte ProhibitionFlags(wchar16 c)
{
    // Binary search over the sorted table; a character not listed gives 0, so it may both start
    // and end a line.
    int lo = 0, hi = (int)(sizeof(kProhibitions) / sizeof(kProhibitions[0])) - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (kProhibitions[mid].Code == c)
            return kProhibitions[mid].Flags;
        if (kProhibitions[mid].Code < c)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return 0;
}

// LF is not a break space here; the skip helpers treat it separately.
bool IsBreakSpace(wchar16 c) { return c == 0x0009 || c == 0x000D || c == 0x0020 || c == 0x3000; }

class LineBreaker
{
public:
    // L points at the line's first character; Last is the index, relative to L, of the paragraph's
    // last character, so indexes up to Last stay inside the paragraph even past the line's end.
    LineBreaker(const GMvLineFormatDesc& d, unsigned mode)
        : L(d.pParaText + d.LineStartPos), Mode(mode),
          Last((SPInt)d.ParaTextLen - (SPInt)d.LineStartPos - 1) {}

    bool IsIdeographic(wchar16 c) const
    {
        // With NoHangulWrap, Hangul Jamo, compatibility Jamo and syllables do not count as
        // ideographic, so two Hangul characters alone never allow a break between them.
        if ((Mode & GMvTranslator::WWT_NoHangulWrap) &&
            ((c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7A3)))
            return false;
        return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3000 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
               (c >= 0xFF00 && c <= 0xFFDC);
    }
    bool Prohibited(wchar16 c, UByte flag) const
    {
        return (Mode & GMvTranslator::WWT_Prohibition) && (ProhibitionFlags(c) & flag);
    }
    // -1 = none
    SPInt SkipForward(SPInt i) const
    {
        // Skips spaces and then at most one LF; gives -1 when this runs past the paragraph's end.
        while (i <= Last && IsBreakSpace(L[i]))
            ++i;
        if (i <= Last && L[i] == 0x000A)
            ++i;
        return i <= Last ? i : -1;
    }
    SPInt SkipBackward(SPInt i) const
    {
        // Gives the last character at or before i that is neither a space nor LF, or -1 when there
        // is none.
        while (i >= 0 && i <= Last && (IsBreakSpace(L[i]) || L[i] == 0x000A))
            --i;
        return i;
    }
    bool BreakAllowedBefore(SPInt i) const
    {
        // A break before i needs a previous character. It is allowed at a space, next to an
        // ideograph or after '-', unless c may not start or p may not end a line.
        if (i < 1 || i > Last)
            return false;
        wchar16 c = L[i], p = L[i - 1];
        if (!IsBreakSpace(c) && !IsIdeographic(c) && !IsIdeographic(p) && p != 0x002D)
            return false;
        return !Prohibited(c, 1) && !Prohibited(p, 2);
    }

    const wchar16* L;
    unsigned Mode;
    SPInt Last;
};

} // namespace

bool GMvTranslator::IsProhibitedAtLineStart(wchar16 c) { return (ProhibitionFlags(c) & 1) != 0; }
bool GMvTranslator::IsProhibitedAtLineEnd(wchar16 c) { return (ProhibitionFlags(c) & 2) != 0; }

bool GMvTranslator::OnWordWrapping(GMvLineFormatDesc* desc)
{
    if (WWMode == WWT_Default || !desc || !desc->pParaText || desc->LineStartPos > desc->ParaTextLen)
        return false;
    const SPInt n = (SPInt)desc->NumCharsInLine;
    LineBreaker lb(*desc, WWMode);
    if (n > lb.Last + 1)
        return false; // the line would reach past the paragraph

    if ((WWMode & (WWT_Asian | WWT_Prohibition | WWT_NoHangulWrap)) && n > 0) {
        // For 'ab cd' with n 5: 'd' and 'c' allow no break, the space at 2 does, and SkipForward
        // then moves the point to 3, the start of 'cd'.
        SPInt i = n - 1;
        while (i > 0) {
            if (IsBreakSpace(lb.L[i])) {
                SPInt j = lb.SkipBackward(i);
                // Only spaces lie before this run, so the break goes after them; i may become -1,
                // which falls back to the line's last character below.
                if (j < 0) {
                    i = lb.SkipForward(i + 1);
                    break;
                }
                i = j + 1;
            }
            if (lb.BreakAllowedBefore(i))
                break;
            --i;
        }
        SPInt point;
        if (i <= 0) {
            point = n - 1;
        } else {
            point = lb.SkipForward(i);
            if (point < 0)
                point = n - 1;
        }
        desc->ProposedWordWrapPoint = (UPInt)point;
        return true;
    }

    // Reached only when none of the Asian flags is set or the line is empty, and only with the
    // layout's own proposed point and the widths.
    if ((WWMode & WWT_Hyphenation) && desc->ProposedWordWrapPoint != 0 && desc->pWidths) {
        SPInt q = (SPInt)desc->ProposedWordWrapPoint;
        if (q > lb.Last + 1)
            return false;
        // After whitespace only the word from the proposed point is searched, otherwise the whole
        // line. For 'hello world' with point 6, k is 6 and the scan stops at the 'o' of 'wo',
        // giving point 8 with a hyphen if the width check passes.
        SPInt k = G_iswspace(lb.L[q - 1]) ? q : 0;
        for (SPInt i = n; i > k; --i) {
            wchar16 c = G_towlower(lb.L[i - 1]);
            if ((c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u') &&
                desc->VisibleRectWidth > desc->pWidths[i - 1] + desc->DashSymbolWidth) {
                desc->ProposedWordWrapPoint = (UPInt)i;
                desc->UseHyphenation = true;
                return true;
            }
        }
        return false;
    }
    return false;
}
