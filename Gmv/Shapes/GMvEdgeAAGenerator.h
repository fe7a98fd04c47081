// GMvEdgeAAGenerator: edge anti-aliasing of a tessellated shape. It adds a
// thin band of triangles, the fringe, along the outline and along every edge
// where two fill styles meet, and gives each vertex a coverage: full inside,
// zero on the fringe's outer rim. Drawn with Gouraud shading the band fades
// the edge over a fixed width without multisampling.
//
// Fill mode moves the vertices at the outline and at style boundaries inward
// per run of same-style triangles around them; stroke mode shrinks each
// triangle of a stroke outline by itself. Both add outer rim points on the
// outline and close the gaps around a vertex with a small fan.
//
// Input: a finished tessellator (its vertices and the triangles of every
// piece); output: vertices with a style word and triangles, written into a
// vertex array and meshes by the emit operations.
#pragma once

#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GPodVector.h"
#include "Gmv/Kernel/GTypes.h"
#include "Gmv/Shapes/GMvMesh.h"

class GMvTessellator;
class GMvFillStyle;
class GMvVertexArray;

class GMvEdgeAAGenerator
{
public:
    enum { TexturedStyle = 0x40000000 };
    enum Mode { Mode_Stroke = 0, Mode_Fill = 1 };

    struct Vertex
    {
        float x, y;
        SInt32 Style;  // -1: a rim vertex no filled triangle uses
    };
    struct OutTriangle
    {
        UInt32 a, b, c;
    };

    GMvEdgeAAGenerator() = default;
    GMvEdgeAAGenerator(const GMvEdgeAAGenerator&) = delete;
    GMvEdgeAAGenerator& operator=(const GMvEdgeAAGenerator&) = delete;

    // Takes the tessellator's vertices and the triangles of all its pieces.
    void Init(GMvTessellator& tess, const GMvFillStyle* fills, UPInt fillCount);
    // width < 0: the fringe half-width; nothing is produced for width >= 0.
    void Process(float width, Mode mode);
    void Clear();

    // Writes every vertex (positions times scale) and every triangle into one
    // mesh; the array must be empty and have a colour format.
    void EmitSingleMesh(GMvVertexArray* vertices, GMvMesh* mesh, float scale);
    // The same with positions through a matrix, clamped to 16 bits.
    void EmitSingleMeshTransformed(GMvVertexArray* vertices, GMvMesh* mesh, const GMatrix2D& m);
    // Writes the vertices and splits the triangles into meshes by the
    // textures they need (format XY16iCF32); returns the meshes added.
    UPInt EmitMeshes(GMvVertexArray* vertices, garray<GMvMesh>* meshes, float scale);

    UPInt GetVertexCount() const { return Vertices.GetSize(); }
    const Vertex& GetVertex(UPInt i) const { return Vertices[i]; }
    UPInt GetTriangleCount() const { return OutTriangles.GetSize(); }
    const OutTriangle& GetTriangle(UPInt i) const { return OutTriangles[i]; }
    bool HasTexturedStyles() const { return HasTextured != 0; }
    const GMvFillStyle* GetFillStyles() const { return pFills; }
    UPInt GetFillStyleCount() const { return FillCount; }

    UInt32 FactorBase = 0;  // factor of rim vertices (white for some strokes)

private:
    struct HalfEdge { UInt32 From, To; SInt32 Id; };
    struct Triangle
    {
        UInt32 V[3];      // tessellated vertices
        UInt32 W[3];      // working vertices (moved copies)
        SInt32 Nb[3];     // edge id of the neighbour across edge k (V[k] -> V[k+1]), -1 on the outline
        SInt32 Rim[3];    // outer fringe vertex at corner k, -1 none
        UByte Flags[3];   // 1: corner processed; 2: fringe of edge k emitted
        SInt32 Style;
    };
    struct Point { float x, y; };

    static UInt32 TriOf(SInt32 edge) { return UInt32(edge) >> 2; }
    static int CornerOf(SInt32 edge) { return edge & 3; }
    static SInt32 EdgeId(UInt32 tri, int corner) { return SInt32(tri * 4 + UInt32(corner)); }

    void BuildAdjacency();
    bool WalkFan(UInt32 tri, int corner);
    Point FringePoint(SInt32 entering, SInt32 leaving, float d, float limit) const;
    void KeepInside(UInt32 point, UInt32 tri, int corner);
    void ShrinkTriangle(UInt32 tri, float d);
    void CloseRing(UInt32 center);
    void EmitTriangles(Mode mode);
    void SortByStyle();
    void WriteVertices(GMvVertexArray* va, const GMatrix2D* m, float scale, bool meshFactors);
    void EmitSingle(GMvVertexArray* va, GMvMesh* mesh, const GMatrix2D* m, float scale);
    void CompleteColors(GMvVertexArray* va);
    UInt32 CopyWithFactor(GMvVertexArray* va, UInt32 v, UInt32 factor);
    UInt32 AddVertex(float x, float y, SInt32 style);
    void AddOut(UInt32 a, UInt32 b, UInt32 c);
    Point At(UInt32 v) const { return Point{Vertices[v].x, Vertices[v].y}; }

    GPodBVector<Vertex, 6, 64> Vertices;
    GPodBVector<HalfEdge, 6, 64> HalfEdges;
    GPodBVector<Triangle, 6, 64> Triangles;
    GPodVector<UInt32> Sorted;
    GPodVector<SInt32> Fan;
    GPodVector<UInt32> Ring;
    GPodBVector<OutTriangle, 6, 64> OutTriangles;
    const GMvFillStyle* pFills = nullptr;
    UPInt FillCount = 0;
    UByte HasTextured = 0;
    bool WroteSolidColor = false;  // the vertex pass gave some vertex a fill's colour
    bool FanClosed = false;
    // Copies of a vertex that carry other factors (EmitMeshes): the next copy,
    // and whether a factor was assigned yet.
    GPodVector<SInt32> NextCopy;
    GPodVector<UByte> FactorSet;
};
