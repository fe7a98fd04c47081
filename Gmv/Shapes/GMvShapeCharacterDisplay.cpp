// Shape and morph definitions drawn and hit-tested for the characters placed
// from them.
#include "Gmv/Loader/GMvDisplayContext.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Shapes/GMvMeshSet.h"
#include "Gmv/Shapes/GMvMorphCharacterDef.h"
#include "Gmv/Shapes/GMvScale9Grid.h"
#include "Gmv/Shapes/GMvShapeCharacterDef.h"
#include "Gmv/Shapes/GMvShapeInstance.h"

namespace {

// Only the placement state goes in here: matrix, colour transform and blend mode; the style arrays
// stay empty until the shape's Display sets them.
GMvDisplayParams InstanceParams(GMvDisplayContext& context, const GMvShapeInstance& instance)
{
    GMvDisplayParams params;
    params.pContext = &context;
    params.Matrix = instance.GetWorldMatrix();
    params.Cxform = instance.GetWorldCxform();
    params.BlendMode = instance.GetActiveBlendMode();
    return params;
}

}  // namespace

void GMvShapeBaseCharacterDef::Display(GMvDisplayContext& context, GMvShapeInstance& instance)
{
    GMvShapeBase* shape = GetShape();
    GMvDisplayParams params = InstanceParams(context, instance);
    const GMvRenderConfig* config = context.pRenderConfig;
    GRectF visible;
    // The shape is culled only when its bounds are flagged valid, culling is not switched off, and
    // the instance reports a visible frame. The bounds' enclosing rectangle under the world matrix
    // must lie wholly outside that frame; the comparisons are strict, so a rectangle that only
    // touches an edge is still drawn.
    if ((shape->GetFlags() & GMvShapeBase::Flag_ValidBounds) &&
        !(config && (config->GetRenderFlags() & GMvRenderConfig::RF_NoCulling)) &&
        instance.GetVisibleFrameRect(&visible)) {
        GRectF b;
        params.Matrix.EncloseTransform(&b, shape->GetShapeBounds());
        if (b.Right < visible.Left || b.Left > visible.Right || b.Bottom < visible.Top || b.Top > visible.Bottom)
            return;
    }
    float curveError = config ? config->GetMaxCurvePixelError() : 1.0f;
    // The grid's tolerance is the pixel scale times the curve error (1 without a config). The
    // instance key only tells this character's grid mesh sets apart from those of others.
    GPtr<GMvScale9GridInfo> scale9 = instance.CreateScale9GridInfo(context.PixelScale * curveError);
    // A character with a clip depth is drawn as a mask.
    shape->Display(params, instance.HasClipDepth(), scale9, instance.GetKey());
}

bool GMvShapeBaseCharacterDef::PointTestInstance(const GPointF& point, bool testShape,
                                                 GMvShapeInstance* instance) const
{
    // Point tests build the grid at scale 1 and prepare it before testing.
    GPtr<GMvScale9GridInfo> scale9 = instance ? instance->CreateScale9GridInfo(1.0f) : nullptr;
    if (scale9)
        scale9->Prepare();
    // The per-point cache serves only shape tests of an instance that has no grid; bounds tests,
    // tests without an instance and grid tests go straight to the shape.
    if (!testShape || !instance || scale9)
        return DefPointTestLocal(point, testShape, scale9);
    // Outside the bounds is cheap; only the path test goes through the cache.
    if (!DefPointTestLocal(point, false, nullptr))
        return false;
    bool hit;
    // A cached answer for this point skips the path test; a miss computes it and stores it for the
    // next call.
    if (instance->GetCachedHitTest(point, &hit))
        return hit;
    hit = DefPointTestLocal(point, true, nullptr);
    instance->SetCachedHitTest(point, hit);
    return hit;
}

void GMvMorphCharacterDef::Display(GMvDisplayContext& context, GMvShapeInstance& instance)
{
    GMvDisplayParams params = InstanceParams(context, instance);
    // Unlike plain shapes, the morph grid's tolerance is the pixel scale alone, without the curve
    // error.
    GPtr<GMvScale9GridInfo> scale9 = instance.CreateScale9GridInfo(context.PixelScale);
    Display(params, instance.GetRatio(), instance.HasClipDepth(), scale9);
}

bool GMvMorphCharacterDef::PointTestInstance(const GPointF& point, bool testShape, GMvShapeInstance* instance) const
{
    // Morph point tests never use the hit-test cache.
    GPtr<GMvScale9GridInfo> scale9 = instance ? instance->CreateScale9GridInfo(1.0f) : nullptr;
    if (scale9)
        scale9->Prepare();
    return DefPointTestLocal(point, testShape, scale9);
}
