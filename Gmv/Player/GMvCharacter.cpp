#include "Gmv/Player/GMvCharacter.h"

#include "Gmv/Loader/GMvCharacterDef.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Shapes/GMvShapeCharacterDef.h"
#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"

GMvCharacter::GMvCharacter(GMvASCharacter* parent, int id) : Id(id), pParent(parent) {}

GMvCharacter::~GMvCharacter() {}

const GString& GMvCharacter::GetName() const
{
    static const GString empty;
    return empty;
}

GMatrix2D GMvCharacter::GetWorldMatrix() const
{
    GMatrix2D m = Matrix;
    for (const GMvCharacter* p = pParent; p; p = p->GetParent())
        m.Append(p->GetMatrix());
    return m;
}

GCxform GMvCharacter::GetWorldCxform() const
{
    GCxform cx = ColorTransform;
    for (const GMvCharacter* p = pParent; p; p = p->GetParent()) {
        GCxform outer = p->GetCxform();
        outer.Concatenate(cx);
        cx = outer;
    }
    return cx;
}

int GMvCharacter::GetActiveBlendMode() const
{
    const GMvCharacter* top = this;
    for (const GMvCharacter* c = this; c; c = c->GetParent()) {
        if (c->GetBlendMode() > 2)
            return c->GetBlendMode();
        top = c;
    }
    return top->GetBlendMode();
}

unsigned GMvCharacter::GetVersion() const
{
    GMvMovieDefImpl* def = GetResourceMovieDef();
    return def ? unsigned(def->GetVersion()) : 0;
}

void GMvCharacter::SetDirtyFlag() const
{
    if (GMvMovieRoot* root = GetMovieRoot())
        root->SetDirtyFlag();
}

bool GMvCharacter::IsHitTestCached(float x, float y) const
{
    return (Flags & (Flag_HitTestHit | Flag_HitTestMiss)) && HitTestPoint.x == x && HitTestPoint.y == y;
}

void GMvCharacter::SetHitTestCache(float x, float y, bool hit)
{
    HitTestPoint = GPointF(x, y);
    InvalidateHitTestCache();
    Flags |= hit ? Flag_HitTestHit : Flag_HitTestMiss;
}

GMvMovieRoot* GMvCharacter::GetMovieRoot() const
{
    return pParent ? pParent->GetMovieRoot() : nullptr;
}

GMvMovieDefImpl* GMvCharacter::GetResourceMovieDef() const
{
    return pParent ? pParent->GetResourceMovieDef() : nullptr;
}

GMvSprite* GMvCharacter::GetLevelMovie(int level) const
{
    return pParent ? pParent->GetLevelMovie(level) : nullptr;
}

GMvSprite* GMvCharacter::GetASRootMovie() const
{
    return pParent ? pParent->GetASRootMovie() : nullptr;
}

GASEnvironment* GMvCharacter::GetASEnvironment()
{
    for (GMvASCharacter* p = pParent; p; p = p->GetParent())
        if (GMvSprite* sprite = p->ToSprite())
            return sprite->GetASEnvironment();
    return nullptr;
}

void GMvCharacter::OnEventUnload()
{
    if (Flags & Flag_TopmostLevel) {
        if (GMvMovieRoot* root = GetMovieRoot())
            root->RemoveTopmostLevelCharacter(this);
    }
    OnEvent(GMvEventId(GMvEventId::Event_Unload));
}

GMvLog* GMvCharacter::GetLog() const
{
    GMvMovieRoot* root = GetMovieRoot();
    return root ? root->GetCachedLog() : nullptr;
}

bool GMvCharacter::IsVerboseAction() const
{
    GMvMovieRoot* root = GetMovieRoot();
    return root && root->IsVerboseAction();
}

bool GMvCharacter::WantsScriptWarnings() const
{
    GMvMovieRoot* root = GetMovieRoot();
    return !root || !root->IsSuppressActionErrors();
}

GMvASCharacter* GMvCharacter::ToASCharacter()
{
    return IsASCharacter() ? static_cast<GMvASCharacter*>(this) : nullptr;
}

GMvSprite* GMvCharacter::ToSprite()
{
    return GetObjectType() == Object_Sprite ? static_cast<GMvSprite*>(this) : nullptr;
}

GRectF GMvGenericCharacter::GetBounds(const GMatrix2D& m) const
{
    GRectF r(0, 0, 0, 0);
    if (pDef && (pDef->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) == GMvResource::RT_ShapeDef)
        m.EncloseTransform(&r, static_cast<GMvShapeBaseCharacterDef*>(pDef)->GetBounds());
    return r;
}
