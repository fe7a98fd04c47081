// GMvDrawingContext: what the drawing API has drawn into one character. Pen
// moves and style changes become packed paths of an editable shape with its
// own fill and line style arrays; that shape is displayed, hit-tested and
// measured like any other.
//
// Every fill change begins a new sub-shape (drawn above the earlier ones)
// once something was drawn with the previous fill; line-style changes and
// pen moves only begin a new path. Style arrays only grow between clears.
//
// Coordinates arrive in twips and are truncated to whole twips; values that
// are not finite count as 0 and larger ones are clamped, so that deltas
// between points always fit the packer's 32 bits.
//
// A drawn shape never carries the textured-fill mark a loaded shape gets
// from its gradient or bitmap fills: on a renderer without textured
// Gouraud fills its strokes keep their edge anti-aliasing, and only the
// mesh set's layers with such fills are drawn plain.
#pragma once

#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Shapes/GMvShape.h"

class GMvDrawingContext : public GRefCountBase<GMvDrawingContext>
{
public:
    GMvDrawingContext();
    ~GMvDrawingContext() override;

    void Clear();
    void MoveTo(float x, float y);
    void LineTo(float x, float y);
    void CurveTo(float cx, float cy, float ax, float ay);
    // Closes a filled path, packs it and starts the next one at the pen;
    // with newShape, the path after this one starts a new sub-shape. False
    // (and nothing changes) when the current path has no edges.
    bool NewPath(bool newShape);

    // scaleMode: the line-style scale bits (0, 2, 4, 6); caps: 0x00 round,
    // 0x40 none, 0x80 square; joins: 0x00 round, 0x10 bevel, 0x20 miter.
    void SetLineStyle(float width, UInt32 color, bool pixelHinting, UInt32 scaleMode, UInt32 caps, UInt32 joins,
                      float miterLimit);
    bool SameLineStyle(float width, UInt32 color, bool pixelHinting, UInt32 scaleMode, UInt32 caps, UInt32 joins,
                       float miterLimit) const;
    void SetNoLine();
    bool NoLineStyle() const;
    // The fill of the current line style for a line gradient; a line style
    // already used by edges is copied first so that they keep the plain one.
    GMvFillStyle* GetCurrentLineFill();

    GMvFillStyle* BeginFill();
    GMvFillStyle* BeginSolidFill(UInt32 color);
    // The matrix maps image pixels and is turned into twips.
    GMvFillStyle* BeginBitmapFill(UByte fillType, GMvResource* image, const GMatrix2D& matrix);
    void EndFill();
    // Packs the current path as it stands (text decorations).
    void AddCurrentPath();
    void SetShapeFlag(bool nonZero);

    // Draws what was drawn, with the params' context, matrix, colour
    // transform and blend mode (a mask without edge anti-aliasing).
    void Display(struct GMvDisplayParams& params, bool isMask, GMvScale9GridInfo* scale9 = nullptr,
                 const void* character = nullptr);

    GRectF GetBounds();
    bool PointTest(const GPointF& point, bool testShape, const GMvScale9GridInfo* scale9 = nullptr);

    GMvShapeWithStyles* GetShape() const { return pShape; }
    const GMvPathPacker& GetPacker() const { return Packer; }

private:
    void PackCurrent();
    static SInt32 ToTwips(float v);

    GMvShapeWithStyles* pShape;  // one reference
    GMvPathPacker Packer;
    GMvFillStyle Fill;
    GMvLineStyle Line;
    bool NewShapePending = false;
    bool LineStyleFresh = false;
};
