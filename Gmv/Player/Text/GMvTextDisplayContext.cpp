/*
 * Connects text line drawing to a movie display pass. GMvContextShapeDrawer fills a
 * GMvDisplayParams from the stored context and hands each glyph, image or decoration shape to that
 * shape's own Display. GMv_MakeTextDisplayEnv copies the renderer, log, font cache, viewport,
 * culling and mask state into a text environment. GMv_MakeGlyphDisplayParams turns a text filter
 * into blur and shadow parameters. The drawer holds the context by reference, so it must not
 * outlive the pass it was made for.
 */
#include "Gmv/Player/Text/GMvTextDisplayContext.h"

#include "Gmv/Kernel/GMvState.h"
#include "Gmv/Loader/GMvDisplayContext.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Shapes/GMvDrawingContext.h"
#include "Gmv/Shapes/GMvMeshSet.h"
#include "Gmv/Shapes/GMvShape.h"
#include "Gmv/Text/GMvFontCacheManager.h"

GMvContextShapeDrawer::GMvContextShapeDrawer(GMvDisplayContext& context, int blendMode)
    : Context(context), BlendMode(blendMode)
{
    // The fill is opaque white, so a glyph's colour comes entirely from the colour transform.
    GlyphFill.SetColor(GColor(255, 255, 255, 255));
}

void GMvContextShapeDrawer::DrawGlyphShape(GMvShapeBase* shape, const GMatrix2D& matrix, const GCxform& cxform)
{
    GMvDisplayParams params;
    params.pContext = &Context;
    // Glyph shapes get this single fill in place of any fills of their own.
    params.pFills = &GlyphFill;
    params.FillCount = 1;
    params.Matrix = matrix;
    params.Cxform = cxform;
    params.BlendMode = BlendMode;
    shape->Display(params, false, nullptr, shape);
}

void GMvContextShapeDrawer::DrawImageShape(GMvShapeBase* shape, const GMatrix2D& matrix, const GCxform& cxform)
{
    // Image shapes are given no fills, so they draw with whatever they hold themselves.
    GMvDisplayParams params;
    params.pContext = &Context;
    params.Matrix = matrix;
    params.Cxform = cxform;
    params.BlendMode = BlendMode;
    shape->Display(params, false, nullptr, shape);
}

void GMvContextShapeDrawer::DrawDecorations(GMvDrawingContext* decorations, const GMatrix2D& matrix,
                                            const GCxform& cxform)
{
    GMvDisplayParams params;
    params.pContext = &Context;
    params.Matrix = matrix;
    params.Cxform = cxform;
    // Underlines and other decorations always use normal blending, whatever blend mode the drawer
    // was given.
    params.BlendMode = GRenderer::Blend_Normal;
    decorations->Display(params, false, nullptr, decorations);
}

GMvTextDisplayEnv GMv_MakeTextDisplayEnv(const GMvDisplayContext& context, GMvTextShapeDrawer* drawer)
{
    GMvTextDisplayEnv env;
    env.pRenderer = context.GetRenderer();
    env.pLog = context.pLog;
    GMvState* cache = context.pFontCacheManager;
    // The font cache is used only when the state reports the font-cache type; otherwise the
    // environment keeps its default.
    if (cache && cache->GetStateType() == GMvState::State_FontCacheManager)
        env.pFontCache = static_cast<GMvFontCacheManager*>(cache);
    env.ViewportMatrix = context.ViewportMatrix;
    // The host's "draw everything" flag reaches text as it reaches shapes.
    if (context.pRenderConfig && (context.pRenderConfig->GetRenderFlags() & GMvRenderConfig::RF_NoCulling))
        env.RenderFlags |= GMvTextDisplayEnv::Render_NoCulling;
    env.DrawingMask = context.MaskDrawingDepth > 0;
    // A negative mask depth is clamped before the unsigned cast, so -1 gives level 0 rather than a
    // huge value.
    env.MaskLevel = (unsigned)(context.MaskDepth > 0 ? context.MaskDepth : 0);
    env.pShapeDrawer = drawer;
    return env;
}

GMvGlyphDisplayParams GMv_MakeGlyphDisplayParams(const GMvTextFilter& filter, UByte extraFlags)
{
    GMvGlyphDisplayParams params;
    params.Text.BlurX = filter.BlurX;
    params.Text.BlurY = filter.BlurY;
    params.Text.BlurStrength = filter.BlurStrength;
    // Fine blur is always on for the text itself, while the shadow gets only the flags from the
    // filter.
    params.Text.Flags = GMvGlyphFilterParams::Flag_FineBlur;
    // Shadow fields are filled only when the Shadow_NotUsed bit is clear, and that bit is stripped
    // from the copied flags.
    if (!(filter.ShadowFlags & GMvTextFilter::Shadow_NotUsed)) {
        params.Shadow.Flags = (UByte)(filter.ShadowFlags & ~GMvTextFilter::Shadow_NotUsed);
        params.Shadow.BlurX = filter.ShadowBlurX;
        params.Shadow.BlurY = filter.ShadowBlurY;
        params.Shadow.BlurStrength = filter.ShadowStrength;
        params.ShadowColor = filter.ShadowColor;
        params.ShadowOffsetX = filter.ShadowOffsetX;
        params.ShadowOffsetY = filter.ShadowOffsetY;
    }
    params.SetFlagBoth(extraFlags);
    return params;
}
