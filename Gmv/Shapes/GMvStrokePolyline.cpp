/*
 * Builds and cleans the point list that a stroker outlines. AddPoint merges a point into the next
 * one when they lie within MergeDistance, and records each point's distance to its successor.
 * Close then settles whether the list is a ring and trims repeated points at its ends.
 */
#include "Gmv/Shapes/GMvStrokePolyline.h"

#include <cmath>

float GMvStrokePolyline::Distance(const GMvStrokeVertex& a, float x, float y)
{
    float dx = x - a.x, dy = y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The check is one step late: the point added last is compared with the one before it only when
// the next point arrives, and is dropped if close. For example, (0,0), (0,0.00005), then (1,0)
// leaves (0,0) and (1,0). The new point's dist stays 0 until a later call.
void GMvStrokePolyline::AddPoint(float x, float y)
{
    UPInt n = Points.GetSize();
    if (n >= 2) {
        GMvStrokeVertex& before = Points[n - 2];
        const GMvStrokeVertex& last = Points[n - 1];
        before.dist = Distance(before, last.x, last.y);
        if (!(before.dist > MergeDistance))
            Points.PopBack();
    }
    GMvStrokeVertex v = {x, y, 0};
    Points.PushBack(v);
}

// Keeps the last point and drops the one before it, so it needs at least two points.
void GMvStrokePolyline::RemoveBeforeLast()
{
    UPInt n = Points.GetSize();
    Points[n - 2] = Points[n - 1];
    Points.PopBack();
}

// forceClose drops a last point that sits on the one before it and appends the first point. Worked
// example: the square (0,0), (1,0), (1,1), (0,1) gets (0,0) appended, is found to be a ring, and
// the final loop pops that duplicate. That leaves four points, with the dist of (0,1) equal to 1.
void GMvStrokePolyline::Close(bool forceClose)
{
    Closed = false;
    if (forceClose && Points.GetSize()) {
        UPInt n = Points.GetSize();
        if (n >= 2 && !(Distance(Points[n - 2], Points[n - 1].x, Points[n - 1].y) > MergeDistance))
            Points.PopBack();
        GMvStrokeVertex first = Points[0];
        AddPoint(first.x, first.y);
    }
    if (Points.GetSize() > 1) {
        GMvStrokeVertex& last = Points.Back();
        last.dist = Distance(last, Points[0].x, Points[0].y);
        Closed = !(last.dist > MergeDistance);
        // Points just before the last one that lie within MergeDistance of it are removed, and the
        // last point is kept.
        while (Points.GetSize() > 1) {
            UPInt n = Points.GetSize();
            GMvStrokeVertex& before = Points[n - 2];
            before.dist = Distance(before, Points[n - 1].x, Points[n - 1].y);
            if (before.dist > MergeDistance)
                break;
            RemoveBeforeLast();
        }
    }
    if (Closed) {
        while (Points.GetSize() > 2) {
            GMvStrokeVertex& last = Points.Back();
            last.dist = Distance(last, Points[0].x, Points[0].y);
            if (last.dist > MergeDistance)
                break;
            Points.PopBack();
        }
        // Fewer than three distinct points cannot form a ring.
        if (Points.GetSize() < 3)
            Closed = false;
    }
}
