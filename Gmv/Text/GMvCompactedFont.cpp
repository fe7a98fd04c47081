/*
 * Reads a compact font block in place. ReadHeader parses the header once, records where the glyph
 * and kerning tables start, and cuts each table to the entries the block actually holds. Every
 * later lookup reads table entries straight from the block by index through the Reader, so
 * ReadHeader must run after the block is set. Code lookups binary-search the glyph table when its
 * codes strictly ascend; otherwise they search the side array CodeOrder that SortCodesIfNeeded
 * builds. DecodeGlyph walks a record's contours, follows shared-edge references, and turns
 * relative edge records into absolute points for an OutlineSink, bounded by a per-glyph edge
 * budget.
 */
#include "Gmv/Text/GMvCompactedFont.h"

#include "Gmv/Kernel/GStd.h"

#include <algorithm>
#include <vector>

using GMvCompactFont::Edge;

UPInt GMvCompactedFont::ReadHeader(UPInt offset)
{
    // Every field is reset first, so an early return leaves an empty font instead of values from
    // an earlier block.
    Truncated = false;
    CodeOrder.clear();
    Name.Clear();
    Flags = NominalSize = NumGlyphs = NumKerningPairs = 0;
    Ascent = Descent = Leading = 0;
    GlyphTableOffset = KerningTableOffset = 0;
    const UPInt size = Block.GetSize();
    // Fewer than 15 bytes past offset count as no header at all: the return is 0, not a partial
    // length.
    if (size < offset + 15) {
        Truncated = true;
        return 0;
    }
    UPInt pos = offset;
    // The name runs up to its 0 byte; without one it takes the rest of the block and the reads
    // that follow fail.
    while (pos < size && Block.At(pos) != 0)
        Name.AppendChar(Block.At(pos++));
    // Steps over the name's terminating 0 byte.
    ++pos;
    UInt32 u;
    SInt32 s;
    UInt32 glyphCount = 0, dataSize = 0;
    if (!Block.ReadU16(&pos, &u)) { Truncated = true; return 0; }
    Flags = u;
    if (!Block.ReadU16(&pos, &u)) { Truncated = true; return 0; }
    NominalSize = u;
    if (!Block.ReadS16(&pos, &s)) { Truncated = true; return 0; }
    Ascent = s;
    if (!Block.ReadS16(&pos, &s)) { Truncated = true; return 0; }
    Descent = s;
    if (!Block.ReadS16(&pos, &s)) { Truncated = true; return 0; }
    Leading = s;
    if (!Block.ReadU32(&pos, &glyphCount) || !Block.ReadU32(&pos, &dataSize)) {
        Truncated = true;
        return 0;
    }
    // The sum is done in 64 bits so a huge dataSize cannot wrap around. A glyph data claim past
    // the end leaves no glyphs, but reports the rest of the block as consumed.
    if ((UInt64)pos + dataSize > size) {
        Truncated = true;
        return size - offset;
    }
    GlyphTableOffset = pos + dataSize;
    // Each glyph table entry is 8 bytes (code 2, advance 2, record position 4); 100 bytes after
    // the table start hold 12 whole entries.
    UPInt fit = (size - GlyphTableOffset) / 8;
    NumGlyphs = glyphCount;
    if (glyphCount > fit) {
        NumGlyphs = (UInt32)fit;
        Truncated = true;
        // Codes are ordered even for a cut table, so the glyphs that were kept can still be found.
        SortCodesIfNeeded();
        return size - offset;
    }
    SortCodesIfNeeded();
    // The kerning pair count sits right after the last glyph entry.
    pos = GlyphTableOffset + (UPInt)NumGlyphs * 8;
    UInt32 pairs = 0;
    if (!Block.ReadUInt30(&pos, &pairs)) {
        Truncated = true;
        return size - offset;
    }
    KerningTableOffset = pos;
    // Each kerning pair is 6 bytes (two codes and an adjustment), so pairFit counts the whole
    // pairs left.
    UPInt pairFit = (size - pos) / 6;
    NumKerningPairs = pairs;
    if (pairs > pairFit) {
        NumKerningPairs = (UInt32)pairFit;
        Truncated = true;
    }
    // Length from offset to the end of the kerning pairs that were kept.
    return KerningTableOffset + (UPInt)NumKerningPairs * 6 - offset;
}

UInt16 GMvCompactedFont::GetGlyphCode(unsigned index) const
{
    UPInt pos = GlyphTableOffset + (UPInt)index * 8;
    UInt32 code = 0;
    // An index past the table gives code 0, the same as a real code 0.
    if (index >= NumGlyphs || !Block.ReadU16(&pos, &code))
        return 0;
    return (UInt16)code;
}

void GMvCompactedFont::SortCodesIfNeeded()
{
    // Stops at the first pair that does not strictly ascend; a repeated code such as 32, 65, 65
    // stops at i = 2 and forces the sort.
    unsigned i = 1;
    while (i < NumGlyphs && GetGlyphCode(i - 1) < GetGlyphCode(i))
        ++i;
    if (i >= NumGlyphs)
        return;
    CodeOrder.resize(NumGlyphs);
    for (unsigned g = 0; g < NumGlyphs; ++g)
        CodeOrder[g] = (UInt64(GetGlyphCode(g)) << 32) | g;
    std::sort(CodeOrder.begin(), CodeOrder.end());
}

int GMvCompactedFont::GetGlyphIndex(UInt16 code) const
{
    if (!CodeOrder.empty()) {
        // The last entry of the code: the glyph given it last.
        auto past = std::upper_bound(CodeOrder.begin(), CodeOrder.end(), (UInt64(code) << 32) | 0xFFFFFFFFu);
        if (past == CodeOrder.begin() || (*(past - 1) >> 32) != code)
            return -1;
        return (int)(UInt32)*(past - 1);
    }
    // The codes strictly ascend here, so at most one entry matches.
    UPInt lo = 0, hi = NumGlyphs;
    while (lo < hi) {
        UPInt mid = (lo + hi) / 2;
        UInt16 c = GetGlyphCode((unsigned)mid);
        if (c == code)
            return (int)mid;
        if (c < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

UInt32 GMvCompactedFont::GetAdvance(unsigned index) const
{
    // The +2 skips the code field of the 8-byte entry; GetRecordPosition skips 4 bytes to the
    // record position.
    UPInt pos = GlyphTableOffset + (UPInt)index * 8 + 2;
    UInt32 adv = 0;
    if (index >= NumGlyphs || !Block.ReadU16(&pos, &adv))
        return 0;
    return adv;
}

UInt32 GMvCompactedFont::GetRecordPosition(unsigned index) const
{
    UPInt pos = GlyphTableOffset + (UPInt)index * 8 + 4;
    UInt32 p = 0;
    if (index >= NumGlyphs || !Block.ReadU32(&pos, &p))
        return 0xFFFFFFFFu;
    return p;
}

SInt32 GMvCompactedFont::GetKerningAdjustment(UInt16 code1, UInt16 code2) const
{
    // Code 1 in the high half and code 2 in the low half give the table's order: by first code,
    // then by second.
    UInt32 key = ((UInt32)code1 << 16) | code2;
    UPInt lo = 0, hi = NumKerningPairs;
    while (lo < hi) {
        UPInt mid = (lo + hi) / 2;
        UPInt pos = KerningTableOffset + mid * 6;
        UInt32 c1, c2;
        SInt32 adj;
        // A pair that cannot be read ends the search as not found.
        if (!Block.ReadU16(&pos, &c1) || !Block.ReadU16(&pos, &c2) || !Block.ReadS16(&pos, &adj))
            return 0;
        UInt32 k = (c1 << 16) | c2;
        if (k == key)
            return adj;
        if (k < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

bool GMvCompactedFont::GetGlyphBounds(unsigned index, SInt32* xMin, SInt32* yMin, SInt32* xMax, SInt32* yMax) const
{
    UInt32 rec = GetRecordPosition(index);
    if (rec == 0xFFFFFFFFu)
        return false;
    UPInt pos = rec;
    return Block.ReadSInt15(&pos, xMin) && Block.ReadSInt15(&pos, yMin) && Block.ReadSInt15(&pos, xMax) &&
           Block.ReadSInt15(&pos, yMax);
}

// Edges are relative to the current point, which is updated in place. The budget is spent before
// each read; an empty budget returns false, which ends the whole glyph.
bool GMvCompactedFont::DecodeEdges(UPInt* pos, UInt32 count, SInt32* x, SInt32* y, OutlineSink* sink,
                                   unsigned* budget) const
{
    for (UInt32 i = 0; i < count; ++i) {
        if (*budget == 0)
            return false;
        --*budget;
        Edge e;
        if (!Block.ReadEdge(pos, &e))
            return false;
        if (e.Kind == Edge::Line) {
            *x += e.V[0];
            *y += e.V[1];
            sink->LineTo(*x, *y);
        } else {
            // The control point is relative to the current point, and the anchor is relative to
            // the control point.
            SInt32 cx = *x + e.V[0], cy = *y + e.V[1];
            *x = cx + e.V[2];
            *y = cy + e.V[3];
            sink->QuadTo(cx, cy, *x, *y);
        }
    }
    return true;
}

unsigned GMvCompactedFont::DecodeGlyph(unsigned index, OutlineSink* sink) const
{
    UInt32 rec = GetRecordPosition(index);
    if (rec == 0xFFFFFFFFu)
        return 0;
    UPInt pos = rec;
    SInt32 bounds[4];
    UInt32 contours = 0;
    for (SInt32& b : bounds)
        if (!Block.ReadSInt15(&pos, &b))
            return 0;
    if (!Block.ReadUInt15(&pos, &contours))
        return 0;
    // The budget caps edges over the whole glyph, shared contours included, so repeated references
    // to the same edges cannot run without end.
    unsigned budget = MaxEdgesPerGlyph;
    for (UInt32 c = 0; c < contours; ++c) {
        SInt32 x, y;
        UInt32 e;
        if (!Block.ReadSInt15(&pos, &x) || !Block.ReadSInt15(&pos, &y))
            break;
        // The shared reference must point before this contour's own count, so references only go
        // backward and a contour cannot refer to itself.
        const UPInt countPos = pos;
        if (!Block.ReadUInt30(&pos, &e))
            break;
        // MoveTo is sent only once the start point and the count were read; a contour cut there is
        // never begun.
        sink->MoveTo(x, y);
        bool ok;
        if (e & 1) {
            // The edges of an earlier contour: its count must be a real one.
            UPInt shared = (e - 1) / 2;
            UInt32 count = 0;
            // The referenced count must be even, meaning a real edge count and not another
            // reference, so references do not chain.
            ok = shared < countPos && Block.ReadUInt30(&shared, &count) && !(count & 1) &&
                 DecodeEdges(&shared, count / 2, &x, &y, sink, &budget);
        } else {
            ok = DecodeEdges(&pos, e / 2, &x, &y, sink, &budget);
        }
        // Every MoveTo is paired with EndContour, even when the edges failed part way.
        sink->EndContour();
        if (!ok)
            break;
    }
    // Edges spent across all contours; 3 contours of 4 edges give 12.
    return MaxEdgesPerGlyph - budget;
}

GString GMv_FormatCharRanges(GMvCodeRun* runs, UPInt count)
{
    // Sorts the caller's array in place by first code.
    std::sort(runs, runs + count, [](const GMvCodeRun& a, const GMvCodeRun& b) { return a.First < b.First; });
    GString out;
    char buf[32];
    UPInt printed = 0, i = 0;
    while (i < count) {
        // After five ranges, " (truncated)" is added only when more runs remain, because the loop
        // ends before reaching this point otherwise.
        if (printed == 5) {
            out += " (truncated)";
            break;
        }
        UInt32 first = runs[i].First, last = runs[i].Last;
        // Runs that overlap or touch merge; 0x20-0x7e followed by 0x7f-0x80 prints as 0x20-0x80.
        for (++i; i < count && runs[i].First <= last + 1; ++i)
            if (runs[i].Last > last)
                last = runs[i].Last;
        if (printed)
            out += ", ";
        if (first == last)
            G_sprintf(buf, sizeof(buf), "0x%x", (unsigned)first);
        else
            G_sprintf(buf, sizeof(buf), "0x%x-0x%x", (unsigned)first, (unsigned)last);
        out += buf;
        ++printed;
    }
    return out;
}

GString GMvCompactedFont::GetCharRanges() const
{
    std::vector<GMvCodeRun> runs;
    for (unsigned i = 0; i < NumGlyphs; ++i) {
        UInt32 c = GetGlyphCode(i);
        // Codes come in table order, so a table out of code order yields several runs that
        // GMv_FormatCharRanges sorts and merges.
        if (!runs.empty() && runs.back().Last + 1 == c)
            runs.back().Last = c;
        else
            runs.push_back(GMvCodeRun{c, c});
    }
    return GMv_FormatCharRanges(runs.data(), runs.size());
}
