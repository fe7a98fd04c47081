/*
 * Builds the nine cell matrices of a scale-9 grid and moves points, rectangles, fill extents and
 * image slices through them. Prepare must run after construction and before the other methods,
 * since TransformPoint reads the Inner, Region and Back that it fills. A point of the drawn
 * character goes through View into the owner's coordinates and picks a cell by where it lies
 * against Inner. It then goes through that cell's matrix into the parent space and returns through
 * Back, the combined inverses of Shape and View. ComputeStyleBounds fills Styles, and
 * ComputeStyleMatrices then turns each extent into a texture matrix.
 */
#include "Gmv/Shapes/GMvScale9Grid.h"

#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvFillStyle.h"
#include "Gmv/Shapes/GMvMeshSet.h"

#include <cmath>

GMvScale9GridInfo::GMvScale9GridInfo(const GRectF& grid, const GMatrix2D& shapeMatrix, const GMatrix2D& viewMatrix,
                                     float pixelScale, const GRectF& bounds)
    : Grid(grid), Shape(shapeMatrix), View(viewMatrix), PixelScale(pixelScale), Bounds(bounds)
{
}

void GMvScale9GridInfo::Prepare()
{
    // Only the linear part of View is checked, so a pure translation still counts as plain.
    ViewIsPlain = View.M[0][0] == 1 && View.M[0][1] == 0 && View.M[1][0] == 0 && View.M[1][1] == 1;
    Back = Shape.GetInverse();
    Back.Append(View.GetInverse());

    float gx1 = Grid.Left, gy1 = Grid.Top, gx2 = Grid.Right, gy2 = Grid.Bottom;
    // The outer rectangle always encloses the grid, if only by a sliver.
    float left = gx1 <= Bounds.Left ? gx1 - 0.1f : Bounds.Left;
    float top = gy1 <= Bounds.Top ? gy1 - 0.1f : Bounds.Top;
    float right = Bounds.Right <= gx2 ? gx2 + 0.1f : Bounds.Right;
    float bottom = Bounds.Bottom <= gy2 ? gy2 + 0.1f : Bounds.Bottom;

    GPointF p00 = Shape.Transform(GPointF(left, top));
    GPointF p30 = Shape.Transform(GPointF(right, top));
    GPointF p03 = Shape.Transform(GPointF(left, bottom));
    GPointF p33 = Shape.Transform(GPointF(right, bottom));
    // These are the drawn lengths of the top and right sides, against which the fixed borders are
    // measured so that they keep their own size in the parent.
    float topLength = std::hypot(p30.x - p00.x, p30.y - p00.y);
    float rightLength = std::hypot(p33.x - p30.x, p33.y - p30.y);

    // Fractions of the drawn width and height the fixed columns and rows take.
    auto fractions = [](float a, float b, float length, float* fa, float* fb) {
        *fa = length > 0 ? a / length : 0;
        *fb = length > 0 ? b / length : 0;
        // When the two borders would overlap, both shrink in proportion and leave a sliver for the
        // middle: 0.7 and 0.5 give d = 1.25, so the result is 0.56 and 0.4.
        if (*fa + *fb > 1) {
            float d = *fa + *fb + 0.05f;
            *fa /= d;
            *fb /= d;
        }
    };
    float fl, fr, ft, fb;
    // Example: grid columns 100..200 in bounds 0..300 under a Shape scale of 2 give topLength 600
    // and fl = fr = 1/6, so col = {0, 1/6, 5/6, 1}. Each corner column is then drawn 100 units
    // wide, as if unscaled.
    fractions(gx1 - left, right - gx2, topLength, &fl, &fr);
    fractions(gy1 - top, bottom - gy2, rightLength, &ft, &fb);
    const float col[4] = {0, fl, 1 - fr, 1};
    const float row[4] = {0, ft, 1 - fb, 1};
    auto lattice = [&](int i, int j) {
        return GPointF(p00.x + col[i] * (p30.x - p00.x) + row[j] * (p03.x - p00.x),
                       p00.y + col[i] * (p30.y - p00.y) + row[j] * (p03.y - p00.y));
    };
    const float xs[4] = {left, gx1, gx2, right};
    const float ys[4] = {top, gy1, gy2, bottom};
    // The region index is 3 * j + i, row by row, so 4 is the centre. Each cell rectangle in owner
    // coordinates is fitted by three corners onto its lattice parallelogram.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            GPointF dest[3] = {lattice(i, j), lattice(i + 1, j), lattice(i + 1, j + 1)};
            Region[3 * j + i].SetRectToParallelogram(xs[i], ys[j], xs[i + 1], ys[j + 1], dest);
        }
    Inner = GRectF(gx1, gy1, gx2, gy2);
}

int GMvScale9GridInfo::TransformPoint(float* x, float* y) const
{
    static const int RegionOf[16] = {4, 5, 7, 8, 3, 0, 6, 0, 1, 2, 0, 0, 0, 0, 0, 0};
    GPointF q = View.Transform(GPointF(*x, *y));
    // The bits are 1 for right of Inner, 2 for below, 4 for left and 8 for above. A point right of
    // and below Inner gives 3, which RegionOf turns into 8, the bottom-right cell. Impossible
    // pairs such as left with right fall to 0.
    int index = (q.x > Inner.Right) + 2 * (q.y > Inner.Bottom) + 4 * (q.x < Inner.Left) + 8 * (q.y < Inner.Top);
    int region = RegionOf[index];
    GPointF r = Back.Transform(Region[region].Transform(q));
    *x = r.x;
    *y = r.y;
    return region;
}

GRectF GMvScale9GridInfo::TransformRect(const GRectF& r) const
{
    // Only the four corners are moved, so the result is the box around them; it starts inverted
    // and the first corner sets it.
    float xs[4] = {r.Left, r.Right, r.Right, r.Left}, ys[4] = {r.Top, r.Top, r.Bottom, r.Bottom};
    GRectF out(1e30f, 1e30f, -1e30f, -1e30f);
    for (int i = 0; i < 4; ++i) {
        TransformPoint(&xs[i], &ys[i]);
        out.Left = std::fmin(out.Left, xs[i]);
        out.Top = std::fmin(out.Top, ys[i]);
        out.Right = std::fmax(out.Right, xs[i]);
        out.Bottom = std::fmax(out.Bottom, ys[i]);
    }
    return out;
}

void GMvScale9GridInfo::ComputeStyleBounds(const GMvCompoundShape& shape, const GMvFillStyle* fills, UPInt fillCount)
{
    for (UPInt p = 0, n = shape.GetPathCount(); p < n; ++p) {
        const GMvCompoundPath& path = shape.GetPath(p);
        for (SInt32 fill : {path.LeftFill, path.RightFill}) {
            if (fill < 0 || UPInt(fill) >= fillCount)
                continue;
            UByte type = fills[fill].GetType();
            if (!(type & (GMvFillStyle::FillBit_Gradient | GMvFillStyle::FillBit_Bitmap)))
                continue;
            // Styles is sized to fillCount on first need and indexed by fill style; if the resize
            // fails the method stops and Styles stays empty.
            if (Styles.GetSize() == 0 && !Styles.Resize(fillCount))
                return;
            StyleRecord& r = Styles[fill];
            shape.ExpandPathBounds(path, &r.X1, &r.Y1, &r.X2, &r.Y2);
        }
    }
}

void GMvScale9GridInfo::ComputeStyleMatrices()
{
    for (UPInt i = 0; i < Styles.GetSize(); ++i) {
        StyleRecord& r = Styles[i];
        if (r.IsEmpty())
            continue;
        // Three corners of the extent, each moved through its own cell, fix the affine matrix, so
        // a fill spanning several cells follows the grid only as far as one affine map can.
        GPointF d[3] = {GPointF(r.X1, r.Y1), GPointF(r.X2, r.Y1), GPointF(r.X2, r.Y2)};
        for (GPointF& p : d)
            TransformPoint(&p.x, &p.y);
        r.Matrix.SetRectToParallelogram(r.X1, r.Y1, r.X2, r.Y2, d);
    }
}

void GMvScale9GridInfo::GetKey(float key[KeySize]) const
{
    // The key holds the grid as position and size, the linear part of Shape only, all of View,
    // then PixelScale and Bounds. A change in Shape's translation alone keeps the same key.
    const float values[KeySize] = {Grid.Left,      Grid.Top,        Grid.Right - Grid.Left, Grid.Bottom - Grid.Top,
                                   Shape.M[0][0],  Shape.M[0][1],   Shape.M[1][0],          Shape.M[1][1],
                                   View.M[0][0],   View.M[0][1],    View.M[0][2],           View.M[1][0],
                                   View.M[1][1],   View.M[1][2],    PixelScale,             Bounds.Left,
                                   Bounds.Top,     Bounds.Right,    Bounds.Bottom};
    for (int i = 0; i < KeySize; ++i)
        key[i] = values[i];
}

void GMvScale9GridInfo::MakeImageRecord(GMvScale9ImageRecord* record, const GRectF& image, float scale,
                                        SInt32 fillStyle) const
{
    record->InverseScale = 1.0f / scale;
    record->FillStyle = fillStyle;
    record->Count = 0;
    const float xs[4] = {Bounds.Left, Inner.Left, Inner.Right, Bounds.Right};
    const float ys[4] = {Bounds.Top, Inner.Top, Inner.Bottom, Bounds.Bottom};
    GMatrix2D toCharacter = View.GetInverse();
    float w = image.Width(), h = image.Height();
    if (!(w > 0) || !(h > 0))
        return;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            GPointF a = toCharacter.Transform(GPointF(xs[i], ys[j]));
            GPointF b = toCharacter.Transform(GPointF(xs[i + 1], ys[j + 1]));
            // Each cell, mapped back into character coordinates, is clipped to the image; empty
            // intersections and anything past nine slices are dropped.
            float x1 = std::fmax(std::fmin(a.x, b.x), image.Left), x2 = std::fmin(std::fmax(a.x, b.x), image.Right);
            float y1 = std::fmax(std::fmin(a.y, b.y), image.Top), y2 = std::fmin(std::fmax(a.y, b.y), image.Bottom);
            if (!(x2 > x1 && y2 > y1) || record->Count >= 9)
                continue;
            GRenderer::BitmapDesc& d = record->Bitmaps[record->Count++];
            float cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
            // The slice corners move through the grid and are scaled for output, while the texture
            // coordinates are the slice's share of the image, from 0 to 1.
            TransformPoint(&cx1, &cy1);
            TransformPoint(&cx2, &cy2);
            d.Coords = GRectF(cx1 * scale, cy1 * scale, cx2 * scale, cy2 * scale);
            d.TextureCoords = GRectF((x1 - image.Left) / w, (y1 - image.Top) / h, (x2 - image.Left) / w,
                                     (y2 - image.Top) / h);
            d.Color = GColor(0xFFFFFFFFu);
        }
}
