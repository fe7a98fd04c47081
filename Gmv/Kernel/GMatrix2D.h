// GMatrix2D: 2D affine transform, x' = M00 x + M01 y + M02, y' = M10 x + M11 y + M12
// (translation in twips where the movie uses twips).
#pragma once

#include "Gmv/Kernel/GTypes2D.h"

class GMatrix2D
{
public:
    float M[2][3];

    constexpr GMatrix2D() : M{{1, 0, 0}, {0, 1, 0}} {}
    constexpr GMatrix2D(float m00, float m01, float m02, float m10, float m11, float m12)
        : M{{m00, m01, m02}, {m10, m11, m12}} {}

    static const GMatrix2D Identity; // constant-initialised
    static GMatrix2D Translation(float x, float y) { return GMatrix2D(1, 0, x, 0, 1, y); }
    static GMatrix2D Scaling(float sx, float sy) { return GMatrix2D(sx, 0, 0, 0, sy, 0); }

    void SetIdentity() { *this = GMatrix2D(); }
    void Swap(GMatrix2D& other);
    // this = this * m (m applied first).
    GMatrix2D& Prepend(const GMatrix2D& m);
    // this = m * this (this applied first).
    GMatrix2D& Append(const GMatrix2D& m);
    // Inverse of m; a singular m gives the identity with its translation negated.
    GMatrix2D& SetInverse(const GMatrix2D& m);
    GMatrix2D GetInverse() const { GMatrix2D r; r.SetInverse(*this); return r; }
    GMatrix2D& SetLerp(const GMatrix2D& a, const GMatrix2D& b, float t);

    void Transform(GPointF* out, const GPointF& in) const;
    GPointF Transform(const GPointF& in) const { GPointF r; Transform(&r, in); return r; }
    void TransformVector(GPointF* out, const GPointF& in) const;
    void TransformByInverse(GPointF* out, const GPointF& in) const;
    // Bounding rectangle of the four transformed corners.
    void EncloseTransform(GRectF* out, const GRectF& in) const;

    float GetDeterminant() const { return M[0][0] * M[1][1] - M[1][0] * M[0][1]; }
    bool DoesFlip() const { return GetDeterminant() < 0; }
    float GetX() const { return M[0][2]; }
    float GetY() const { return M[1][2]; }
    double GetXScale() const;
    double GetYScale() const;
    double GetRotation() const;
    float GetMaxScale() const;
    // Every element finite and within the float range.
    bool IsValid() const;

    // "| a b tx |\n| c d ty |\n" with the translation in pixels (twips / 20).
    void Format(char* buffer) const;

    // Maps the source points onto the destination points.
    GMatrix2D& SetParallelogramToParallelogram(const GPointF* source3, const GPointF* dest3);
    // Maps (x1, y1), (x2, y1), (x2, y2) onto the destination points.
    GMatrix2D& SetRectToParallelogram(float x1, float y1, float x2, float y2, const GPointF* dest3);

    bool operator==(const GMatrix2D& o) const;
    bool operator!=(const GMatrix2D& o) const { return !(*this == o); }
};

