// GMvTessellator: turns the filled paths of a compound shape into y-monotone
// pieces, each of one fill style, over one list of de-duplicated output
// vertices, then triangulates them piece by piece.
//
// A scanline sweeps along +y. Paths are cut into y-monotone chains; at every
// scanline (every source vertex and every crossing of two chains) the styles
// between the active chains are recomputed from the fill rule, the highest
// style index winning where fills overlap, and the boundaries (chains where
// the style changes) carry the pieces down. A piece continues from one band
// to the next while the gap it fills keeps both of its boundary points; where
// gaps split or merge (a hole's top or bottom, a concave vertex, a style
// change), the old pieces end on the scanline and new ones begin there. A
// boundary that passes through such a scanline without a vertex of its own
// receives one there, on both of its sides, so that neighbouring pieces
// always share their edges (edge anti-aliasing relies on it) and every piece
// stays monotone without diagonals. That is where this sweep differs from a
// split/merge resolution with diagonals to earlier vertices: it may add up to
// two vertices per split or merge, and covers exactly the same area.
//
// Bad input: paths with a coordinate that is not finite are ignored,
// coordinates are clamped to +-MaxCoordinate, style indices above
// MaxStyleIndex count as no fill, and the work of one tessellation is limited
// to WorkPerEdge steps per source edge (plus an allowance for small shapes); a
// shape that needs more (tens of thousands of self-intersections) yields
// nothing.
#pragma once

#include "Gmv/Kernel/GPodVector.h"
#include "Gmv/Kernel/GTypes.h"

class GMvCompoundShape;
struct GMvCompoundPath;

class GMvTessellator
{
public:
    enum
    {
        LeftSideFlag = 0x40000000,
        VertexMask = 0x3FFFFFFF,
        MaxStyleIndex = 1 << 20,
        WorkPerEdge = 4096,
        WorkAllowance = 4096,  // edges' worth of work every shape may spend
    };
    static constexpr float MaxCoordinate = 1e15f;

    struct Point
    {
        float x, y;
    };
    struct Triangle
    {
        UInt32 a, b, c;
    };

    GMvTessellator();
    ~GMvTessellator();
    GMvTessellator(const GMvTessellator&) = delete;
    GMvTessellator& operator=(const GMvTessellator&) = delete;

    // Settings, read by Tessellate.
    SInt32 EvenOdd;               // 1 even-odd, 0 non-zero winding
    UByte ChooseSweepAxis;        // rotate shapes of long vertical edges
    UByte OptimizeTriangles;      // re-triangulate convex runs
    UByte ExtraOptimization;      // set by the mesh set with the other two; nothing reads it
    UByte QualityTriangulation;   // try the two-chain triangulation first
    UByte Rotated;                // output of the axis choice

    void Tessellate(const GMvCompoundShape& shape, SInt32 styleOffset);
    void Reset();
    void AddShape(const GMvCompoundShape& shape, SInt32 styleOffset);
    void AddPath(const GMvCompoundShape& shape, const GMvCompoundPath& path, SInt32 styleOffset);
    void Process();

    void SortPiecesByStyle();
    UPInt GetVertexCount() const { return OutVertices.GetSize(); }
    const Point& GetVertex(UPInt i) const { return OutVertices[i]; }
    UPInt GetPieceCount() const { return Pieces.GetSize(); }
    SInt32 GetPieceStyle(UPInt i) const { return Pieces[i].Style; }
    // The vertex list of a piece, top to bottom, left-side vertices flagged.
    void GetPieceVertices(UPInt piece, GPodVector<UInt32>* out) const;
    // True when the last Process gave up on its work limit.
    bool WasAborted() const { return Aborted != 0; }

    // Triangulates one piece into Triangles (the previous result is replaced).
    void TriangulatePiece(UPInt piece);
    UPInt GetTriangleCount() const { return Triangles.GetSize(); }
    const Triangle& GetTriangle(UPInt i) const { return Triangles[i]; }

private:
    enum ChainFlags { Chain_Ended = 2, Chain_Boundary = 4, Chain_VertexAtTop = 8 };

    struct SrcPath { UInt32 First, Last; SInt32 LeftStyle, RightStyle; };
    struct Edge { UInt32 Low, High; float Dxdy; SInt32 Next; };
    struct Chain
    {
        SInt32 CurEdge;
        float StartY;
        float XTop, XBottom;
        SInt32 Dir;
        SInt32 LeftStyle, RightStyle;
        SInt32 PrevBefore, CurBefore, PrevAfter, CurAfter;
        SInt32 Flags;
        SInt32 SnapIndex;
        SInt32 Pos;
        SInt32 PrevSpan;  // index in PrevSpans, -1 when not a boundary of the band above
    };
    struct Intersection { UInt32 Left, Right; float Y; };
    struct Span { UInt32 Chain; SInt32 Piece; };
    struct Piece { SInt32 FirstNode, LastNode; SInt32 Style; UInt32 LastVertex; };
    struct Node { UInt32 Vertex; SInt32 Next; };
    // One boundary chain of the scanline being emitted, in x order.
    struct Entry { UInt32 Chain; SInt32 P, C; SInt32 Point; };
    // Distinct positions on the scanline being emitted.
    struct ScanPoint
    {
        UInt32 Chain;
        SInt32 Source;    // source vertex lying on the scanline, -1 when interpolated
        UByte HasVertex;  // a vertex of its own, or forced by a split or merge
        UByte HasP, HasC;
        SInt32 Out;       // output vertex, -1 until emitted
    };

    // Sweep stages.
    void ChooseAxis();
    void PrepareScanlines();
    void BuildChains(const SrcPath& path);
    void AddChain(UInt32 from, UInt32 count, SInt32 dir, const SrcPath& path);
    bool Sweep();
    int AdvanceBand(float y0, float y1, UPInt* nextStart);
    void ProcessSubBands(float y0, float y1, bool changed);
    void ApplySwap(const Intersection& in);
    void ComputeStyles(GPodVector<UInt32>& list);
    void EmitScanline(float y, GPodVector<UInt32>& list);
    void RemoveEndedChains();

    // Emission helpers.
    float ChainXAt(const Chain& c, float y) const;
    void ChainVertexAt(const Chain& c, float y, SInt32* source, float* x) const;
    SInt32 OutputSourceVertex(UInt32 v);
    SInt32 OutputPoint(float x, float y);
    SInt32 NewPiece(SInt32 style);
    void AddPieceVertex(SInt32 piece, SInt32 vertex, bool left);
    bool Spend(UPInt steps);

    // Triangulation (the second file).
    template <class Emit>
    bool StackSweep(const GPodVector<UInt32>& order, Emit emit);
    void AddStackTriangle(UInt32 a, UInt32 b, UInt32 c);
    void StackTriangulate();
    bool TwoChainTriangulate();
    bool MergeChains();
    double PieceArea() const;
    void SeedRun(UInt32 a, UInt32 b, UInt32 c);
    void CollectRun(UInt32 a, UInt32 b, UInt32 c);
    bool RunKeepsConvex(UInt32 a);
    void FlushRun();
    void TriangulateStrip(const GPodVector<UInt32>& left, const GPodVector<UInt32>& right);
    void BuildRing(const GPodVector<UInt32>& left, const GPodVector<UInt32>& right, UPInt* target);
    void TriangulateConvexRing(const GPodVector<UInt32>& left, const GPodVector<UInt32>& right);
    void EmitDirect(UInt32 a, UInt32 b, UInt32 c);
    float Orient(UInt32 a, UInt32 b, UInt32 c) const;
    float Dist2(UInt32 a, UInt32 b) const;
    double TriangleArea(UPInt from, UPInt to) const;
    bool WoundAlike(UPInt from, UPInt to) const;

    // Input.
    GPodBVector<Point, 10, 64> SrcVertices;
    GPodBVector<SrcPath, 6, 64> SrcPaths;
    GPodVector<UInt32> SortedVertices;
    float MinX, MinY, MaxX, MaxY;
    float EpsilonX, EpsilonY;
    SInt32 LargestStyle;
    UPInt EdgeCount;

    // Sweep state.
    GPodBVector<Edge, 10, 64> Edges;
    GPodBVector<Chain, 6, 64> Chains;
    GPodVector<UInt32> ChainStarts;
    GPodVector<UInt32> Active;
    GPodVector<UInt32> Snapshot;
    GPodVector<SInt32> SnapshotPos;
    GPodVector<SInt32> CheckList;
    GPodVector<Intersection> Intersections;
    GPodVector<SInt32> StyleCounters;
    GPodVector<UByte> StyleVisible;
    SInt32 MinActiveStyle, MaxActiveStyle;
    GPodVector<Span> PrevSpans, CurSpans;
    GPodVector<Entry> Entries;
    GPodVector<ScanPoint> ScanPoints;
    GPodVector<SInt32> PrevPoint, CurPoint, LastCurAtPoint;
    GPodVector<UByte> AboveExact, BelowClaimed;
    UPInt WorkLeft;
    UByte Aborted;

    // Output.
    GPodBVector<Point, 10, 64> OutVertices;
    Point LastOut;
    GPodBVector<Piece, 6, 64> Pieces;
    GPodBVector<Node, 10, 64> Nodes;

    // Triangulation state.
    GPodBVector<Triangle, 10, 64> Triangles;
    GPodVector<UInt32> PieceList;
    GPodVector<UInt32> Stack;
    GPodVector<UInt32> RunLeft, RunRight;
    GPodVector<UInt32> ChainLeft, ChainRight, Ring, Merged;
    GPodVector<Triangle> RunBackup;
    SInt32 RunStart, RunShape, LeftTurn, RightTurn;
};
