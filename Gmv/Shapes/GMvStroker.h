// GMvStroker: turns the polylines of one line style of a compound shape into
// closed outline paths that cover the stroke, written into a second compound
// shape (left fill 0, no right fill, no line) for the tessellator to fill with
// the non-zero rule. Open polylines get caps, vertices get joins; a two-sided
// stroke of a ring gives an outer and an inner contour; the one-sided mode
// offsets closed contours by a signed width (glyph emboldening).
//
// The arc steps follow the target's curve tolerance; an arc never has more
// than MaxArcPoints points between its two ends, whatever width and
// tolerance say (the anti-aliased stroker's fans too).
#pragma once

#include "Gmv/Shapes/GMvStrokePolyline.h"

class GMvStroker
{
public:
    enum Join { Join_Miter = 0, Join_MiterRevert = 1, Join_MiterRound = 2, Join_Round = 3, Join_Bevel = 4 };
    enum Cap { Cap_Butt = 0, Cap_Square = 1, Cap_Round = 2 };
    enum { MaxArcPoints = 256 };

    float Width = 1.0f;     // signed half width: its sign picks the side in one-sided mode
    float AbsWidth = 1.0f;  // half width used for every offset
    SInt32 LineJoin = Join_Round;
    SInt32 StartCap = Cap_Round;
    SInt32 EndCap = Cap_Round;
    float MiterLimit = 4.0f;  // in multiples of AbsWidth

    // Strokes every path of the given line style (all for a negative one).
    void GenerateStroke(const GMvCompoundShape& source, SInt32 lineStyle, GMvCompoundShape* target, bool twoSided);
    // The same for one path, whatever its line style.
    void StrokePath(const GMvCompoundShape& source, const GMvCompoundPath& path, GMvCompoundShape* target,
                    bool twoSided);

    // Points of an arc of half a turn or less at this width and tolerance.
    static int ArcSteps(float radius, float tolerance, float angle);

private:
    struct Vec { float x, y; };

    void StrokePolyline(GMvCompoundShape* target, bool twoSided);
    void CalcCap(const Vec& p0, const Vec& p1, float len, SInt32 cap);
    void CalcJoin(const Vec& p0, const Vec& p1, const Vec& p2, float len1, float len2);
    void CalcMiter(const Vec& p0, const Vec& p1, const Vec& p2, const Vec& e1, const Vec& e2, SInt32 kind,
                   float limit, float eps, float dbevel);
    void CalcArc(const Vec& center, const Vec& d1, const Vec& d2);
    void Emit(float x, float y) { pTarget->LineTo(x, y); }
    Vec At(UPInt i) const { return Vec{Polyline[i].x, Polyline[i].y}; }

    GMvStrokePolyline Polyline;
    GMvCompoundShape* pTarget = nullptr;
    float Tolerance = 1.0f;
};
