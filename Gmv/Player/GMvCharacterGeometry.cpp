// What characters share for display and hit tests: the active blend mode,
// the scale-9 grid situation above a character, the hit-test cache, and
// the instances of shape and morph definitions, which draw, measure and
// hit-test through their definitions.
#include "Gmv/Player/GMvCharacter.h"

#include "Gmv/Loader/GMvDisplayContext.h"
#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Shapes/GMvScale9Grid.h"
#include "Gmv/Shapes/GMvShapeCharacterDef.h"
#include "Gmv/Shapes/GMvShapeInstance.h"

namespace {

// A placed character as its shape definition sees it.
class CharacterShapeInstance : public GMvShapeInstance
{
public:
    // Holds the character without owning it; instances are made on the stack for a single hit test
    // or display call.
    explicit CharacterShapeInstance(GMvCharacter* character) : pCharacter(character) {}

    GMatrix2D GetWorldMatrix() const override { return pCharacter->GetWorldMatrix(); }
    GCxform GetWorldCxform() const override { return pCharacter->GetWorldCxform(); }
    int GetActiveBlendMode() const override { return pCharacter->GetActiveBlendMode(); }
    bool HasClipDepth() const override { return pCharacter->GetClipDepth() != 0; }
    float GetRatio() const override { return pCharacter->GetRatio(); }
    GPtr<GMvScale9GridInfo> CreateScale9GridInfo(float pixelScale) const override
    {
        return pCharacter->CreateScale9GridInfo(pixelScale);
    }
    bool GetVisibleFrameRect(GRectF* rect) const override
    {
        GMvMovieRoot* root = pCharacter->GetMovieRoot();
        // Without a root or a set viewport the shape gets no visible rectangle.
        if (!root || !root->IsViewportSet())
            return false;
        *rect = root->GetVisibleFrameRectTwips();
        return true;
    }
    bool GetCachedHitTest(const GPointF& point, bool* hit) const override
    {
        return pCharacter->IsHitTestCached(point, hit);
    }
    void SetCachedHitTest(const GPointF& point, bool hit) override { pCharacter->SetHitTestCache(point, hit); }
    // The character's address identifies the instance to the shape definition.
    const void* GetKey() const override { return pCharacter; }

private:
    GMvCharacter* pCharacter;
};

GMvShapeBaseCharacterDef* ShapeDef(GMvCharacterDef* def)
{
    // Only definitions whose masked resource type code is RT_ShapeDef qualify; other definitions
    // make generic characters measure empty, hit nothing and draw nothing.
    if (def && (def->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) == GMvResource::RT_ShapeDef)
        return static_cast<GMvShapeBaseCharacterDef*>(def);
    return nullptr;
}

}  // namespace

int GMvCharacter::GetActiveBlendMode() const
{
    const GMvCharacter* top = this;
    // The first mode above 2 on the way up wins: a child with 0 inside a parent with 5 gets 5.
    // When every mode is 2 or less, the top-most ancestor's mode is used.
    for (const GMvCharacter* c = this; c; c = c->GetParent()) {
        if (c->GetBlendMode() > 2)
            return c->GetBlendMode();
        top = c;
    }
    return top->GetBlendMode();
}

GPtr<GMvScale9GridInfo> GMvCharacter::CreateScale9GridInfo(float pixelScale) const
{
    // Each ancestor without a grid appends its matrix, so view maps this character into the
    // coordinates of the first ancestor that has a grid. That owner's bounds are taken under the
    // identity, in its own coordinates. Null when no ancestor has a grid.
    GMatrix2D view = GetMatrix();
    GRectF grid;
    for (const GMvCharacter* owner = GetParent(); owner; owner = owner->GetParent()) {
        if (owner->GetScale9Grid(&grid)) {
            GRectF bounds = owner->GetRectBounds(GMatrix2D());
            return GPtr<GMvScale9GridInfo>::Adopt(
                new GMvScale9GridInfo(grid, owner->GetMatrix(), view, pixelScale, bounds));
        }
        view.Append(owner->GetMatrix());
    }
    return nullptr;
}

bool GMvCharacter::IsHitTestCached(const GPointF& point, bool* hit) const
{
    // Valid only when a result is stored and the point matches exactly; InvalidateHitTestCache
    // clears both bits.
    if (!(Flags & (Flag_HitTestMiss | Flag_HitTestHit)) || !(HitTestPoint == point))
        return false;
    *hit = (Flags & Flag_HitTestHit) != 0;
    return true;
}

void GMvCharacter::SetHitTestCache(const GPointF& point, bool hit)
{
    HitTestPoint = point;
    // Clears both result bits before setting one, so exactly one of them is set afterwards.
    Flags = UByte((Flags & ~(Flag_HitTestMiss | Flag_HitTestHit)) | (hit ? Flag_HitTestHit : Flag_HitTestMiss));
}

void GMvCharacter::SetDirtyFlag()
{
    // Does nothing without a movie root.
    if (GMvMovieRoot* root = GetMovieRoot())
        root->SetDirtyFlag();
}

// ---- instances of shape and morph definitions -------------------------------------------

GRectF GMvGenericCharacter::GetBounds(const GMatrix2D& m) const
{
    GRectF r(0, 0, 0, 0);
    if (GMvShapeBaseCharacterDef* def = ShapeDef(pDef))
        m.EncloseTransform(&r, def->GetBounds());
    return r;
}

GRectF GMvGenericCharacter::GetRectBounds(const GMatrix2D& m) const
{
    GRectF r(0, 0, 0, 0);
    if (GMvShapeBaseCharacterDef* def = ShapeDef(pDef))
        m.EncloseTransform(&r, def->GetRectBounds());
    return r;
}

bool GMvGenericCharacter::PointTestLocal(const GPointF& point, UByte flags)
{
    GMvShapeBaseCharacterDef* def = ShapeDef(pDef);
    if (!def)
        return false;
    CharacterShapeInstance instance(this);
    return def->PointTestInstance(point, (flags & PointTest_Shape) != 0, &instance);
}

GMvCharacter* GMvGenericCharacter::GetTopMostMouseEntity(const GPointF& point, bool testAll,
                                                         const GMvASCharacter* ignore)
{
    // Invisible characters and masks, which have a clip depth, never take the mouse.
    if (!GetVisible() || GetClipDepth() != 0)
        return nullptr;
    GMatrix2D inverse;
    // The point arrives in the parent's coordinates; the inverse of the placement matrix maps it
    // into the character's own before the shape test.
    inverse.SetInverse(GetMatrix());
    if (!PointTestLocal(inverse.Transform(point), PointTest_Shape))
        return nullptr;
    // The hit goes to the nearest sprite above that takes the mouse.
    return GMvSprite::FindMouseTaker(GetParent(), testAll, ignore);
}

void GMvGenericCharacter::Display(GMvDisplayContext& context)
{
    // Characters without a shape definition draw nothing.
    if (GMvShapeBaseCharacterDef* def = ShapeDef(pDef)) {
        CharacterShapeInstance instance(this);
        def->Display(context, instance);
    }
}
