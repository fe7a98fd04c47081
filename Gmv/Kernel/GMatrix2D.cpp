/*
 * Implements the 2x3 affine matrix: composition, inversion, interpolation, mapping of points and
 * rectangles, and scale and rotation queries. SetParallelogramToParallelogram is built from
 * SetInverse and Append.
 */
#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GStd.h"

#include <cmath>
#include <utility>

// Constant-initialised (constexpr constructor): valid before any static constructor runs.
const GMatrix2D GMatrix2D::Identity{};

void GMatrix2D::Swap(GMatrix2D& other)
{
    std::swap(M, other.M);
}

GMatrix2D& GMatrix2D::Prepend(const GMatrix2D& m)
{
    // The copy keeps the old values, because M[0][0] is overwritten before M[0][1]'s formula reads
    // the old column; it also lets m be *this.
    GMatrix2D t = *this;
    M[0][0] = t.M[0][0] * m.M[0][0] + t.M[0][1] * m.M[1][0];
    M[1][0] = t.M[1][0] * m.M[0][0] + t.M[1][1] * m.M[1][0];
    M[0][1] = t.M[0][0] * m.M[0][1] + t.M[0][1] * m.M[1][1];
    M[1][1] = t.M[1][0] * m.M[0][1] + t.M[1][1] * m.M[1][1];
    M[0][2] = t.M[0][0] * m.M[0][2] + t.M[0][1] * m.M[1][2] + t.M[0][2];
    M[1][2] = t.M[1][0] * m.M[0][2] + t.M[1][1] * m.M[1][2] + t.M[1][2];
    return *this;
}

GMatrix2D& GMatrix2D::Append(const GMatrix2D& m)
{
    GMatrix2D t = *this;
    M[0][0] = m.M[0][0] * t.M[0][0] + m.M[0][1] * t.M[1][0];
    M[1][0] = m.M[1][0] * t.M[0][0] + m.M[1][1] * t.M[1][0];
    M[0][1] = m.M[0][0] * t.M[0][1] + m.M[0][1] * t.M[1][1];
    M[1][1] = m.M[1][0] * t.M[0][1] + m.M[1][1] * t.M[1][1];
    M[0][2] = m.M[0][0] * t.M[0][2] + m.M[0][1] * t.M[1][2] + m.M[0][2];
    M[1][2] = m.M[1][0] * t.M[0][2] + m.M[1][1] * t.M[1][2] + m.M[1][2];
    return *this;
}

GMatrix2D& GMatrix2D::SetInverse(const GMatrix2D& src)
{
    GMatrix2D m = src; // src may be this
    float det = m.M[0][0] * m.M[1][1] - m.M[1][0] * m.M[0][1];
    // Only an exactly zero determinant takes the fallback. For example, Scaling(0, 2) has
    // determinant 0, so the result is a pure translation by the negated offsets.
    if (det == 0.0f) {
        *this = GMatrix2D(1, 0, -m.M[0][2], 0, 1, -m.M[1][2]);
        return *this;
    }
    float inv = 1.0f / det;
    M[0][0] = m.M[1][1] * inv;
    M[1][1] = m.M[0][0] * inv;
    M[0][1] = -m.M[0][1] * inv;
    M[1][0] = -m.M[1][0] * inv;
    // The inverse translation is minus the new 2x2 part applied to the old offset. For Scaling(2,
    // 4) with offset (10, 20), M[0][2] = -(0.5*10) = -5 and M[1][2] = -(0.25*20) = -5.
    M[0][2] = -(M[0][0] * m.M[0][2] + M[0][1] * m.M[1][2]);
    M[1][2] = -(M[1][0] * m.M[0][2] + M[1][1] * m.M[1][2]);
    return *this;
}

GMatrix2D& GMatrix2D::SetLerp(const GMatrix2D& a, const GMatrix2D& b, float t)
{
    // Works element by element, so a and b may be *this. The 2x2 part is not kept a pure rotation:
    // halfway between the identity and a 90-degree rotation, GetXScale gives about 0.707.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            M[r][c] = a.M[r][c] + (b.M[r][c] - a.M[r][c]) * t;
    return *this;
}

void GMatrix2D::Transform(GPointF* out, const GPointF& in) const
{
    float x = in.x, y = in.y;
    out->x = M[0][0] * x + M[0][1] * y + M[0][2];
    out->y = M[1][0] * x + M[1][1] * y + M[1][2];
}

// Leaves out the translation column, for directions and sizes rather than positions.
void GMatrix2D::TransformVector(GPointF* out, const GPointF& in) const
{
    float x = in.x, y = in.y;
    out->x = M[0][0] * x + M[0][1] * y;
    out->y = M[1][0] * x + M[1][1] * y;
}

void GMatrix2D::TransformByInverse(GPointF* out, const GPointF& in) const
{
    // Rebuilds the inverse on every call; for many points, keeping GetInverse's result saves that
    // work.
    GetInverse().Transform(out, in);
}

void GMatrix2D::EncloseTransform(GRectF* out, const GRectF& in) const
{
    GPointF p[4];
    Transform(&p[0], GPointF(in.Left, in.Top));
    Transform(&p[1], GPointF(in.Right, in.Top));
    Transform(&p[2], GPointF(in.Right, in.Bottom));
    Transform(&p[3], GPointF(in.Left, in.Bottom));
    // The bounds start at the first corner and widen over the other three. All four corners are
    // needed because a rotation or a flip can carry any corner to any side.
    GRectF r(p[0].x, p[0].y, p[0].x, p[0].y);
    for (int i = 1; i < 4; ++i) {
        r.Left = std::fmin(r.Left, p[i].x);
        r.Right = std::fmax(r.Right, p[i].x);
        r.Top = std::fmin(r.Top, p[i].y);
        r.Bottom = std::fmax(r.Bottom, p[i].y);
    }
    *out = r;
}

double GMatrix2D::GetXScale() const
{
    // This is the length of the image of the unit x vector, the first column, computed in double.
    // A 30-degree rotation scaled by 2 gives 2.
    return std::sqrt((double)M[0][0] * M[0][0] + (double)M[1][0] * M[1][0]);
}

double GMatrix2D::GetYScale() const
{
    return std::sqrt((double)M[0][1] * M[0][1] + (double)M[1][1] * M[1][1]);
}

double GMatrix2D::GetRotation() const
{
    // Returns the angle of the first column in radians, in the range -pi to pi.
    return std::atan2((double)M[1][0], (double)M[0][0]);
}

float GMatrix2D::GetMaxScale() const
{
    // The squared lengths are compared first, so only one square root is taken.
    float a = M[0][0] * M[0][0] + M[1][0] * M[1][0];
    float b = M[0][1] * M[0][1] + M[1][1] * M[1][1];
    return std::sqrt(a > b ? a : b);
}

bool GMatrix2D::IsValid() const
{
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(M[r][c] >= -3.4028235e38f && M[r][c] <= 3.4028235e38f))
                return false;
    return true;
}

void GMatrix2D::Format(char* buffer) const
{
    // The translation is divided by 20 to show pixels, and 512 is passed as the buffer size, so
    // the caller's buffer must hold that many bytes.
    G_sprintf(buffer, 512, "| %4.4f %4.4f %4.4f |\n| %4.4f %4.4f %4.4f |\n", M[0][0], M[0][1],
              M[0][2] / 20.0f, M[1][0], M[1][1], M[1][2] / 20.0f);
}

GMatrix2D& GMatrix2D::SetParallelogramToParallelogram(const GPointF* s, const GPointF* d)
{
    // The columns hold the two edge vectors from point 0 and the translation is point 0, so this
    // maps (0,0), (1,0), (0,1) onto s[0], s[1], s[2]. Inverting it and then appending dest sends
    // each s[i] to d[i].
    GMatrix2D source(s[1].x - s[0].x, s[2].x - s[0].x, s[0].x, s[1].y - s[0].y, s[2].y - s[0].y, s[0].y);
    GMatrix2D dest(d[1].x - d[0].x, d[2].x - d[0].x, d[0].x, d[1].y - d[0].y, d[2].y - d[0].y, d[0].y);
    SetInverse(source);
    Append(dest);
    return *this;
}

GMatrix2D& GMatrix2D::SetRectToParallelogram(float x1, float y1, float x2, float y2, const GPointF* d)
{
    // A rectangle of zero width or height makes the source singular, and SetInverse then falls
    // back to its translation-only result.
    GPointF s[3] = {GPointF(x1, y1), GPointF(x2, y1), GPointF(x2, y2)};
    return SetParallelogramToParallelogram(s, d);
}

bool GMatrix2D::operator==(const GMatrix2D& o) const
{
    // The comparison is exact per element, so 0 equals -0 and any NaN element makes the matrices
    // unequal.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            if (M[r][c] != o.M[r][c])
                return false;
    return true;
}
