// GMvMorphCharacterDef: DefineMorphShape and DefineMorphShape2. The start and
// end edges are two SWF-coded shapes with the same edges in the same order;
// the fills and lines come in start/end pairs. The paths of both are matched
// once when the tag is read; setting a ratio interpolates the bounds, the
// styles (into the embedded shape's arrays) and every path of the table,
// every edge as a quadratic curve (straight ones with their middle as the
// control point).
//
// A definition keeps the values of the last ratio set: characters of one
// definition displayed at different ratios overwrite each other's values.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Shapes/GMvShapeCharacterDef.h"

class GMvMeshSet;
struct GMvDisplayParams;

class GMvMorphCharacterDef : public GMvShapeCharacterDef
{
public:
    struct Edge { float Cx, Cy, Ax, Ay; };
    struct Path
    {
        SInt32 Fill0 = 0, Fill1 = 0, Line = 0;  // 1-based, from the start shape
        float X = 0, Y = 0;
        garray<Edge> Edges;
    };

    GMvMorphCharacterDef();
    ~GMvMorphCharacterDef() override;

    void Read(GMvLoadProcess* p, int tagType);

    // Interpolates everything for the ratio (0 start, 1 end).
    void SetRatio(float t);
    float GetLastRatio() const { return LastRatio; }
    void SetLastRatio(float t) { LastRatio = t; }

    // Bounds of the current paths (curve extrema included).
    GRectF ComputeBound() const override;
    void MakeCompoundShape(GMvCompoundShape* shape, float tolerance) const override;
    // The current bounds (empty before any ratio was set), then the paths
    // under the even-odd rule; strokes are not tested.
    bool DefPointTestLocal(const GPointF& point, bool testShape, const GMvScale9GridInfo* scale9) const override;
    GRectF GetRectBounds() const override { return ComputeBound(); }
    // At the character's ratio; the tessellation is cached once per definition.
    void Display(GMvDisplayContext& context, GMvShapeInstance& instance) override;
    // Through the grid, never through the character's hit-test cache.
    bool PointTestInstance(const GPointF& point, bool testShape, GMvShapeInstance* instance) const override;

    // Draws the morph at the ratio; the params carry the context, world
    // matrix, colour transform and blend mode. One tessellation is cached: a
    // change of ratio or of anti-aliasing, or another grid, makes it again.
    void Display(GMvDisplayParams& params, float ratio, bool hasClipDepth, GMvScale9GridInfo* scale9);
    // The current paths into a mesh set.
    void Tessellate(GMvMeshSet* set, float tolerance, const GMvDisplayParams& params, GMvScale9GridInfo* scale9);

    UPInt GetPathCount() const { return Paths.GetSize(); }
    const Path& GetPath(UPInt i) const { return Paths[i]; }
    const GMvConstShapeNoStyles& GetStartShape() const { return *pStart; }
    const GMvConstShapeNoStyles& GetEndShape() const { return *pEnd; }
    const GMvFillStyleArray& GetStartFills() const { return StartFills; }
    const GMvLineStyleArray& GetStartLines() const { return StartLines; }

private:
    void ReadFillPair(GMvLoadProcess* p, int tagType, GMvFillStyle* start, GMvFillStyle* end);
    void MatchPaths();

    GMvConstShapeNoStyles* pStart;  // counted
    GMvConstShapeNoStyles* pEnd;    // counted
    GMvFillStyleArray StartFills, EndFills;
    GMvLineStyleArray StartLines, EndLines;
    garray<Path> Paths;
    float LastRatio;
    GMvMeshSet* pMeshSet = nullptr;  // owned
};
