/*
 * Collects drawing commands in a path packer and turns them into a shape with styles: coordinates
 * pass through ToTwips, line and fill styles are appended to the shape's arrays and chosen in the
 * packer by a 1-based index with 0 for none, and NewPath moves each finished path into the shape.
 * Bounds, point tests and display flush the pending path first, so they see the edges drawn so
 * far.
 */
#include "Gmv/Shapes/GMvDrawingContext.h"

#include "Gmv/Kernel/GSaturate.h"

#include "Gmv/Shapes/GMvMeshSet.h"

#include <cmath>

// The context holds the reference made here; Clear and the destructor release it.
GMvDrawingContext::GMvDrawingContext() : pShape(new GMvShapeWithStyles(GMvPathAllocator::DefaultPageSize))
{
    Packer.Reset();
}

GMvDrawingContext::~GMvDrawingContext()
{
    pShape->Release();
}

SInt32 GMvDrawingContext::ToTwips(float v)
{
    // Truncated towards zero, within 2^29 twips either way; NaN gives 0.
    return GSaturate<SInt32>(v, -(1 << 29), 1 << 29);
}

void GMvDrawingContext::Clear()
{
    Packer.Reset();
    pShape->Release();
    pShape = new GMvShapeWithStyles(GMvPathAllocator::DefaultPageSize);
    NewShapePending = false;
}

void GMvDrawingContext::MoveTo(float x, float y)
{
    Packer.SetMoveTo(ToTwips(x), ToTwips(y));
}

void GMvDrawingContext::LineTo(float x, float y)
{
    Packer.LineToAbs(ToTwips(x), ToTwips(y));
    // Drawn edges now use the current line style, so GetCurrentLineFill will append a copy rather
    // than change the style they drew with.
    LineStyleFresh = false;
}

void GMvDrawingContext::CurveTo(float cx, float cy, float ax, float ay)
{
    Packer.CurveToAbs(ToTwips(cx), ToTwips(cy), ToTwips(ax), ToTwips(ay));
    LineStyleFresh = false;
}

void GMvDrawingContext::PackCurrent()
{
    Packer.PackPath(pShape->GetAllocator(), pShape->GetPathData());
}

bool GMvDrawingContext::NewPath(bool newShape)
{
    // With no edges nothing is packed; a MoveTo alone leaves the shape as it was.
    if (Packer.GetEdgeCount() == 0)
        return false;
    if (Packer.GetFill0())
        Packer.ClosePath();
    // When the previous NewPath asked for a new shape, an empty packer marked as one is packed
    // first to separate the shapes.
    if (NewShapePending) {
        GMvPathPacker separator;
        separator.SetNewShape(true);
        separator.PackPath(pShape->GetAllocator(), pShape->GetPathData());
    }
    PackCurrent();
    pShape->ClearMeshCache();
    // Packing changed the path data, so cached meshes and bounds are stale; Display recomputes the
    // bounds.
    pShape->SetFlag(GMvShapeBase::Flag_ValidBounds, false);
    // The next path starts where this one ended.
    Packer.SetMoveTo(Packer.GetCurrentX(), Packer.GetCurrentY());
    NewShapePending = newShape;
    return true;
}

void GMvDrawingContext::AddCurrentPath()
{
    if (Packer.GetEdgeCount())
        PackCurrent();
}

void GMvDrawingContext::SetLineStyle(float width, UInt32 color, bool pixelHinting, UInt32 scaleMode, UInt32 caps,
                                     UInt32 joins, float miterLimit)
{
    // Clamped to 0..65535, then truncated: 2.7 gives 2, and NaN fails both tests and gives 0.
    float w = width > 65535.0f ? 65535.0f : width > 0 ? width : 0;
    Line.SetWidth(UInt16(w));
    Line.SetColor(GColor(color));
    UInt16 keep = UInt16(Line.GetFlags() & ~(GMvLineStyle::Line_PixelHinting | GMvLineStyle::Line_ScaleMask |
                                             GMvLineStyle::Line_JoinMask | GMvLineStyle::Line_StartCapMask |
                                             GMvLineStyle::Line_EndCapMask));
    // The start cap is taken from caps as given and the end cap from caps shifted left by two.
    Line.SetFlags(UInt16(keep | (pixelHinting ? GMvLineStyle::Line_PixelHinting : 0) |
                         (scaleMode & GMvLineStyle::Line_ScaleMask) | (joins & GMvLineStyle::Line_JoinMask) |
                         (caps & GMvLineStyle::Line_StartCapMask) | ((caps << 2) & GMvLineStyle::Line_EndCapMask)));
    Line.SetMiterLimit(miterLimit);
    pShape->GetLineStyleArray().PushBack(Line);
    Packer.SetLine(UInt32(pShape->GetLineStyleArray().GetSize()));
    LineStyleFresh = true;
}

bool GMvDrawingContext::SameLineStyle(float width, UInt32 color, bool pixelHinting, UInt32 scaleMode, UInt32 caps,
                                      UInt32 joins, float miterLimit) const
{
    const GMvLineStyleArray& lines = pShape->GetLineStyleArray();
    // The comparison is with the style appended last, which SetLineStyle also selects.
    if (!lines.GetSize() || !Packer.GetLine())
        return false;
    const GMvLineStyle& last = lines.Back();
    float w = width > 65535.0f ? 65535.0f : width > 0 ? width : 0;
    UInt16 flags = last.GetFlags();
    return !last.HasComplexFill() && last.GetColor().Raw == color && last.GetWidth() == UInt16(w) &&
           ((flags & GMvLineStyle::Line_PixelHinting) != 0) == pixelHinting &&
           (flags & GMvLineStyle::Line_ScaleMask) == (scaleMode & GMvLineStyle::Line_ScaleMask) &&
           (flags & GMvLineStyle::Line_StartCapMask) == (caps & GMvLineStyle::Line_StartCapMask) &&
           (flags & GMvLineStyle::Line_JoinMask) == (joins & GMvLineStyle::Line_JoinMask) &&
           last.GetMiterLimit() == miterLimit;
}

void GMvDrawingContext::SetNoLine()
{
    Packer.SetLine(0);
    LineStyleFresh = false;
}

bool GMvDrawingContext::NoLineStyle() const
{
    return !pShape->GetLineStyleArray().GetSize() || !Packer.GetLine();
}

GMvFillStyle* GMvDrawingContext::GetCurrentLineFill()
{
    GMvLineStyleArray& lines = pShape->GetLineStyleArray();
    // The last style is reused only if it was just set and not yet drawn with; otherwise a copy of
    // Line is appended and selected, so earlier edges keep their line fill.
    if (!LineStyleFresh || !lines.GetSize()) {
        lines.PushBack(Line);
        Packer.SetLine(UInt32(lines.GetSize()));
    }
    return lines.Back().GetComplexFill();
}

GMvFillStyle* GMvDrawingContext::BeginSolidFill(UInt32 color)
{
    Fill = GMvFillStyle();
    Fill.SetColor(GColor(color));
    GMvFillStyleArray& fills = pShape->GetFillStyleArray();
    // On a failed push null is returned and the packer's fills stay unchanged.
    if (!fills.PushBack(Fill))
        return nullptr;
    // The new fill goes to fill 0 and fill 1 is cleared.
    Packer.SetFill0(UInt32(fills.GetSize()));
    Packer.SetFill1(0);
    return &fills.Back();
}

GMvFillStyle* GMvDrawingContext::BeginFill()
{
    return BeginSolidFill(0);
}

GMvFillStyle* GMvDrawingContext::BeginBitmapFill(UByte fillType, GMvResource* image, const GMatrix2D& matrix)
{
    GMvFillStyle* fill = BeginFill();
    if (fill)
        fill->SetImageFill(fillType, image, matrix);
    return fill;
}

void GMvDrawingContext::EndFill()
{
    Packer.SetFill0(0);
    Packer.SetFill1(0);
}

void GMvDrawingContext::SetShapeFlag(bool nonZero)
{
    pShape->SetFlag(GMvShapeBase::Flag_NonZeroFill, nonZero);
}

GRectF GMvDrawingContext::GetBounds()
{
    // Flushes the pending path and has the next edges start a new shape.
    NewPath(true);
    return pShape->ComputeBound();
}

bool GMvDrawingContext::PointTest(const GPointF& point, bool testShape, const GMvScale9GridInfo* scale9)
{
    // Flushes the pending path first, so the test sees every edge drawn so far.
    NewPath(true);
    return pShape->DefPointTestLocal(point, testShape, scale9);
}

void GMvDrawingContext::Display(GMvDisplayParams& params, bool isMask, GMvScale9GridInfo* scale9,
                                const void* character)
{
    // Flushes without starting a new shape, so later edges continue the same one.
    NewPath(false);
    if (!pShape->GetFillStyleArray().GetSize() && !pShape->GetLineStyleArray().GetSize())
        return;
    // Bounds are recomputed only while the flag is clear, as NewPath leaves it.
    if (!(pShape->GetFlags() & GMvShapeBase::Flag_ValidBounds)) {
        pShape->SetShapeBounds(pShape->ComputeBound());
        pShape->SetFlag(GMvShapeBase::Flag_ValidBounds, true);
    }
    pShape->Display(params, isMask, scale9, character);
}
