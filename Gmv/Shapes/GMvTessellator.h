// GMvTessellator: turns the filled paths of a compound shape into y-monotone
// pieces, each of one fill style, over one list of de-duplicated output
// vertices, then triangulates them piece by piece.
//
// A scanline sweeps along +y. Paths are cut into y-monotone chains; at every
// scanline (every source vertex and every crossing of two chains) the styles
// between the active chains are recomputed from the fill rule, the highest
// style index winning where fills overlap, and the boundaries (chains where
// the style changes) carry the pieces down. A piece continues while the gap
// it fills goes on; where a boundary ends inside a gap (a merge) or starts
// inside one (a split), the pieces are joined to the neighbouring vertices
// by diagonals, as the emission file describes.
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
    };
    struct Intersection { UInt32 Left, Right; float Y; };
    // A boundary chain of a scanline, standing for the gap to its +x side.
    struct Span { UInt32 Chain; SInt32 Piece; SInt32 Vertex; };
    // A piece's vertex list is singly linked, top to bottom; the last three
    // nodes are known so that vertices of the current scanline can be taken
    // off again. Pending: the merge waiting for the piece's next vertex.
    struct Piece { SInt32 FirstNode, LastNode, NodeBefore, NodeBeforeThat; SInt32 Style; SInt32 Pending; };
    struct Node { UInt32 Vertex; SInt32 Next; };
    // Boundaries that ended on scanline Y inside the gap of one piece: the
    // merged gaps lie between LeftVertex, the entries' vertices and
    // ClosingVertex (-1 until a vertex of that scanline arrives).
    struct PendingMerge
    {
        float Y;
        SInt32 Style;
        SInt32 LeftVertex, ClosingVertex;
        UInt32 FirstEntry;
        SInt32 EntryCount;
    };
    struct MergeEntry { SInt32 Vertex; SInt32 Piece; };
    // New boundaries gathered inside the gap of old span `Span`.
    struct SplitAccumulator
    {
        SInt32 Count = 0;
        SInt32 StyleBefore = 0;     // the style of the first sub-gap
        SInt32 First = 0;           // the first new boundary in CurSpans
        SInt32 LastContinued = -1;  // the span the gap's -x boundary continued as, -1 none
        SInt32 Span = -1;
    };
    // One gap below a split: its separators on the scanline, its style, the
    // span it belongs to (-1: the split piece's own record) and its piece.
    struct SubGap { SInt32 Left, Right, Style, Owner, Piece; };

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
    void RemoveEndedChains();

    // Emission of one scanline (the emission file).
    void EmitScanline(float y, GPodVector<UInt32>& list);
    void AssignVertices(float y);
    float ChainXAt(const Chain& c, float y) const;
    void ChainVertexAt(const Chain& c, float y, SInt32* source, float* x) const;
    SInt32 ChainVertex(const Chain& c, float y);
    SInt32 OutputSourceVertex(UInt32 v);
    SInt32 OutputPoint(float x, float y);
    SInt32 NewPiece(SInt32 style);
    SInt32 NewPieceWith(SInt32 style, SInt32 left, SInt32 right);
    void StartPiece(UPInt span, SInt32 vertex, bool bothSides);
    void AppendNode(SInt32 piece, UInt32 flagged);
    bool TakeLastNode(SInt32 piece, UInt32* flagged);
    void AddPieceVertex(SInt32 piece, SInt32 vertex, bool left);
    void SwapPieces(SInt32 a, SInt32 b);
    void RecordMerge(SInt32 piece, SInt32 leftVertex, SInt32 vertex, SInt32 endedPiece, float y);
    void ReleaseMerge(SInt32 piece);
    SInt32 MergedGapPiece(const PendingMerge& m, SInt32 gap, SInt32 style);
    void ResolveMerge(SInt32 piece, SInt32 a, bool left);
    void SettleSplits(float y);
    void SettleSplitsFromApex(SInt32 split);
    void SettleSplitsWithMerge(SInt32 split);
    SInt32 ContinueOrRestyle(SInt32 above, SInt32 aboveStyle, const SubGap& gap);
    void AttachSubGaps(SInt32 splitPiece);
    bool Spend(UPInt steps);

    // Triangulation (the second file).
    template <class Emit>
    bool StackSweep(const GPodVector<UInt32>& order, Emit emit);
    void AddStackTriangle(UInt32 a, UInt32 b, UInt32 c);
    void StackTriangulate();
    bool TwoChainTriangulate();
    bool MergeChains();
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
    SplitAccumulator Splits;
    GPodVector<SubGap> SubGaps;
    UPInt WorkLeft;
    UByte Aborted;

    // Output.
    GPodBVector<Point, 10, 64> OutVertices;
    Point LastOut;
    GPodBVector<Piece, 6, 64> Pieces;
    GPodBVector<Node, 10, 64> Nodes;
    GPodBVector<PendingMerge, 4, 16> Merges;
    GPodBVector<MergeEntry, 6, 16> MergeEntries;

    // Triangulation state.
    GPodBVector<Triangle, 10, 64> Triangles;
    GPodVector<UInt32> PieceList;
    GPodVector<UInt32> Stack;
    GPodVector<UInt32> RunLeft, RunRight;
    GPodVector<UInt32> ChainLeft, ChainRight, Ring, Merged;
    SInt32 RunStart, RunShape, LeftTurn, RightTurn;
};
