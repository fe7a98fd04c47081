// GMvScale9GridInfo: one scale-9 grid situation and the nine affine matrices
// that distort what is drawn under it: the grid owner's corners keep their
// size in its parent's coordinates, its edges stretch in one direction only
// and its centre in both. Shapes move their vertices, bounds and hit-test
// points through it; mesh sets key their cache on it and draw clipped bitmap
// fills of image shapes as nine bitmap slices.
#pragma once

#include "Gmv/Kernel/GArray.h"
#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Kernel/GTypes2D.h"

class GMvCompoundShape;
class GMvFillStyle;

class GMvScale9GridInfo : public GRefCountBase<GMvScale9GridInfo>
{
public:
    enum { KeySize = 19 };
    // A gradient or bitmap fill's extent under the grid and the matrix that
    // makes its texture follow the distortion.
    struct StyleRecord
    {
        float X1 = 1e30f, Y1 = 1e30f, X2 = -1e30f, Y2 = -1e30f;
        GMatrix2D Matrix;
        bool IsEmpty() const { return !(X1 < X2 && Y1 < Y2); }
    };

    // grid: in the owner's coordinates; shapeMatrix S: the owner's own matrix;
    // viewMatrix V: from the drawn character to the owner; bounds: the
    // owner's bounds in its own coordinates.
    GMvScale9GridInfo(const GRectF& grid, const GMatrix2D& shapeMatrix, const GMatrix2D& viewMatrix, float pixelScale,
                      const GRectF& bounds);

    void Prepare();
    // Moves a point of the drawn character; returns the region used (0-8).
    int TransformPoint(float* x, float* y) const;
    GRectF TransformRect(const GRectF& r) const;
    void ComputeStyleBounds(const GMvCompoundShape& shape, const GMvFillStyle* fills, UPInt fillCount);
    void ComputeStyleMatrices();

    // The nine slices of an image (its rectangle in the drawn character's
    // coordinates) that lie inside the grid's cells, moved by the grid and
    // times scale.
    void MakeImageRecord(struct GMvScale9ImageRecord* record, const GRectF& image, float scale, SInt32 fillStyle) const;

    // The 19 values a mesh set compares to reuse its tessellation.
    void GetKey(float key[KeySize]) const;

    bool IsViewPlain() const { return ViewIsPlain; }
    const GMatrix2D& GetViewMatrix() const { return View; }
    const GMatrix2D& GetRegionMatrix(int i) const { return Region[i]; }
    const GRectF& GetInner() const { return Inner; }
    const GRectF& GetBounds() const { return Bounds; }
    const garray<StyleRecord>& GetStyleRecords() const { return Styles; }

private:
    GRectF Grid;  // x, y, width, height stored as left, top, right = x + w, bottom = y + h
    GMatrix2D Shape;
    GMatrix2D View;
    float PixelScale;
    GRectF Bounds;
    bool ViewIsPlain = false;
    GRectF Inner;
    GMatrix2D Back;
    GMatrix2D Region[9];
    garray<StyleRecord> Styles;
};
