// GMvStrokePolyline: the polyline both strokers work on, with the rules that
// gather it from a compound shape's paths of one line style (paths that
// continue each other become one polyline, so they meet in a join rather
// than two caps) and clean it up (points within 0.0001 of each other merge;
// a polyline whose end returns to its start becomes a closed ring).
#pragma once

#include "Gmv/Kernel/GPodVector.h"
#include "Gmv/Shapes/GMvCompoundShape.h"

struct GMvStrokeVertex
{
    float x, y;
    float dist;  // to the next vertex (the first one, for a ring's last)
};

class GMvStrokePolyline
{
public:
    static constexpr float MergeDistance = 0.0001f;

    void Reset()
    {
        Points.Clear();
        Closed = false;
    }
    UPInt GetCount() const { return Points.GetSize(); }
    const GMvStrokeVertex& operator[](UPInt i) const { return Points[i]; }
    GMvStrokeVertex& operator[](UPInt i) { return Points[i]; }
    bool IsClosed() const { return Closed; }

    void AddPoint(float x, float y);
    // Merges the repeated points at the end and decides whether the polyline
    // is a ring; forceClose first makes it return to its start.
    void Close(bool forceClose);

    // Walks the paths of one line style (all paths for a negative one) and
    // calls finish() for every polyline gathered, after adding its points.
    template <class Finish>
    void Gather(const GMvCompoundShape& source, SInt32 lineStyle, Finish finish)
    {
        Reset();
        for (UPInt p = 0, np = source.GetPathCount(); p < np; ++p) {
            const GMvCompoundPath& path = source.GetPath(p);
            if ((lineStyle >= 0 && path.LineStyle != lineStyle) || path.VertexCount == 0)
                continue;
            UInt32 start = 0;
            const GMvCompoundVertex& first = source.GetPathVertex(path, 0);
            if (GetCount() && Distance(Points.Back(), first.x, first.y) <= MergeDistance) {
                start = 1;
            } else {
                if (GetCount())
                    finish();
                Reset();
            }
            for (UInt32 i = start; i < path.VertexCount; ++i) {
                const GMvCompoundVertex& v = source.GetPathVertex(path, i);
                AddPoint(v.x, v.y);
            }
        }
        if (GetCount() >= 2)
            finish();
    }

    static float Distance(const GMvStrokeVertex& a, float x, float y);

private:
    void RemoveBeforeLast();

    GPodBVector<GMvStrokeVertex, 6, 16> Points;
    bool Closed = false;
};
