// GMvTextLineBuffer::Display: raster glyphs through the font cache's batch,
// vector glyphs, boxes of missing glyphs, underlines and the view clip.
#include "Gmv/Text/GMvTextLineBuffer.h"

#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Shapes/GMvShape.h"
#include "Gmv/Text/GMvFontCacheManager.h"
#include "Gmv/Text/GMvFontHandle.h"
#include "Gmv/Text/GMvTextHighlighter.h"
#include "Gmv/Text/GMvTextImageDesc.h"

#include <algorithm>
#include <cmath>

namespace {

// A colour of 0 returns base unchanged, so 0 means no colour of its own. Otherwise the red, green,
// blue and alpha bytes of the ARGB value become 0..1 factors in the [i][0] entries and are
// concatenated onto base. For example, 0xFF808080 gives 128/255 ≈ 0.502 for red, green and blue,
// and 1.0 for alpha.
GCxform ColorCxform(const GCxform& base, UInt32 color)
{
    if (!color)
        return base;
    GCxform c;
    c.M[0][0] = ((color >> 16) & 0xFF) / 255.0f;
    c.M[1][0] = ((color >> 8) & 0xFF) / 255.0f;
    c.M[2][0] = (color & 0xFF) / 255.0f;
    c.M[3][0] = (color >> 24) / 255.0f;
    GCxform r = base;
    r.Concatenate(c);
    return r;
}

// The box a glyph without outline is drawn as, in 16-bit glyph units.
const SInt16 kEmptyBox[10] = {32, 32, 480, 32, 480, -656, 32, -656, 32, 32};

} // namespace

// After this HasBatch() is false, so the next Display rebuilds the batch. A batch with an owner
// goes back to that font cache; an ownerless one is deleted here.
void GMvTextLineBuffer::InvalidateCache()
{
    if (!pBatch)
        return;
    if (pBatch->pOwner)
        pBatch->pOwner->ReleaseTextBatch(pBatch);
    else
        delete pBatch;  // its cache is gone
    pBatch = nullptr;
}

// Replaces the matrix translation with the rectangle's transformed top-left corner, so the output
// rectangle always starts at (0, 0). A side longer than 32767 is prepended as a scale. For
// example, a width of 50000 gives sx = 50000/32767 ≈ 1.526 and an output width of 32767, which the
// scale stretches back to 50000. A height of 300 keeps sy = 1.
void GMvTextLineBuffer::FitRectTo16Bit(GMatrix2D* m, const GRectF& r, GRectF* out)
{
    GPointF corner = m->Transform(GPointF(r.Left, r.Top));
    m->M[0][2] = corner.x;
    m->M[1][2] = corner.y;
    const float w = r.Right - r.Left, h = r.Bottom - r.Top;
    float sx = 1, sy = 1;
    if (w > 32767)
        sx = w / 32767;
    if (h > 32767)
        sy = h / 32767;
    if (sx != 1 || sy != 1)
        m->Prepend(GMatrix2D::Scaling(sx, sy));
    *out = GRectF(0, 0, std::min(w, 32767.0f), std::min(h, 32767.0f));
}

// The vertices run top-left, top-right, bottom-left, bottom-right, and the indices (0,1,2) and
// (2,1,3) make the two triangles. The vertex and index data are unset afterwards so the renderer
// holds no pointer to the local array once this returns.
void GMvTextLineBuffer::FillQuad16(GRenderer* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom)
{
    const SInt16 quad[8] = {left, top, right, top, left, bottom, right, bottom};
    static const UInt16 indices[6] = {0, 1, 2, 2, 1, 3};
    r->SetVertexData(quad, 4, GRenderer::Vertex_XY16i);
    r->SetIndexData(indices, 6, GRenderer::Index_16);
    r->DrawIndexedTriangles(0, 0, 4, 0, 2);
    r->SetIndexData(nullptr, 0, GRenderer::Index_None);
    r->SetVertexData(nullptr, 0, GRenderer::Vertex_None);
}

// FitRectTo16Bit leaves box.Right and box.Bottom at most 32767, so the SInt16 casts stay in range.
void GMvTextLineBuffer::FillRect(GRenderer* r, const GMatrix2D& matrix, const GRectF& rect, GColor color)
{
    GMatrix2D m = matrix;
    GRectF box;
    FitRectTo16Bit(&m, rect, &box);
    r->SetMatrix(m);
    r->FillStyleColor(color);
    FillQuad16(r, 0, 0, (SInt16)box.Right, (SInt16)box.Bottom);
}

// Returns false only when there is no renderer. Display treats that as a clip that never opened,
// so it will not close one either. The mode is passed straight through as the renderer's mask
// mode.
bool GMvTextLineBuffer::PushClipRect(const GMvTextDisplayEnv& env, const GMatrix2D& matrix, const GRectF& rect,
                                     int mode)
{
    GRenderer* r = env.pRenderer;
    if (!r)
        return false;
    r->BeginSubmitMask((GRenderer::SubmitMaskMode)mode);
    GMatrix2D m = matrix;
    GRectF fit;
    FitRectTo16Bit(&m, rect, &fit);
    r->SetMatrix(m);
    // The mask is filled with opaque white; only the covered area matters to the stencil.
    r->FillStyleColor(GColor(0xFFFFFFFFu));
    const SInt16 x0 = (SInt16)fit.Left, y0 = (SInt16)fit.Top, x1 = (SInt16)fit.Right, y1 = (SInt16)fit.Bottom;
    const SInt16 vertices[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    static const UInt16 indices[6] = {0, 1, 2, 2, 1, 3};
    r->SetVertexData(vertices, 4, GRenderer::Vertex_XY16i);
    r->SetIndexData(indices, 6, GRenderer::Index_16);
    r->DrawIndexedTriangles(0, 0, 4, 0, 2);
    r->SetVertexData(nullptr, 0, GRenderer::Vertex_None);
    r->SetIndexData(nullptr, 0, GRenderer::Index_None);
    r->EndSubmitMask();
    return true;
}

// Both ends are clamped to the clip rectangle, and the far edge and bottom are rounded to whole
// text units. Style 2 is twice as thick, so with thickness 20 and y 100 the bottom is 140. The
// decorations context is created on the first call and keeps every rectangle added until Display
// drops it.
void GMvTextLineBuffer::DrawUnderline(float x, float y, float thickness, float width, const GRectF& clip,
                                      unsigned style, UInt32 color, const GMatrix2D& toPixels,
                                      const GMatrix2D& fromPixels)
{
    auto clampX = [&](float v) { return std::max(clip.Left, std::min(v, clip.Right)); };
    auto clampY = [&](float v) { return std::max(clip.Top, std::min(v, clip.Bottom)); };
    const float x0 = clampX(x), y0 = clampY(y);
    const float x2 = std::floor(clampX(x + width) + 0.5f);
    const float y2 = std::floor(clampY(y + (style == 2 ? 2 * thickness : thickness)) + 0.5f);
    if (!pDecorations)
        pDecorations = GPtr<GMvDrawingContext>::Adopt(new GMvDrawingContext());
    GMvDrawingContext& dc = *pDecorations;
    dc.BeginSolidFill(color);
    if (style < 1 || style > 5)
        return;
    auto rect = [&](float l, float t, float r, float b) {
        dc.MoveTo(l, t);
        dc.LineTo(r, t);
        dc.LineTo(r, b);
        dc.LineTo(l, b);
        dc.LineTo(l, t);
        dc.AddCurrentPath();
    };
    // The dot length: one device pixel in text units.
    GPointF a = fromPixels.Transform(GPointF(0, 0)), b = fromPixels.Transform(GPointF(1, 0));
    // d is the horizontal length of one device pixel in text units, at least 0.001. For example, 1
    // px = 20 twips gives d = 20.
    const float d = std::max(std::fabs(b.x - a.x), 1e-3f);
    // Rounds a dash start to a whole device pixel, then converts it back and rounds to whole text
    // units, so dashes line up with the pixel grid.
    auto snap = [&](float v) {
        GPointF px = toPixels.Transform(GPointF(v, y0));
        px.x = std::floor(px.x + 0.5f);
        return std::floor(fromPixels.Transform(px).x + 0.5f);
    };
    switch (style) {
    case 1:
    case 2:
        rect(x0, y0, x2, y2);
        break;
    case 3:
    // Style 3 uses dashes of 2d with equal gaps; style 4 uses dashes of d. With d = 20, x0 = 0 and
    // x2 = 100, style 3 starts dashes at 0 and 80, and style 4 starts them at 0, 40 and 80.
    case 4: {
        // Whole dashes: the last may reach past x2.
        const float len = style == 3 ? 2 * d : d;
        for (float s = x0; s < x2; s += 2 * len) {
            const float start = snap(s);
            rect(start, y0, start + len, y2);
        }
        break;
    }
    // Style 5 draws two rows, each one thickness high. The second row is shifted by d, so the dots
    // of the two rows alternate in a checker pattern.
    case 5:
        for (int row = 0; row < 2; ++row) {
            const float top = y0 + row * thickness, bottom = std::min(top + thickness, y2 + thickness);
            for (float s = x0 + row * d; s < x2; s += 2 * d) {
                const float start = snap(s);
                rect(start, top, start + d, bottom);
            }
        }
        break;
    }
}

// Needs both recorded decorations and a shape drawer; otherwise nothing is drawn.
void GMvTextLineBuffer::DrawDecorations(const GMvTextDisplayEnv& env, const GMatrix2D& matrix, const GCxform& cxform)
{
    if (pDecorations && env.pShapeDrawer)
        env.pShapeDrawer->DrawDecorations(pDecorations, matrix, cxform);
}

// Glyph positions here ignore horizontal scrolling, so the clip is the view rectangle moved right
// by HScroll. The pixel value is the vertical size of one device pixel in text units and serves as
// the underline thickness.
void GMvTextLineBuffer::DrawUnderlines(const GMatrix2D& matrix, float yOffset)
{
    const bool allLines = (BufferFlags & Flag_DrawAllLines) != 0;
    const float hScroll = (float)HScroll;
    const GRectF clip(ViewRect.Left + hScroll, ViewRect.Top, ViewRect.Right + hScroll, ViewRect.Bottom);
    const GMatrix2D& toPixels = matrix;
    const GMatrix2D fromPixels = matrix.GetInverse();
    GPointF p0 = fromPixels.Transform(GPointF(0, 0)), p1 = fromPixels.Transform(GPointF(0, 1));
    const float pixel = std::max(std::fabs(p1.y - p0.y), 1e-3f);
    // Static text walks all lines. Otherwise the walk starts at the first visible line and stops
    // at the first line that is not visible.
    for (UPInt li = allLines ? 0 : FirstVisibleLine; li < Lines.GetSize(); ++li) {
        if (!allLines && !IsLineVisible(li, yOffset))
            break;
        const Line& line = *Lines[li];
        // The underline sits halfway between the baseline and the line bottom. For example,
        // baseline 200 and height 260 give ViewRect.Top + yOffset + 230.
        const float top = line.GetOffsetY() + ViewRect.Top + (allLines ? 0 : yOffset) + line.GetBaseline() +
                          (line.GetHeight() - line.GetBaseline()) / 2.0f;
        float pen = line.GetOffsetX() + ViewRect.Left;
        float runStart = 0, runEnd = 0;
        unsigned runStyle = 0;
        UInt32 runColor = 0;
        // Emits the pending run, if any, with its start snapped to a whole device pixel, then
        // empties the run.
        auto flush = [&]() {
            if (runStyle) {
                GPointF s = fromPixels.Transform(GPointF(std::floor(toPixels.Transform(GPointF(runStart, top)).x + 0.5f),
                                                         toPixels.Transform(GPointF(runStart, top)).y));
                DrawUnderline(s.x, top, pixel, runEnd - s.x, clip, runStyle, runColor, toPixels, fromPixels);
            }
            runStyle = 0;
        };
        for (GlyphIterator it(line, pHighlighter); !it.IsFinished(); ++it) {
            const GlyphEntry& g = it.GetGlyph();
            const float x = pen;
            pen += (float)g.GetAdvance();
            // Stops at the first glyph starting at or past the scrolled right edge of the view.
            if (!allLines && x >= ViewRect.Right + hScroll)
                break;
            const unsigned style = it.GetUnderlineStyle();
            // A glyph without underline, or a new-line glyph, ends the current run.
            if (!style || g.Has(GlyphEntry::Flag_NewLine)) {
                flush();
                continue;
            }
            // A run grows only while the style and colour stay the same and each glyph starts
            // exactly where the previous one ended. So differently coloured neighbours get
            // separate rectangles.
            if (runStyle && style == runStyle && it.GetUnderlineColor() == runColor && x == runEnd) {
                runEnd = pen;
                continue;
            }
            flush();
            runStyle = style;
            runColor = it.GetUnderlineColor();
            runStart = x;
            runEnd = pen;
        }
        flush();
    }
}

void GMvTextLineBuffer::Display(const GMvTextDisplayEnv& env, const GMatrix2D& matrix, const GCxform& cxform,
                                bool nextFrame, const GMvGlyphDisplayParams& givenParams)
{
    GRenderer* renderer = env.pRenderer;
    if (!renderer)
        return;
    GMvGlyphDisplayParams params = givenParams;
    GMvFontCacheManager* fcm = env.pFontCache;
    GMvFontCacheManagerImpl* cache = fcm ? fcm->GetImpl() : nullptr;
    // Without a font cache, the raster limit is 1.25, still mode is off (threshold 0) and the
    // dynamic cache is unused.
    const float maxRasterScale = fcm ? fcm->GetMaxRasterScale() : 1.25f;
    const UInt32 stillThreshold = fcm ? fcm->GetSteadyCount() : 0;
    const bool dynamicCache = fcm && fcm->IsDynamicCacheEnabled();

    // 1. The working matrix scrolled horizontally; the text scale.
    const float hScroll = (float)HScroll;
    GMatrix2D m = matrix;
    // Moves the text left by HScroll text units through the x-axis column. For example, HScroll
    // 100 with M[0][0] = 0.5 lowers the x translation by 50.
    m.M[0][2] -= hScroll * matrix.M[0][0];
    m.M[1][2] -= hScroll * matrix.M[1][0];
    const float yOffset = -GetVScrollOffsetInTwips();
    // Not below 0.001, nor NaN (a world matrix that overflowed).
    const float viewScale = 20.0f * env.ViewportMatrix.M[1][1] * GetYScale(matrix);
    const float textScale = viewScale > 0.001f ? viewScale : 0.001f;

    // 2. Still text switches to snapping once the matrix has stayed put.
    if (stillThreshold && !(params.Text.Flags & GMvGlyphFilterParams::Flag_ExactSize)) {
        // LastMatrix still holds the previous frame's matrix here; it is updated only after the
        // change test below. Still frames count only on new frames and stop at the threshold.
        if (matrix == LastMatrix) {
            if (nextFrame && StillFrames < stillThreshold)
                ++StillFrames;
        } else {
            StillFrames = 0;
            // Leaving still mode invalidates the cache, so the glyphs are laid out again without
            // snapping.
            if (BufferFlags & Flag_StillMode) {
                BufferFlags &= ~Flag_StillMode;
                BufferFlags |= Flag_CacheInvalid;
            }
        }
        // With a threshold of 3, the third new frame with an unchanged matrix turns on exact size
        // in the local params. Entering still mode invalidates the cache once.
        if (StillFrames >= stillThreshold) {
            params.SetFlagBoth(GMvGlyphFilterParams::Flag_ExactSize);
            if (!(BufferFlags & Flag_StillMode))
                BufferFlags |= Flag_StillMode | Flag_CacheInvalid;
        }
    }

    // 3. Change detection; snapping moves the text by whole device pixels.
    const bool snapping = (params.Text.Flags & GMvGlyphFilterParams::Flag_ExactSize) != 0;
    bool changed = false;
    // Without snapping, a translation change alone is not a change. A new viewport counts, and so
    // does a new scale when vector glyphs exist.
    if (!snapping) {
        if (env.ViewportMatrix != LastViewportMatrix ||
            ((BufferFlags & Flag_HasVectorGlyphs) && textScale != LastTextScale))
            changed = true;
    } else {
        const bool sameLinear = matrix.M[0][0] == LastMatrix.M[0][0] && matrix.M[0][1] == LastMatrix.M[0][1] &&
                                matrix.M[1][0] == LastMatrix.M[1][0] && matrix.M[1][1] == LastMatrix.M[1][1];
        // With the same linear part, the same viewport and a kept batch, the move since the batch
        // was built is rounded to whole device pixels. For example, sx = 0.05 and dx = 30 give 1.5
        // px, which rounds to 2 px, or 40 text units. The HScroll shift is then applied again.
        if (sameLinear && env.ViewportMatrix == LastViewportMatrix && pBatch) {
            // A zero viewport scale is taken as 1, so the division cannot be by zero.
            const float sx = env.ViewportMatrix.M[0][0] ? env.ViewportMatrix.M[0][0] : 1.0f;
            const float sy = env.ViewportMatrix.M[1][1] ? env.ViewportMatrix.M[1][1] : 1.0f;
            const float dx = matrix.M[0][2] - LastTranslation.x, dy = matrix.M[1][2] - LastTranslation.y;
            m.M[0][2] = LastTranslation.x + std::floor(dx * sx + 0.5f) / sx - hScroll * matrix.M[0][0];
            m.M[1][2] = LastTranslation.y + std::floor(dy * sy + 0.5f) / sy - hScroll * matrix.M[1][0];
        } else if (!(matrix == LastMatrix && env.ViewportMatrix == LastViewportMatrix)) {
            changed = true;
        }
    }
    // These are stored only after both comparisons above have read the previous values.
    LastTextScale = textScale;
    LastMatrix = matrix;
    LastViewportMatrix = env.ViewportMatrix;
    // Highlights may underline glyphs (composition clauses); changed ones
    // redo the glyphs and their decorations.
    const bool highlightUnderlines = pHighlighter && pHighlighter->HasUnderlineHighlight();
    // A highlighter that reports itself invalid forces the glyphs to be rebuilt with its new
    // ranges.
    if (pHighlighter && !pHighlighter->IsValid())
        BufferFlags |= Flag_CacheInvalid;

    // 4. Decorations follow every change.
    const bool invalid = (BufferFlags & Flag_CacheInvalid) != 0;
    // Dropping the decorations makes the underline step rebuild them; while they are kept, the
    // same underlines are drawn again each frame.
    if (invalid || changed || HScroll != LastHScroll)
        pDecorations = nullptr;

    // 5. The batch is used again while nothing changed.
    GMvTextBatchContext ctx;
    ctx.pRenderer = renderer;
    ctx.pLog = env.pLog;
    ctx.DrawingMask = env.DrawingMask;
    // While drawing a mask, the batch is never reused, and the rebuild below is skipped as well.
    // When snapping, the cache verifies the batch with a scale of 0 instead of textScale.
    const bool reuse = !invalid && params == LastParams && pBatch && cache && !env.DrawingMask && !changed &&
                       HScroll == LastHScroll && cache->VerifyTextBatch(pBatch, ctx, snapping ? 0.0f : textScale);
    if (!reuse) {
        InvalidateCache();
        // The invalid flag is cleared once the old batch is gone, since the rebuild below will
        // reflect the current state.
        BufferFlags &= ~Flag_CacheInvalid;
    }
    // Updated only after the reuse test has compared it with the previous value.
    LastHScroll = HScroll;

    // 6. Rebuild: which glyphs are raster, then the batch.
    const bool allLines = (BufferFlags & Flag_DrawAllLines) != 0;
    // The underline and vector flags are recomputed from the visible glyphs, without the
    // highlighter. Glyphs with no index, white space, images and sizes below one pixel are neither
    // raster nor vector.
    if (!pBatch && !env.DrawingMask) {
        BufferFlags &= ~(Flag_HasUnderline | Flag_HasVectorGlyphs);
        for (UPInt li = allLines ? 0 : FirstVisibleLine; li < Lines.GetSize(); ++li) {
            if (!allLines && !IsLineVisible(li, yOffset))
                break;
            for (GlyphIterator it(*Lines[li]); !it.IsFinished(); ++it) {
                GlyphEntry& g = it.GetGlyphMutable();
                g.Clear(GlyphEntry::Flag_Raster);
                if (g.Has(GlyphEntry::Flag_Underline))
                    BufferFlags |= Flag_HasUnderline;
                const float size = g.GetFontSize();
                if (g.GetIndex() < 0 || g.Has(GlyphEntry::Flag_Invisible) || it.GetImage() || (int)size == 0)
                    continue;
                GMvFontResource* font = it.GetFont() ? it.GetFont()->GetFontResource() : nullptr;
                bool raster = false;
                // Fonts with texture glyphs are raster when their shapes were stripped, or when
                // size times scale stays within the limit. For example, size 12, scale 1, texture
                // height 24 and limit 1.25 give 12 ≤ 30, so raster; at scale 3 it is 36 > 30, so
                // vector. Other fonts ask the dynamic cache, and without it they are vector.
                if (font && font->GetFont()) {
                    if (font->GetTextureGlyphData()) {
                        raster = (font->GetFontFlags() & GMvFont::FF_GlyphShapesStripped) ||
                                 size * textScale <= font->GetTextureGlyphHeight() * maxRasterScale;
                    } else if (dynamicCache && cache) {
                        GRectF bounds;
                        font->GetFont()->GetGlyphBounds(g.GetIndex(), &bounds);
                        raster = cache->IsRasterGlyph(bounds, size, textScale, params, maxRasterScale);
                    }
                }
                if (raster)
                    g.Set(GlyphEntry::Flag_Raster);
                else
                    BufferFlags |= Flag_HasVectorGlyphs;
            }
        }
        // The batch is built from the unscrolled matrix. LastTranslation records its translation,
        // which later snapped moves are measured from.
        LastParams = params;
        if (cache)
            pBatch = cache->UpdateTextBatch(pBatch, this, ctx, matrix, params, textScale, yOffset);
        LastTranslation = GPointF(matrix.M[0][2], matrix.M[1][2]);
    }

    // 7. Raster glyphs.
    if (cache && pBatch)
        cache->DisplayTextBatch(pBatch, renderer, m, cxform);

    // 8. Vector glyphs, boxes of missing glyphs and images.
    bool clipOpen = false;
    // Opens the stencil clip at most once: mode 1 nested inside an outer mask, mode 0 otherwise.
    // clipOpen turns true only if the push succeeded.
    auto openClip = [&]() {
        if (!clipOpen)
            clipOpen = PushClipRect(env, matrix, ViewRect, env.MaskLevel ? 1 : 0);
    };
    // Glyphs are drawn here when there is no batch or the batch left some glyphs out. A clip opens
    // up front when the view cuts lines vertically.
    if (!cache || !pBatch || GMvFontCacheManagerImpl::IsBatchPartial(pBatch)) {
        if (IsPartiallyVisible(yOffset))
            openClip();
        for (UPInt li = allLines ? 0 : FirstVisibleLine; li < Lines.GetSize(); ++li) {
            if (!allLines && !IsLineVisible(li, yOffset))
                break;
            const Line& line = *Lines[li];
            float penX = line.GetOffsetX() + ViewRect.Left;
            const float penY = line.GetOffsetY() + line.GetBaseline() + (allLines ? 0 : yOffset) + ViewRect.Top;
            for (GlyphIterator it(line, pHighlighter); !it.IsFinished(); ++it) {
                const GlyphEntry& g = it.GetGlyph();
                const float x = penX;
                penX += (float)g.GetAdvance();
                // Raster glyphs came from the batch. White space is drawn only when underlined or
                // an image, and new-line glyphs never are.
                if (g.Has(GlyphEntry::Flag_Raster))
                    continue;
                if (g.Has(GlyphEntry::Flag_Invisible) && !g.Has(GlyphEntry::Flag_Underline) && !it.GetImage())
                    continue;
                if (g.Has(GlyphEntry::Flag_NewLine))
                    continue;
                // Maps the glyph shape's units to text units. For example, 12 px gives 12 × 20 /
                // 1024 = 0.234375.
                const float scale = g.GetFontSize() * 20.0f / 1024.0f;
                GMvFontHandle* handle = it.GetFont();
                GMvFontResource* font = handle ? handle->GetFontResource() : nullptr;
                GPtr<GMvShapeBase> shape;
                // The cache's shape takes the size and the faux bold and italic of the handle;
                // without a cache, the font's own shape is used. Adopt takes over the returned
                // reference.
                if (font && g.GetIndex() >= 0 && !it.GetImage()) {
                    if (cache)
                        shape = GPtr<GMvShapeBase>::Adopt(cache->GetGlyphShape(
                            font, g.GetIndex(), (unsigned)g.GetFontSize(), handle->IsFauxBold(), handle->IsFauxItalic(),
                            env.pLog));
                    else if (font->GetFont())
                        shape = GPtr<GMvShapeBase>::Adopt(font->GetFont()->GetGlyphShape(g.GetIndex(), 0));
                }
                // Horizontal culling against the view.
                if (!allLines) {
                    // The width is the right edge of the glyph bounds, scaled. A glyph wholly left
                    // of the view is skipped, and one starting at or past the right edge ends the
                    // line. Only a glyph crossing an edge opens the clip, and not with
                    // Flag_NoClip.
                    float width = 0;
                    if (shape)
                        width = shape->GetShapeBounds().Right * scale;
                    else if (font && font->GetFont() && g.GetIndex() >= 0) {
                        GRectF b;
                        width = font->GetFont()->GetGlyphBounds(g.GetIndex(), &b).Right * scale;
                    }
                    if (x - hScroll + width < ViewRect.Left)
                        continue;
                    if (x - hScroll >= ViewRect.Right)
                        break;
                    if (!clipOpen && !(BufferFlags & Flag_NoClip) &&
                        (x - hScroll < ViewRect.Left || x - hScroll + width > ViewRect.Right))
                        openClip();
                }
                const GCxform cx = ColorCxform(cxform, it.GetColor());
                GMatrix2D gm = m;
                gm.Prepend(GMatrix2D::Translation(x, penY));
                // Images use their own matrix at the pen position, without the font-size scale,
                // which is prepended only after this branch.
                if (it.GetImage()) {
                    GMvTextImageDesc* image = it.GetImage();
                    if (env.pShapeDrawer && image->GetShape()) {
                        GMatrix2D im = gm;
                        im.Prepend(image->Matrix);
                        // The text's colour is not the image's: only the field's transform applies.
                        env.pShapeDrawer->DrawImageShape(image->GetShape(), im, cxform);
                    }
                    continue;
                }
                gm.Prepend(GMatrix2D::Scaling(scale, scale));
                if (shape) {
                    // Glyph shapes are filled by the non-zero rule.
                    shape->SetFlag(GMvShapeBase::Flag_NonZeroFill, true);
                    if (env.pShapeDrawer)
                        env.pShapeDrawer->DrawGlyphShape(shape, gm, cx);
                } else if (g.GetIndex() < 0 && !g.Has(GlyphEntry::Flag_Invisible)) {
                    // The font lacks the glyph: an empty box in the glyph's colour.
                    renderer->SetMatrix(gm);
                    // The field's transform applies to the box, and the glyph's colour goes into
                    // the line colour, or opaque black when the glyph has none. The box is five
                    // 16-bit points in glyph units drawn as four segments.
                    renderer->SetCxform(cxform);
                    renderer->LineStyleColor(GColor(it.GetColor() ? it.GetColor() : 0xFF000000u));
                    renderer->SetVertexData(kEmptyBox, 5, GRenderer::Vertex_XY16i);
                    renderer->DrawLineStrip(0, 4);
                    renderer->SetVertexData(nullptr, 0, GRenderer::Vertex_None);
                }
            }
        }
    }

    // 9-10. Underlines as decorations.
    if (((BufferFlags & Flag_HasUnderline) || highlightUnderlines) && !pDecorations) {
        // Thickness and dashes are whole device pixels: text units to the stage, then to the viewport.
        GMatrix2D toPixels = m;
        // toPixels takes text units through the scrolled matrix and then the viewport. It is built
        // only when the decorations were dropped or never made.
        toPixels.Append(env.ViewportMatrix);
        DrawUnderlines(toPixels, yOffset);
    }
    // Runs every display, so kept decorations are drawn again with the current matrix.
    DrawDecorations(env, m, cxform);

    // 11. The clip closes.
    if (clipOpen) {
        // At the top level the mask is simply disabled. Inside an outer mask, the rectangle is
        // drawn again in mode 2 to take it back out of the stencil.
        if (!env.MaskLevel)
            renderer->DisableMask();
        else
            PushClipRect(env, matrix, ViewRect, 2);
    }
}
