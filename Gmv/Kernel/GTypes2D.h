// Point and rectangle value types of the movie player.
#pragma once

// Coordinates start at zero; == compares exactly, with no tolerance for float rounding.
template <class T>
struct GPoint
{
    T x = 0, y = 0;
    constexpr GPoint() = default;
    constexpr GPoint(T px, T py) : x(px), y(py) {}
    bool operator==(const GPoint& o) const { return x == o.x && y == o.y; }
};

// Held as edges: GRect(10, 20, 30, 60) has Width 20 and Height 40, and Right below Left gives a
// negative width for signed or float T.
template <class T>
struct GRect
{
    T Left = 0, Top = 0, Right = 0, Bottom = 0;
    constexpr GRect() = default;
    constexpr GRect(T l, T t, T r, T b) : Left(l), Top(t), Right(r), Bottom(b) {}
    T Width() const { return Right - Left; }
    T Height() const { return Bottom - Top; }
    bool operator==(const GRect& o) const { return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom; }
};

typedef GPoint<float> GPointF;
typedef GRect<float> GRectF;
