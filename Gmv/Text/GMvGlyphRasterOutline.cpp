// The outline side of glyph rendering: the glyph shape as a compound shape,
// fitted to the pixel grid when the key asks for it, fed to the rasteriser.
#include "Gmv/Text/GMvGlyphRasterCache.h"

#include "Gmv/Loader/GMvFont.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvShape.h"

#include <algorithm>

// Turns one glyph outline into rasteriser paths at pixel size b, with x also scaled by f. Outlines
// that carry a hinting size, and glyphs that do not qualify for fitting, are only scaled. The rest
// pass through Fitter, which moves their horizontal edges onto pixel rows before the points reach
// Rasterizer.
void GMvGlyphRasterCache::AddOutline(const GMvShapeBase* shape, const GMvGlyphKey& key, unsigned b, unsigned f,
                                     GMvLog* log)
{
    GMvCompoundShape& cs = *Shape;
    // An outline its font hinted at one pixel size is built coarsely and
    // scaled for that size, never fitted again.
    if (const unsigned hinting = shape->GetHintingSize()) {
        shape->MakeCompoundShape(&cs, 10.0f);
        const float s = b / (hinting * 320.0f);
        Rasterizer.AddPaths(cs, f * s, s, 0, 0, -1);
        return;
    }
    // The tolerance argument shrinks as SlotHeight grows; a SlotHeight of 96 gives 8.
    shape->MakeCompoundShape(&cs, 0.5f * 1536.0f / (float)SlotHeight);

    // Fitting needs both key flags, b above 96, a font flagged with layout or as a device font,
    // and nonzero lower-case and capital tops. Any miss falls back to plain scaling.
    bool fit = (key.Flags & GMvGlyphKey::FlagExactSize) && (key.Flags & GMvGlyphKey::FlagFit) && b > 96;
    SInt32 lowerTop = 0, capitalTop = 0;
    if (fit) {
        const UInt32 flags = key.Font->GetFontFlags();
        fit = (flags & (GMvFont::FF_HasLayout | GMvFont::FF_Device)) != 0;
        if (fit) {
            lowerTop = key.Font->GetLowerCaseTop(log);
            capitalTop = key.Font->GetUpperCaseTop(log);
            fit = lowerTop != 0 && capitalTop != 0;
        }
    }
    if (!fit) {
        const float s = b / 16384.0f;
        Rasterizer.AddPaths(cs, f * s, s, 0, 0, -1);
        return;
    }

    Fitter.Clear();
    // The fitter's em grows with b up to 2048 units: b = 256 gives 1024 units and g = 1, while b =
    // 1024 gives 2048 units and g = 2.
    const SInt32 unitsPerEm = std::min<SInt32>(4 * (SInt32)b, 2048);
    Fitter.SetUnitsPerEm(unitsPerEm);
    const float g = unitsPerEm / 1024.0f;
    for (UPInt i = 0; i < cs.GetPathCount(); ++i) {
        const GMvCompoundPath& path = cs.GetPath(i);
        if (path.VertexCount <= 2)
            continue;
        for (UPInt k = 0; k < path.VertexCount; ++k) {
            const GMvCompoundVertex& v = cs.GetPathVertex(path, k);
            const SInt16 x = (SInt16)(int)(v.x * g), y = (SInt16)-(SInt16)(int)(v.y * g);
            if (k == 0)
                Fitter.MoveTo(x, y);
            else
                Fitter.LineTo(x, y);
        }
    }
    // b >> 4 is the em height in pixels, so b = 256 asks for 16 pixels, or 64 units per pixel. The
    // font tops are scaled by g like the points.
    Fitter.FitGlyph((SInt32)(b >> 4), 0, (SInt32)(lowerTop * g), (SInt32)(capitalTop * g));
    const float unitsPerPixel = (float)std::max<SInt32>(1, Fitter.GetUnitsPerPixelY());
    for (UPInt c = 0; c < Fitter.GetContourCount(); ++c) {
        const GMvOutlineFitter::Contour& contour = Fitter.GetContour(c);
        if (contour.Count <= 2)
            continue;
        for (UInt32 k = 0; k < contour.Count; ++k) {
            const GMvOutlineFitter::Point& p = Fitter.GetPoint(contour.Start + k);
            // Dividing by units per pixel brings the fitted points back to b's scale. SnapX hands
            // x back unchanged because the fitter builds no x table.
            const float x = (float)Fitter.SnapX(p.X) * f / unitsPerPixel;
            const float y = -(float)Fitter.SnapY(p.Y) / unitsPerPixel;
            if (k == 0)
                Rasterizer.MoveTo(x, y);
            else
                Rasterizer.LineTo(x, y);
        }
        Rasterizer.ClosePolygon();
    }
}
