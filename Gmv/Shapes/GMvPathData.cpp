/*
 * Packs paths into small binary records inside pages from a bump allocator and reads them back.
 * GMvPathPacker collects a path's styles, start point, relative edges and the coordinate width
 * they need. PackPath then writes either a compact record, for up to four edges with byte styles
 * and 16-bit coordinates, or a general record with wider fields and per-group curve masks, and
 * links the first record into GMvPathData. PathsIterator walks the records across pages, and
 * EdgesIterator decodes one path, adding the deltas onto absolute positions. A record that is a
 * single zero byte marks the start of a new shape.
 */
#include "Gmv/Shapes/GMvPathData.h"

#include "Gmv/Kernel/GMemory.h"

#include <cstring>

namespace {

// Rounds up to a multiple of w, which must be a power of two: 5 with a w of 4 gives 8.
UPInt AlignUp(UPInt v, UPInt w) { return (v + w - 1) & ~(w - 1); }
const UByte* AlignUp(const UByte* p, UPInt w) { return reinterpret_cast<const UByte*>(AlignUp(UPInt(p), w)); }

// Writes the low bytes first: 0x1234 at width 2 becomes 34 12.
void WriteValue(UByte* p, UInt32 v, unsigned width)
{
    for (unsigned i = 0; i < width; ++i)
        p[i] = UByte(v >> (8 * i));
}

UInt32 ReadUnsigned(const UByte* p, unsigned width)
{
    UInt32 v = 0;
    for (unsigned i = 0; i < width; ++i)
        v |= UInt32(p[i]) << (8 * i);
    return v;
}

// Two-byte values are sign-extended, so 0xFFFE reads as -2; four-byte values convert directly.
SInt32 ReadSigned(const UByte* p, unsigned width)
{
    UInt32 v = ReadUnsigned(p, width);
    if (width == 2)
        return SInt16(UInt16(v));
    return SInt32(v);
}

// Style code 1 means one byte, 2 means two bytes, and any other code means four.
unsigned StyleWidthOf(unsigned code) { return code == 1 ? 1 : code == 2 ? 2 : 4; }

// Counts significant bits: 5 gives 3, and 0 gives 0.
unsigned BitLength(UInt64 v)
{
    unsigned n = 0;
    for (; v; v >>= 1)
        ++n;
    return n;
}

// The sum goes through unsigned arithmetic, so overflow wraps instead of being signed overflow.
SInt32 Add(SInt32 a, SInt32 b) { return SInt32(UInt32(a) + UInt32(b)); }

}  // namespace

// ---- allocator

void GMvPathAllocator::Init(UInt16 pageSize)
{
    pFirstPage = pLastPage = nullptr;
    FreeBytes = 0;
    PageSize = pageSize;
}

void GMvPathAllocator::Clear()
{
    for (Page* p = pFirstPage; p;) {
        Page* next = p->pNext;
        GMemory::Free(p);
        p = next;
    }
    pFirstPage = pLastPage = nullptr;
    FreeBytes = 0;
}

// Bumps within the last page when n bytes fit; otherwise it starts a page of at least m bytes,
// reserving m bytes of it for the caller.
UByte* GMvPathAllocator::Alloc(UPInt n, UPInt m)
{
    if (pLastPage && FreeBytes >= n) {
        UByte* p = pLastPage->Data() + (pLastPage->DataSize - FreeBytes);
        FreeBytes = UInt16(FreeBytes - n);
        return p;
    }
    UPInt size = m > PageSize ? m : PageSize;
    Page* page = static_cast<Page*>(GMemory::Alloc(HeaderSize + size));
    if (!page)
        return nullptr;
    page->pNext = nullptr;
    page->DataSize = SInt32(size);
    if (pLastPage) {
        // The old page's size is trimmed to its used bytes, which PathsIterator::MoveTo relies on
        // to find where the page ends.
        pLastPage->DataSize -= FreeBytes;
        pLastPage->pNext = page;
    } else {
        pFirstPage = page;
    }
    pLastPage = page;
    FreeBytes = UInt16(size - m);  // below the 16-bit page size, or 0
    return page->Data();
}

UByte* GMvPathAllocator::AllocPath(UPInt dataSize, unsigned styleWidth, unsigned coordWidth)
{
    // An empty path is the one-byte new-shape marker.
    if (dataSize == 0)
        return Alloc(1);
    // Gives the bytes from start to the end of the record, padding included. The header byte sits
    // at start, the styles are aligned to their width, and the coordinates to theirs; with start
    // at 3, a style width of 2 and a coordinate width of 4, the result is 9 plus dataSize.
    auto need = [&](UPInt start) {
        UPInt styles = AlignUp(start + 1, styleWidth) + 3 * styleWidth;
        return AlignUp(styles, coordWidth) + dataSize - start;
    };
    // Page data starts 16-aligned, as HeaderSize is.
    UPInt fresh = need(HeaderSize);
    if (!pLastPage)
        return Alloc(fresh, fresh);
    // The size is measured at the real free address, while fresh is what a new page must reserve
    // if it does not fit.
    return Alloc(need(UPInt(pLastPage->Data() + (pLastPage->DataSize - FreeBytes))), fresh);
}

void GMvPathAllocator::ShrinkLast(UByte* block, UPInt allocated, UPInt newSize)
{
    if (!pLastPage || newSize >= allocated)
        return;
    UByte* end = pLastPage->Data() + (pLastPage->DataSize - FreeBytes);
    UPInt give = allocated - newSize;
    // Bytes are given back only when the block is the last allocation and the free count stays
    // within 16 bits.
    if (block + allocated != end || UPInt(FreeBytes) + give > 0xFFFF)
        return;
    FreeBytes = UInt16(FreeBytes + give);
}

// ---- packer

unsigned GMvPathPacker::SignedWidth(SInt64 v)
{
    // Gives the bits a signed value needs: 5 doubles to 10 and needs 4 bits, and -8 doubles to 16
    // and needs 5.
    return BitLength(UInt64(v < 0 ? -v : v) * 2);
}

void GMvPathPacker::Reset()
{
    Fill0 = Fill1 = Line = 0;
    StartX = StartY = CurX = CurY = 0;
    EdgeCount = CurveCount = LineCount = 0;
    CoordBits = 0;
    NewShape = 0;
}

void GMvPathPacker::Widen(SInt64 v, unsigned bits)
{
    // A bits hint above the current width is taken as given; a smaller nonzero hint changes
    // nothing; a zero hint measures v. CoordBits only grows, and never past 32.
    unsigned w = bits > CoordBits ? bits : (bits ? 0 : SignedWidth(v));
    if (w > 32)
        w = 32;
    if (w > CoordBits)
        CoordBits = UByte(w);
}

void GMvPathPacker::SetMoveTo(SInt32 x, SInt32 y, unsigned bits)
{
    StartX = CurX = x;
    StartY = CurY = y;
    Widen(x, bits);
    Widen(y, bits);
}

void GMvPathPacker::LineTo(SInt32 dx, SInt32 dy, unsigned bits)
{
    // A straight edge stores its delta as both control and anchor. Slots left from earlier paths
    // are reused; if growing fails, the edge is dropped and no counter moves.
    Edge e = {dx, dy, dx, dy, 1};
    if (EdgeCount < Edges.GetSize())
        Edges[EdgeCount] = e;
    else if (!Edges.PushBack(e))
        return;
    ++EdgeCount;
    ++LineCount;
    Widen(dx, bits);
    Widen(dy, bits);
    CurX = Add(CurX, dx);
    CurY = Add(CurY, dy);
}

void GMvPathPacker::CurveTo(SInt32 cdx, SInt32 cdy, SInt32 adx, SInt32 ady, unsigned bits)
{
    Edge e = {cdx, cdy, adx, ady, 0};
    if (EdgeCount < Edges.GetSize())
        Edges[EdgeCount] = e;
    else if (!Edges.PushBack(e))
        return;
    ++EdgeCount;
    ++CurveCount;
    Widen(cdx, bits);
    Widen(cdy, bits);
    Widen(adx, bits);
    Widen(ady, bits);
    // The pen ends at the anchor, which is the control delta plus the anchor delta.
    CurX = Add(Add(CurX, cdx), adx);
    CurY = Add(Add(CurY, cdy), ady);
}

void GMvPathPacker::ClosePath()
{
    // A closing line is added only when the pen is away from the start point.
    if (CurX != StartX || CurY != StartY)
        LineToAbs(StartX, StartY);
}

void GMvPathPacker::PackPath(GMvPathAllocator* allocator, GMvPathData* data)
{
    UByte* record = nullptr;
    UInt32 n = EdgeCount;
    if (NewShape) {
        // A new shape packs as one zero byte, counted in both ShapeCount and PathCount.
        record = allocator->AllocPath(0, 0, 0);
        if (record) {
            *record = 0;
            ++data->ShapeCount;
        }
    } else if (n == 0) {
        // Nothing to pack: a path record always has edges.
        return;
    } else {
        unsigned styleBits = BitLength(Fill0 | Fill1 | Line);
        // The general record is used for styles above 8 bits, coordinates above 16 bits, or more
        // than four edges.
        if (styleBits > 8 || CoordBits > 16 || n > 4) {
            unsigned styleCode = styleBits > 16 ? 3 : styleBits > 8 ? 2 : 1;
            unsigned sw = StyleWidthOf(styleCode);
            unsigned cw = (CoordBits > 16 || n > 65535) ? 4 : 2;
            unsigned group = cw == 2 ? 16 : 32;
            // There is one mask word per group of 16 edges for 2-byte coordinates, or per 32 edges
            // for 4-byte ones; a count word is added when there are more than 15 edges, plus the
            // start point and every edge.
            UPInt masks = UPInt(cw) * ((n + group - 1) / group);
            UPInt size = masks + (n > 15 ? cw : 0) + UPInt(cw) * (2 + 2 * LineCount + 4 * CurveCount);
            record = allocator->AllocPath(size, sw, cw);
            if (record) {
                // Bit 0 stays clear for the general form, bits 1-2 hold the style code, bit 3
                // selects 4-byte coordinates, and bits 4-7 hold a count up to 15 (otherwise 0).
                // Six edges with one-byte styles and 2-byte coordinates give 0x62.
                record[0] = UByte((styleCode << 1) | (cw == 4 ? 8 : 0) | (n <= 15 ? n << 4 : 0));
                UByte* p = const_cast<UByte*>(AlignUp(record + 1, sw));
                WriteValue(p, Fill0, sw);
                WriteValue(p + sw, Fill1, sw);
                WriteValue(p + 2 * sw, Line, sw);
                p = const_cast<UByte*>(AlignUp(p + 3 * sw, cw));
                if (n > 15) {
                    WriteValue(p, n, cw);
                    p += cw;
                }
                WriteValue(p, UInt32(StartX), cw);
                WriteValue(p + cw, UInt32(StartY), cw);
                p += 2 * cw;
                UByte* mask = nullptr;
                for (UInt32 i = 0; i < n; ++i) {
                    // Each group's mask word sits just before its edges, and bit i%group is set
                    // for a curve, which is the order GetRawEdge reads them in.
                    if (i % group == 0) {
                        mask = p;
                        WriteValue(mask, 0, cw);
                        p += cw;
                    }
                    const Edge& e = Edges[i];
                    if (e.IsLine) {
                        WriteValue(p, UInt32(e.Ax), cw);
                        WriteValue(p + cw, UInt32(e.Ay), cw);
                        p += 2 * cw;
                    } else {
                        WriteValue(mask, ReadUnsigned(mask, cw) | (1u << (i % group)), cw);
                        WriteValue(p, UInt32(e.Cx), cw);
                        WriteValue(p + cw, UInt32(e.Cy), cw);
                        WriteValue(p + 2 * cw, UInt32(e.Ax), cw);
                        WriteValue(p + 3 * cw, UInt32(e.Ay), cw);
                        p += 4 * cw;
                    }
                }
            }
        } else {
            // The compact size is the 4 header and style bytes, then 4 bytes of start point, 4 per
            // line and 8 per curve.
            record = allocator->AllocPath(4 + 4 * LineCount + 8 * CurveCount, 1, 2);
            if (record) {
                unsigned curveMask = 0;
                for (UInt32 i = 0; i < n; ++i)
                    if (!Edges[i].IsLine)
                        curveMask |= 1u << i;
                // (2n-1)&7 sets bit 0 and stores n-1 in bits 1-2, and the curve mask fills bits
                // 3-6. Three edges of line, curve and line give 0x10|5 = 0x15.
                record[0] = UByte(((curveMask << 3) & 0x7F) | ((2 * n - 1) & 7));
                record[1] = UByte(Fill0);
                record[2] = UByte(Fill1);
                record[3] = UByte(Line);
                UByte* p = const_cast<UByte*>(AlignUp(record + 4, 2));
                WriteValue(p, UInt32(StartX), 2);
                WriteValue(p + 2, UInt32(StartY), 2);
                p += 4;
                for (UInt32 i = 0; i < n; ++i) {
                    const Edge& e = Edges[i];
                    if (e.IsLine) {
                        WriteValue(p, UInt32(e.Ax), 2);
                        WriteValue(p + 2, UInt32(e.Ay), 2);
                        p += 4;
                    } else {
                        WriteValue(p, UInt32(e.Cx), 2);
                        WriteValue(p + 2, UInt32(e.Cy), 2);
                        WriteValue(p + 4, UInt32(e.Ax), 2);
                        WriteValue(p + 6, UInt32(e.Ay), 2);
                        p += 8;
                    }
                }
            }
        }
    }
    if (record) {
        // The first record is stored with its offset from the first page, which is how
        // PathsIterator finds its page.
        if (!data->pFirstRecord) {
            data->pFirstRecord = record;
            data->FirstOffset = UInt16(record - reinterpret_cast<UByte*>(allocator->GetFirstPage()));
        }
        ++data->PathCount;
    }
    // Only the counters reset, so the next path reuses the Edges slots.
    EdgeCount = CurveCount = LineCount = 0;
    NewShape = 0;
}

// ---- iterators

GMvPathData::PathsIterator::PathsIterator(const GMvPathData& data, float scale)
    : pRecord(data.pFirstRecord), pPage(nullptr), RecordsLeft(data.pFirstRecord ? data.PathCount : 0),
      Scale(scale)
{
    if (pRecord)
        pPage = GMvPathAllocator::PageOf(pRecord, data.FirstOffset);
}

void GMvPathData::PathsIterator::GetStyles(UInt32* fill0, UInt32* fill1, UInt32* line) const
{
    *fill0 = *fill1 = *line = 0;
    // A new-shape marker, or a finished iterator, reports all three styles as zero.
    if (IsFinished() || *pRecord == 0)
        return;
    UByte h = *pRecord;
    // Compact records keep the styles in bytes 1-3; general records keep them after the header,
    // aligned to their width.
    if (h & 1) {
        *fill0 = pRecord[1];
        *fill1 = pRecord[2];
        *line = pRecord[3];
        return;
    }
    unsigned sw = StyleWidthOf((h >> 1) & 3);
    const UByte* p = AlignUp(pRecord + 1, sw);
    *fill0 = ReadUnsigned(p, sw);
    *fill1 = ReadUnsigned(p + sw, sw);
    *line = ReadUnsigned(p + 2 * sw, sw);
}

void GMvPathData::PathsIterator::MoveTo(const UByte* next)
{
    pRecord = next;
    --RecordsLeft;
    // Records never straddle pages: the next one may start a page.
    auto* page = const_cast<GMvPathAllocator::Page*>(pPage);
    // Alloc trims each page to its used bytes, so an address at or past that end means the next
    // record opens the next page.
    if (RecordsLeft > 0 && page && pRecord >= page->Data() + page->DataSize && page->pNext) {
        pPage = page->pNext;
        pRecord = page->pNext->Data();
    }
}

void GMvPathData::PathsIterator::NextPath()
{
    if (IsFinished())
        return;
    // A marker is one byte long; any other record is decoded in full to find its end.
    if (*pRecord == 0) {
        MoveTo(pRecord + 1);
        return;
    }
    EdgesIterator edges(*this);
    SInt32 values[4];
    int count;
    while (!edges.IsFinished())
        edges.GetRawEdge(values, &count);
    EndPath(edges);
}

void GMvPathData::PathsIterator::EndPath(const EdgesIterator& edges)
{
    MoveTo(edges.pPos);
}

GMvPathData::EdgesIterator::EdgesIterator(const PathsIterator& paths)
    : pPos(nullptr), CoordWidth(2), Compact(true), EdgeCount(0), EdgeIndex(0), Mask(0), StartX(0), StartY(0),
      X(0), Y(0), Scale(paths.Scale)
{
    const UByte* r = paths.pRecord;
    // A marker or a finished iterator yields no edges, with the position just past the marker.
    if (paths.IsFinished() || *r == 0) {
        pPos = r ? r + 1 : nullptr;
        return;
    }
    UByte h = *r;
    if (h & 1) {
        // In a compact record, bits 1-2 hold the edge count minus one and bits 3-6 the curve mask.
        EdgeCount = ((h >> 1) & 3) + 1;
        Mask = (h >> 3) & 0x0F;
        pPos = AlignUp(r + 4, 2);
    } else {
        Compact = false;
        unsigned sw = StyleWidthOf((h >> 1) & 3);
        CoordWidth = (h & 8) ? 4 : 2;
        const UByte* p = AlignUp(AlignUp(r + 1, sw) + 3 * sw, CoordWidth);
        // A high nibble of 0 means the count is stored as a word after the styles.
        EdgeCount = h >> 4;
        if (EdgeCount == 0) {
            EdgeCount = ReadUnsigned(p, CoordWidth);
            p += CoordWidth;
        }
        pPos = p;
    }
    // The start point is absolute, and every edge after it is a delta.
    StartX = X = ReadValue();
    StartY = Y = ReadValue();
}

SInt32 GMvPathData::EdgesIterator::ReadValue()
{
    SInt32 v = ReadSigned(pPos, CoordWidth);
    pPos += CoordWidth;
    return v;
}

void GMvPathData::EdgesIterator::GetRawEdge(SInt32* values, int* count)
{
    bool curve;
    if (Compact) {
        curve = (Mask >> EdgeIndex) & 1;
    } else {
        unsigned group = CoordWidth == 2 ? 16 : 32;
        // In general records, a new mask word is read at the first edge of each group.
        if (EdgeIndex % group == 0)
            Mask = UInt32(ReadValue());
        curve = (Mask >> (EdgeIndex % group)) & 1;
    }
    *count = curve ? 4 : 2;
    for (int i = 0; i < *count; ++i)
        values[i] = ReadValue();
    ++EdgeIndex;
}

void GMvPathData::EdgesIterator::GetEdge(GMvPathEdge* edge, bool lineAsCurve)
{
    SInt32 v[4];
    int count;
    GetRawEdge(v, &count);
    if (count == 4) {
        // The control point is the pen plus the first delta, and the anchor is the control plus
        // the second: pen (10,0) with 4, 6, 2, -6 gives control (14,6) and anchor (16,0).
        SInt32 cx = Add(X, v[0]), cy = Add(Y, v[1]);
        X = Add(cx, v[2]);
        Y = Add(cy, v[3]);
        edge->Cx = float(cx) * Scale;
        edge->Cy = float(cy) * Scale;
        edge->Curve = true;
    } else {
        // A line read as a curve gets its midpoint as the control: pen (0,0) with delta (8,4)
        // gives (4,2). Otherwise Cx and Cy are left as they were.
        if (lineAsCurve) {
            edge->Cx = (float(X) + float(v[0]) * 0.5f) * Scale;
            edge->Cy = (float(Y) + float(v[1]) * 0.5f) * Scale;
        }
        X = Add(X, v[0]);
        Y = Add(Y, v[1]);
        edge->Curve = lineAsCurve;
    }
    edge->Ax = float(X) * Scale;
    edge->Ay = float(Y) * Scale;
}
