// Packed path data: the storage of the drawing API, image shapes and glyph
// shapes. A GMvPathPacker collects one path (styles, start point, straight
// and quadratic edges as integer deltas) and packs it into pages of a
// GMvPathAllocator with the narrowest widths that hold its values: a compact
// form (one header byte, byte styles, int16 coordinates, up to four edges)
// or a general form (1, 2 or 4-byte styles, 16 or 32-bit coordinates, any
// number of edges in groups led by a curve mask). A zero byte separates
// sub-shapes: the paths after it form a later layer, tessellated apart and
// drawn above the earlier ones.
//
// Records never straddle pages and never change once written, so iterators
// may walk a store between packs.
#pragma once

#include "Gmv/Kernel/GArray.h"
#include "Gmv/Kernel/GTypes.h"

// One edge as the iterators deliver it, in absolute, scaled coordinates.
struct GMvPathEdge
{
    float Cx, Cy;  // control point (curves, or lines asked for as curves)
    float Ax, Ay;  // anchor
    bool Curve;
};

class GMvPathAllocator
{
public:
    struct Page
    {
        Page* pNext;
        SInt32 DataSize;  // bytes used, or the page size while it is the last page
        UByte* Data() { return reinterpret_cast<UByte*>(this) + HeaderSize; }
    };
    static constexpr UPInt HeaderSize = (sizeof(Page) + 15) & ~UPInt(15);
    enum { DefaultPageSize = 8162 };

    explicit GMvPathAllocator(UInt16 pageSize = DefaultPageSize) { Init(pageSize); }
    ~GMvPathAllocator() { Clear(); }
    GMvPathAllocator(const GMvPathAllocator&) = delete;
    GMvPathAllocator& operator=(const GMvPathAllocator&) = delete;

    void Init(UInt16 pageSize);
    void Clear();
    // n bytes from the last page when they fit, else m bytes from a new page
    // of max(page size, m) bytes.
    UByte* Alloc(UPInt n, UPInt m);
    UByte* Alloc(UPInt n) { return Alloc(n, n); }
    // Room for a path record of the given data size after its header byte,
    // three style values and the alignment padding; 0 asks for one byte.
    UByte* AllocPath(UPInt dataSize, unsigned styleWidth, unsigned coordWidth);
    // Gives back the end of the last block when it is the last one taken.
    void ShrinkLast(UByte* block, UPInt allocated, UPInt newSize);
    void SetDefaultPageSize(UInt16 size) { if (!pFirstPage) PageSize = size; }

    Page* GetFirstPage() const { return pFirstPage; }
    static Page* PageOf(const UByte* record, UInt16 offset)
    {
        return reinterpret_cast<Page*>(const_cast<UByte*>(record) - offset);
    }

private:
    Page* pFirstPage = nullptr;
    Page* pLastPage = nullptr;
    UInt16 FreeBytes = 0;
    UInt16 PageSize = DefaultPageSize;
};

class GMvPathData
{
public:
    class EdgesIterator;

    // Walks the records of one store; sub-shape separators are passed over
    // by NextPath and reported by IsSeparator.
    class PathsIterator
    {
    public:
        PathsIterator(const GMvPathData& data, float scale);
        bool IsFinished() const { return RecordsLeft <= 0; }
        bool IsSeparator() const { return !IsFinished() && *pRecord == 0; }
        // Style indices of the current path (1-based, 0 none).
        void GetStyles(UInt32* fill0, UInt32* fill1, UInt32* line) const;
        // Moves past the current record.
        void NextPath();
        // Moves past a path whose edges were all read.
        void EndPath(const EdgesIterator& edges);
        float GetScale() const { return Scale; }

    private:
        friend class EdgesIterator;
        void MoveTo(const UByte* next);
        const UByte* pRecord;
        const GMvPathAllocator::Page* pPage;
        SInt32 RecordsLeft;
        float Scale;
    };

    class EdgesIterator
    {
    public:
        explicit EdgesIterator(const PathsIterator& paths);
        void GetMoveXY(float* x, float* y) const { *x = StartX * Scale; *y = StartY * Scale; }
        UInt32 GetEdgeCount() const { return EdgeCount; }
        bool IsFinished() const { return EdgeIndex >= EdgeCount; }
        void GetEdge(GMvPathEdge* edge, bool lineAsCurve);
        // The stored deltas: 2 values for a line, 4 for a curve.
        void GetRawEdge(SInt32* values, int* count);

    private:
        friend class PathsIterator;
        SInt32 ReadValue();
        const UByte* pPos;
        unsigned CoordWidth;
        bool Compact;
        UInt32 EdgeCount, EdgeIndex;
        UInt32 Mask;
        SInt32 StartX, StartY, X, Y;
        float Scale;
    };

    const UByte* GetFirstRecord() const { return pFirstRecord; }
    SInt32 GetPathCount() const { return PathCount; }
    SInt32 GetShapeCount() const { return ShapeCount; }
    UInt16 GetFirstOffset() const { return FirstOffset; }
    void Clear() { pFirstRecord = nullptr; PathCount = ShapeCount = 0; FirstOffset = 0; }

private:
    friend class GMvPathPacker;
    const UByte* pFirstRecord = nullptr;
    SInt32 PathCount = 0;
    SInt32 ShapeCount = 0;
    UInt16 FirstOffset = 0;
};

class GMvPathPacker
{
public:
    struct Edge
    {
        SInt32 Cx, Cy, Ax, Ay;
        UByte IsLine;
    };

    void Reset();
    void SetFill0(UInt32 f) { Fill0 = f; }
    void SetFill1(UInt32 f) { Fill1 = f; }
    void SetLine(UInt32 l) { Line = l; }
    UInt32 GetFill0() const { return Fill0; }
    UInt32 GetFill1() const { return Fill1; }
    UInt32 GetLine() const { return Line; }
    void SetNewShape(bool on) { NewShape = on ? 1 : 0; }

    void SetMoveTo(SInt32 x, SInt32 y, unsigned bits = 0);
    void LineTo(SInt32 dx, SInt32 dy, unsigned bits = 0);
    void CurveTo(SInt32 cdx, SInt32 cdy, SInt32 adx, SInt32 ady, unsigned bits = 0);
    // Differences wrap like the pen's own sums, so far points stay defined.
    void LineToAbs(SInt32 x, SInt32 y) { LineTo(Sub(x, CurX), Sub(y, CurY), 0); }
    void CurveToAbs(SInt32 cx, SInt32 cy, SInt32 ax, SInt32 ay)
    {
        CurveTo(Sub(cx, CurX), Sub(cy, CurY), Sub(ax, cx), Sub(ay, cy), 0);
    }
    static SInt32 Sub(SInt32 a, SInt32 b) { return SInt32(UInt32(a) - UInt32(b)); }
    void ClosePath();
    // Packs the path (or, with NewShape set, a separator) and clears its edges.
    void PackPath(GMvPathAllocator* allocator, GMvPathData* data);

    UInt32 GetEdgeCount() const { return EdgeCount; }
    SInt32 GetCurrentX() const { return CurX; }
    SInt32 GetCurrentY() const { return CurY; }
    SInt32 GetStartX() const { return StartX; }
    SInt32 GetStartY() const { return StartY; }

    // Bit length of |v| * 2 (0 for 0): the bits a signed value needs.
    static unsigned SignedWidth(SInt64 v);

private:
    void Widen(SInt64 v, unsigned bits);

    UInt32 Fill0 = 0, Fill1 = 0, Line = 0;
    SInt32 StartX = 0, StartY = 0, CurX = 0, CurY = 0;
    garray<Edge> Edges;
    UInt32 EdgeCount = 0, CurveCount = 0, LineCount = 0;
    UByte CoordBits = 0;
    UByte NewShape = 0;
};
