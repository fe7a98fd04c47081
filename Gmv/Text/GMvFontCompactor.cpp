/*
 * Builds one compact-format font by appending bytes to a byte vector. StartFont writes the name
 * and a header whose glyph count and glyph-data size are patched after every glyph. For each
 * glyph, the path calls collect clamped points in per-contour runs, and EndGlyph normalises and
 * encodes them as a glyph record. With sharing on, contours and whole records are hashed by their
 * bytes, and an exact repeat is cut back off the vector and replaced by a reference to the earlier
 * position. EndFont then appends the glyph table and the sorted kerning pairs after all glyph
 * records.
 */
#include "Gmv/Text/GMvFontCompactor.h"

#include "Gmv/Text/GMvCompactFontFormat.h"
#include "Gmv/Text/GMvQuickSort.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using GMvCompactFont::Edge;

GMvFontCompactor::GMvFontCompactor(GMvCompactFontData* data) : pData(data) {}

GMvFontCompactor::~GMvFontCompactor() = default;

// Writes the low byte first, so 0x1234 stores 0x34 at pos and 0x12 at pos+1; only the low 16 bits
// of v reach the vector.
void GMvFontCompactor::PutUInt16At(UPInt pos, UInt32 v)
{
    (*pData)[pos] = (UByte)v;
    (*pData)[pos + 1] = (UByte)(v >> 8);
}

// Lower half goes at pos and upper half at pos+2, so 0x00010002 becomes bytes 02 00 01 00.
void GMvFontCompactor::PutUInt32At(UPInt pos, UInt32 v)
{
    PutUInt16At(pos, v & 0xFFFF);
    PutUInt16At(pos + 2, v >> 16);
}

// Drops bytes from the end until size remain; used to undo a just-written contour or record that
// repeats an earlier one.
void GMvFontCompactor::CutBackTo(UPInt size)
{
    while (pData->GetSize() > size)
        pData->PopBack();
}

// Multiply-by-33-then-XOR over bytes [from, to); callers confirm every hash hit with a length
// check and SameBytes, so a collision costs only a comparison.
UInt32 GMvFontCompactor::HashBytes(UPInt from, UPInt to) const
{
    UInt32 h = 0;
    for (UPInt i = from; i < to; ++i)
        h = (*pData)[i] ^ (h * 33);
    return h;
}

// Both ranges must lie inside the vector; callers compare a stored range with the one just written
// at the end.
bool GMvFontCompactor::SameBytes(UPInt a, UPInt b, UPInt length) const
{
    for (UPInt i = 0; i < length; ++i)
        if ((*pData)[a + i] != (*pData)[b + i])
            return false;
    return true;
}

void GMvFontCompactor::StartFont(const char* name, UInt32 flags, UInt32 nominalSize, SInt32 ascent, SInt32 descent,
                                 SInt32 leading)
{
    // A null name is written as an empty, zero-terminated string.
    for (const char* p = name ? name : ""; *p; ++p)
        pData->PushBack((UByte)*p);
    pData->PushBack(0);
    // HeaderPos marks the flags field; SetFontMetrics patches ascent, descent and leading at
    // HeaderPos + 4, 6 and 8, matching the order of the 16-bit writes below.
    HeaderPos = pData->GetSize();
    GMvCompactFont::WriteUInt16(*pData, flags);
    GMvCompactFont::WriteUInt16(*pData, nominalSize);
    GMvCompactFont::WriteUInt16(*pData, (UInt32)ascent);
    GMvCompactFont::WriteUInt16(*pData, (UInt32)descent);
    GMvCompactFont::WriteUInt16(*pData, (UInt32)leading);
    // Two 32-bit placeholders, the glyph count and the total glyph-record size, are rewritten by
    // every EndGlyph.
    CountPos = pData->GetSize();
    GMvCompactFont::WriteUInt32(*pData, 0);
    GMvCompactFont::WriteUInt32(*pData, 0);
    GlyphCount = GlyphDataSize = 0;
    // The dedup maps hold positions in this vector, so they are emptied per font and sharing never
    // refers to an earlier font's bytes.
    Codes.clear();
    Glyphs.clear();
    Kerning.clear();
    Contours_.clear();
    Records.clear();
}

void GMvFontCompactor::StartGlyph()
{
    // Path state of the previous glyph is dropped here; StartFont does not clear Points or
    // GlyphContours.
    Points.clear();
    GlyphContours.clear();
}

namespace {

// Outline coordinates of the format: 15-bit signed values.
SInt32 Coord(SInt32 v)
{
    // Clamps into -16384..16383, e.g. 20000 becomes 16383 and -20000 becomes -16384.
    return v < -16384 ? -16384 : (v > 16383 ? 16383 : v);
}

} // namespace

void GMvFontCompactor::MoveTo(SInt32 x, SInt32 y)
{
    x = Coord(x);
    y = Coord(y);
    // The previous contour is closed (and possibly dropped or rotated) before this one opens, so
    // only the last contour is ever open.
    FinishContour();
    GlyphContours.push_back(Contour{Points.size(), 0});
    Points.push_back(Point{x, y, false});
    GlyphContours.back().Count = 1;
}

void GMvFontCompactor::LineTo(SInt32 x, SInt32 y)
{
    x = Coord(x);
    y = Coord(y);
    // With no open contour the point starts one instead of drawing an edge.
    if (GlyphContours.empty()) {
        MoveTo(x, y);
        return;
    }
    Point p{x, y, false};
    // Equality compares only X and Y, so a repeat of the previous point adds no zero-length edge.
    if (!Points.empty() && Points.back() == p)
        return;
    Points.push_back(p);
    ++GlyphContours.back().Count;
}

void GMvFontCompactor::QuadTo(SInt32 cx, SInt32 cy, SInt32 ax, SInt32 ay)
{
    cx = Coord(cx);
    cy = Coord(cy);
    ax = Coord(ax);
    ay = Coord(ay);
    if (GlyphContours.empty()) {
        MoveTo(ax, ay);
        return;
    }
    const Point& p = Points.back();
    // Cross product of (control - anchor) and (anchor - previous point) measures how far the
    // control lies off the chord. For example, previous (0,0), control (5,5) and anchor (10,10)
    // give -50 - (-50) = 0, so the curve is written as a line.
    SInt64 cross = (SInt64)(cx - ax) * (ay - p.Y) - (SInt64)(cy - ay) * (ax - p.X);
    if (std::llabs(cross) <= 5) {
        LineTo(ax, ay);
        return;
    }
    // Both the control point and the anchor are flagged Curve; the writers read a Curve point
    // followed by another point as one curve edge.
    Points.push_back(Point{cx, cy, true});
    Points.push_back(Point{ax, ay, true});
    GlyphContours.back().Count += 2;
}

void GMvFontCompactor::FinishContour()
{
    if (GlyphContours.empty())
        return;
    Contour& c = GlyphContours.back();
    // A straight closing point equal to the start is redundant because the contour closes
    // implicitly.
    if (c.Count >= 2) {
        const Point& last = Points[c.First + c.Count - 1];
        if (!last.Curve && last == Points[c.First]) {
            Points.pop_back();
            --c.Count;
        }
    }
    // Two points or fewer enclose no area, so the contour and its points are removed; MoveTo,
    // LineTo, MoveTo leaves nothing of the first contour.
    if (c.Count <= 2) {
        Points.resize(c.First);
        GlyphContours.pop_back();
        return;
    }
    // Start at the lowest (then leftmost) point that ends a straight edge.
    UPInt best = c.First;
    for (UPInt i = c.First + 1; i < c.First + c.Count; ++i) {
        const Point& p = Points[i];
        // Curve controls and curve anchors are skipped, so the chosen start is either the first
        // point or a point where a straight edge ends.
        if (p.Curve)
            continue;
        const Point& b = Points[best];
        if (p.Y < b.Y || (p.Y == b.Y && p.X < b.X))
            best = i;
    }
    // Already starting at the chosen point, so no rewrite is needed.
    if (best == c.First)
        return;
    // Rotates into Scratch: the chosen point, the points after it, the old start (now explicit,
    // since the implicit closing edge ran to it), then the points between. For example, A(0,5),
    // B(3,0), C(6,5) becomes B, C, A.
    Scratch.clear();
    Scratch.push_back(Point{Points[best].X, Points[best].Y, false});
    auto append = [&](const Point& p) {
        if (!p.Curve && Scratch.back() == p)
            return;  // a straight edge of no length
        Scratch.push_back(p);
    };
    for (UPInt i = best + 1; i < c.First + c.Count; ++i)
        append(Points[i]);
    append(Point{Points[c.First].X, Points[c.First].Y, false});
    for (UPInt i = c.First + 1; i < best; ++i)
        append(Points[i]);
    // The contour is the last one, so truncating to its first point and appending the rotated run
    // keeps every other contour's First valid.
    Points.resize(c.First);
    Points.insert(Points.end(), Scratch.begin(), Scratch.end());
    c.Count = Scratch.size();
}

void GMvFontCompactor::WriteBounds()
{
    // Starts inverted so any point replaces it; a glyph with no contours writes these initial
    // values unchanged.
    SInt32 minX = 16383, minY = 16383, maxX = -16383, maxY = -16383;
    auto take = [&](SInt32 x, SInt32 y) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    };
    auto round = [](double v) { return (SInt32)(std::floor(v) + 0.5); };
    for (const Contour& c : GlyphContours) {
        const Point* pts = &Points[c.First];
        take(pts[0].X, pts[0].Y);
        // A Curve point with a following point is a quadratic from the previous point; a lone
        // trailing Curve point counts as a plain point, as in WriteContour.
        for (UPInt i = 1; i < c.Count;) {
            if (pts[i].Curve && i + 1 < c.Count) {
                const Point& p0 = pts[i - 1];
                const Point& cp = pts[i];
                const Point& p2 = pts[i + 1];
                take(p2.X, p2.Y);
                for (int axis = 0; axis < 2; ++axis) {
                    double a0 = axis ? p0.Y : p0.X, a1 = axis ? cp.Y : cp.X, a2 = axis ? p2.Y : p2.X;
                    // Per axis, the derivative is zero at t = (a1 - a0) / (2a1 - a0 - a2), and an
                    // extremum strictly inside (0,1) can lie beyond both end points. Y values 0,
                    // 10, 0 give t = 0.5 and a peak at 5. With div 0 the coordinate is monotone in
                    // t.
                    double div = 2 * a1 - a0 - a2;
                    if (div == 0)
                        continue;
                    double t = (a1 - a0) / div;
                    if (t > 0 && t < 1) {
                        double u = 1 - t;
                        take(round(u * u * p0.X + 2 * t * u * cp.X + t * t * p2.X),
                             round(u * u * p0.Y + 2 * t * u * cp.Y + t * t * p2.Y));
                    }
                }
                i += 2;
            } else {
                take(pts[i].X, pts[i].Y);
                ++i;
            }
        }
    }
    GMvCompactFont::WriteSInt15(*pData, minX);
    GMvCompactFont::WriteSInt15(*pData, minY);
    GMvCompactFont::WriteSInt15(*pData, maxX);
    GMvCompactFont::WriteSInt15(*pData, maxY);
}

bool GMvFontCompactor::WriteContour(const Contour& c, bool share)
{
    // The start point is written as absolute values before the count, so contours that differ only
    // by position can share everything from the count on.
    const Point* pts = &Points[c.First];
    GMvCompactFont::WriteSInt15(*pData, pts[0].X);
    GMvCompactFont::WriteSInt15(*pData, pts[0].Y);
    // Pairs points by the same rule as the encoding loop below; the two must agree for the count
    // to match the edges written.
    UInt32 edges = 0;
    for (UPInt i = 1; i < c.Count; i += (pts[i].Curve && i + 1 < c.Count) ? 2 : 1)
        ++edges;
    const UPInt countPos = pData->GetSize();
    // Counts are stored doubled so the low bit is 0; a reference to a shared contour is stored as
    // 2 * position + 1.
    GMvCompactFont::WriteUInt30(*pData, 2 * edges);
    const UPInt edgesPos = pData->GetSize();
    SInt32 x = pts[0].X, y = pts[0].Y;
    UByte bytes[10];
    for (UPInt i = 1; i < c.Count;) {
        Edge e;
        if (pts[i].Curve && i + 1 < c.Count) {
            // Both parts of a curve edge are deltas: the control from the current point and the
            // anchor from the control.
            e = Edge{Edge::Curve, {pts[i].X - x, pts[i].Y - y, pts[i + 1].X - pts[i].X, pts[i + 1].Y - pts[i].Y}};
            x = pts[i + 1].X;
            y = pts[i + 1].Y;
            i += 2;
        } else {
            e = Edge{Edge::Line, {pts[i].X - x, pts[i].Y - y, 0, 0}};
            x = pts[i].X;
            y = pts[i].Y;
            i += 1;
        }
        unsigned n = GMvCompactFont::EncodeEdge(e, bytes);
        for (unsigned k = 0; k < n; ++k)
            pData->PushBack(bytes[k]);
    }
    if (!share)
        return true;
    // The stored range includes the count field, so a match needs the same edge count and the same
    // bytes; the hash covers only the edges.
    const UPInt end = pData->GetSize();
    const UInt32 length = (UInt32)(end - countPos);
    const UInt32 hash = HashBytes(edgesPos, end);
    auto range = Contours_.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.Length == length && SameBytes(it->second.Position, countPos, length)) {
            UInt32 storedPos = it->second.Position;
            // The repeat is cut back to its count field and replaced by the tagged position of the
            // earlier copy; this contour's start point stays.
            CutBackTo(countPos);
            GMvCompactFont::WriteUInt30(*pData, 2 * storedPos + 1);
            return false;
        }
    }
    Contours_.emplace(hash, Stored{(UInt32)countPos, length});
    return true;
}

unsigned GMvFontCompactor::EndGlyph(bool share)
{
    // The record's start becomes its glyph-table position unless an identical earlier record
    // replaces it.
    const UPInt recordPos = pData->GetSize();
    FinishContour();
    WriteBounds();
    GMvCompactFont::WriteUInt15(*pData, (UInt32)GlyphContours.size());
    bool anyNew = false;
    for (const Contour& c : GlyphContours)
        anyNew = WriteContour(c, share) || anyNew;
    UInt32 position = (UInt32)recordPos;
    // Whole-record sharing is tried only when every contour became a reference; a record holding
    // new contour bytes is neither looked up nor registered.
    if (share && !anyNew) {
        const UPInt end = pData->GetSize();
        const UInt32 length = (UInt32)(end - recordPos);
        const UInt32 hash = HashBytes(recordPos, end);
        bool found = false;
        auto range = Records.equal_range(hash);
        for (auto it = range.first; it != range.second && !found; ++it) {
            if (it->second.Length == length && SameBytes(it->second.Position, recordPos, length)) {
                position = it->second.Position;
                // The duplicate record is removed entirely; the glyph points at the earlier record
                // and adds no bytes to GlyphDataSize.
                CutBackTo(recordPos);
                found = true;
            }
        }
        if (!found)
            Records.emplace(hash, Stored{(UInt32)recordPos, length});
    }
    GlyphDataSize += (UInt32)(pData->GetSize() - recordPos);
    ++GlyphCount;
    // The header counts are patched after each glyph, so they match the glyphs written so far.
    PutUInt32At(CountPos, GlyphCount);
    PutUInt32At(CountPos + 4, GlyphDataSize);
    // Code and advance stay 0 until SetGlyphCode and SetGlyphAdvance fill them; EndFont writes
    // these entries.
    Glyphs.push_back(GlyphEntry{(UInt16)(GlyphCount - 1), 0, position});
    Points.clear();
    GlyphContours.clear();
    return GlyphCount - 1;
}

void GMvFontCompactor::SetFontMetrics(SInt32 ascent, SInt32 descent, SInt32 leading)
{
    PutUInt16At(HeaderPos + 4, (UInt32)ascent);
    PutUInt16At(HeaderPos + 6, (UInt32)descent);
    PutUInt16At(HeaderPos + 8, (UInt32)leading);
}

void GMvFontCompactor::SetGlyphCode(unsigned glyphIndex, UInt16 code)
{
    // Out-of-range indexes are ignored. The code also enters Codes, which AddKerningPair consults,
    // so codes must be set before kerning pairs are added.
    if (glyphIndex >= Glyphs.size())
        return;
    Glyphs[glyphIndex].Code = code;
    Codes.insert(code);
}

void GMvFontCompactor::SetGlyphAdvance(unsigned glyphIndex, SInt32 advance)
{
    // The cast cuts the advance to 16 bits.
    if (glyphIndex < Glyphs.size())
        Glyphs[glyphIndex].Advance = (UInt16)advance;
}

void GMvFontCompactor::AddKerningPair(UInt16 code1, UInt16 code2, SInt32 adjustment)
{
    // Pairs naming a code that no glyph has yet are dropped without notice.
    if (Codes.count(code1) && Codes.count(code2))
        Kerning.push_back(KerningPair{code1, code2, adjustment});
}

void GMvFontCompactor::EndFont()
{
    // The glyph table follows all glyph records: one entry of code, advance and record position
    // per glyph, in index order.
    for (const GlyphEntry& g : Glyphs) {
        GMvCompactFont::WriteUInt16(*pData, g.Code);
        GMvCompactFont::WriteUInt16(*pData, g.Advance);
        GMvCompactFont::WriteUInt32(*pData, g.Position);
    }
    // The rasteriser's quicksort: which of two equal pairs comes first is part
    // of the block's bytes.
    GMvQuickSort(Kerning, Kerning.size(), [](const KerningPair& a, const KerningPair& b) {
        return a.Code1 != b.Code1 ? a.Code1 < b.Code1 : a.Code2 < b.Code2;
    });
    GMvCompactFont::WriteUInt30(*pData, (UInt32)Kerning.size());
    for (const KerningPair& k : Kerning) {
        GMvCompactFont::WriteUInt16(*pData, k.Code1);
        GMvCompactFont::WriteUInt16(*pData, k.Code2);
        GMvCompactFont::WriteUInt16(*pData, (UInt32)k.Adjustment);
    }
}
