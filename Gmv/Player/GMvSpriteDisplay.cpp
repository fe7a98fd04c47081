// A sprite on screen: display with its mask, drawing and children, bounds,
// point tests and the character under the mouse, masks, hit areas and
// scale-9 grids.
//
// The button side of a sprite that affects hit tests is here (ActsAsButton,
// the hit-area rule); its event side, focus and tab order are in
// GMvSpriteEvents.cpp.
#include "Gmv/Player/GMvSprite.h"

#include "Gmv/Loader/GMvDisplayContext.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvSpriteDef.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Script/GASMovieClipObject.h"
#include "Gmv/Shapes/GMvDrawingContext.h"
#include "Gmv/Shapes/GMvMeshSet.h"
#include "Gmv/Text/GMvFontManager.h"

#include <vector>

namespace {

bool IsEmpty(const GRectF& r) { return !(r.Left < r.Right) || !(r.Top < r.Bottom); }

void AddRect(GRectF* acc, bool* any, const GRectF& r)
{
    if (IsEmpty(r))
        return;
    if (!*any) {
        *acc = r;
        *any = true;
        return;
    }
    acc->Left = r.Left < acc->Left ? r.Left : acc->Left;
    acc->Top = r.Top < acc->Top ? r.Top : acc->Top;
    acc->Right = r.Right > acc->Right ? r.Right : acc->Right;
    acc->Bottom = r.Bottom > acc->Bottom ? r.Bottom : acc->Bottom;
}

GPointF ToChild(const GMvCharacter* child, const GPointF& point)
{
    return child->GetMatrix().GetInverse().Transform(point);
}

// Which children a point may hit below the clip layers: one flag per entry,
// empty when no child is a clip layer.
std::vector<UByte> ClipVisibility(const GMvDisplayList& list, const GPointF& point)
{
    std::vector<UByte> visible;
    const unsigned count = list.GetCount();
    for (unsigned i = 0; i < count; ++i) {
        GMvCharacter* ch = list.GetCharacter(i);
        if (!ch || !ch->GetClipDepth())
            continue;
        if (visible.empty())
            visible.assign(count, 1);
        const bool hit = ch->PointTestLocal(ToChild(ch, point), GMvCharacter::PointTest_Shape);
        for (unsigned j = i; j < count; ++j) {
            GMvCharacter* covered = list.GetCharacter(j);
            if (j > i && covered && covered->GetDepth() > ch->GetClipDepth())
                break;
            visible[j] = hit ? visible[j] : 0;
        }
    }
    return visible;
}

}  // namespace

void GMvSprite::ReleaseDisplayLinks()
{
    // A mask holds no reference on its owner, so only an own mask is left here.
    if (pMaskLink && !IsUsedAsMask()) {
        GMvSprite* mask = pMaskLink;
        pMaskLink = nullptr;
        mask->pMaskLink = nullptr;
        mask->SetASFlag(Flag_UsedAsMask, false);
        mask->Release();
    }
    // An owner on the movie root's list is alive, so a sprite being
    // destroyed only unlinks its live hit area and drops its handle.
    if (pHitArea) {
        if (GMvASCharacter* area = pHitArea->GetCharacter())
            if (GMvSprite* areaSprite = area->ToSprite())
                if (areaSprite->pHitAreaOwner == this)
                    areaSprite->pHitAreaOwner = nullptr;
        pHitArea->Release();
        pHitArea = nullptr;
    }
    if (pDrawing) {
        pDrawing->Release();
        pDrawing = nullptr;
    }
    delete pScale9Grid;
    pScale9Grid = nullptr;
}

// ---- display -------------------------------------------------------------------------------

void GMvSprite::Display(GMvDisplayContext& context)
{
    if (!((GetVisible() && !HasASFlag(Flag_Transparent)) || IsUsedAsMask()))
        return;
    GMvResourceBinding* savedBinding = context.pResourceBinding;
    if (GMvMovieDefImpl* def = GetResourceMovieDef())
        if (def->GetBindData())
            context.pResourceBinding = &def->GetBindData()->ResourceBinding;

    bool masked = false;
    if (GMvSprite* mask = GetMask()) {
        if (mask->IsUsedAsMask() && !mask->IsUnloaded()) {
            context.PushMask(mask);
            masked = true;
        } else {
            SetMask(nullptr);
        }
    }
    if (pDrawing) {
        GMvDisplayParams params;
        params.pContext = &context;
        params.Matrix = GetWorldMatrix();
        params.Cxform = GetWorldCxform();
        params.BlendMode = GetActiveBlendMode();
        pDrawing->Display(params, GetClipDepth() != 0, nullptr, this);
    }
    GRenderer* renderer = pRendererData ? context.GetRenderer() : nullptr;
    if (renderer)
        renderer->PushUserData(&pRendererData->Data);
    DisplayList.Display(context);
    if (renderer)
        renderer->PopUserData();
    InvokeDisplayCallback();
    if (masked)
        context.PopMask();
    context.pResourceBinding = savedBinding;
}

// ---- renderer user data and font states ------------------------------------------------------

GMvSprite::RendererUserData* GMvSprite::EnsureRendererData()
{
    if (!pRendererData) {
        pRendererData.reset(new RendererUserData(Environment.GetBuiltin(GASBuiltin_empty_)));
        pRendererData->Data.pString = pRendererData->Text.ToCStr();
        pRendererData->Data.pFloat = &pRendererData->Float;
    }
    return pRendererData.get();
}

void GMvSprite::SetRendererString(const GASString& text)
{
    RendererUserData* data = EnsureRendererData();
    data->Text = text;
    data->Data.pString = data->Text.ToCStr();
    data->Data.Flags |= GRenderer::UserData::Data_String;
}

void GMvSprite::SetRendererFloat(float value)
{
    RendererUserData* data = EnsureRendererData();
    data->Float = value;
    data->Data.Flags |= GRenderer::UserData::Data_Float;
}

void GMvSprite::SetIMECandidateListFont(GMvFontResource* font)
{
    GMvFontManager* manager = Level == 9999 ? GetFontManager() : nullptr;
    if (!manager || !font || !font->GetFont())
        return;
    // A device font is the system's font of that name; any other is the
    // given font of its own movie.
    GMvFontResource* shown = font;
    GMvMovieDefImpl* source = font->GetBinding();
    GMvFontHandle* device = nullptr;
    if (font->GetFontFlags() & GMvFont::FF_Device) {
        device = manager->CreateFontHandle(font->GetFont()->GetName(), font->GetFontFlags() & (GMvFont::FF_Bold | GMvFont::FF_Italic | GMvFont::FF_Device), false);
        if (!device)
            return;
        shown = device->GetFontResource();
        source = device->GetSourceMovieDef();
    }
    GMvFontHandle* handle = new GMvFontHandle(manager, shown, "$IMECandidateListFont", 0, source);
    manager->SetIMECandidateFont(handle);
    handle->Release();
    if (device)
        device->Release();
}

void GMvSprite::SetFontStateChangeBits(UByte bits)
{
    GMvASCharacter::SetFontStateChangeBits(bits);
    for (unsigned i = 0; i < DisplayList.GetCount(); ++i)
        if (GMvCharacter* child = DisplayList.GetCharacter(i))
            child->SetFontStateChangeBits(bits);
}

// ---- bounds -------------------------------------------------------------------------------

// The union of the children's bounds (or rectangle bounds) under m; false
// when none has any area.
template <class ChildBounds>
static bool ChildrenBounds(const GMvDisplayList& list, const GMatrix2D& m, ChildBounds bounds, GRectF* r)
{
    bool any = false;
    for (unsigned i = 0; i < list.GetCount(); ++i) {
        GMvCharacter* ch = list.GetCharacter(i);
        if (!ch)
            continue;
        GMatrix2D cm = ch->GetMatrix();
        cm.Append(m);
        AddRect(r, &any, bounds(ch, cm));
    }
    return any;
}

GRectF GMvSprite::GetBounds(const GMatrix2D& m) const
{
    GRectF r(0, 0, 0, 0);
    bool any = ChildrenBounds(DisplayList, m, [](GMvCharacter* ch, const GMatrix2D& cm) { return ch->GetBounds(cm); }, &r);
    if (pDrawing) {
        GRectF local = pDrawing->GetBounds();
        if (!IsEmpty(local)) {
            GRectF moved;
            m.EncloseTransform(&moved, local);
            AddRect(&r, &any, moved);
        }
    }
    return r;
}

GRectF GMvSprite::GetRectBounds(const GMatrix2D& m) const
{
    GRectF r(0, 0, 0, 0);
    ChildrenBounds(DisplayList, m, [](GMvCharacter* ch, const GMatrix2D& cm) { return ch->GetRectBounds(cm); }, &r);
    return r;
}

// ---- hit tests ------------------------------------------------------------------------------

bool GMvSprite::PointTestLocal(const GPointF& point, UByte flags)
{
    if (HasASFlag(Flag_HitTestDisable))
        return false;
    if (!(GetFlags() & Flag_Scale9GridExists)) {
        const GRectF b = GetBounds(GMatrix2D());
        if (!(point.x >= b.Left && point.x <= b.Right && point.y >= b.Top && point.y <= b.Bottom))
            return false;
    }
    if ((flags & PointTest_VisibleOnly) && !GetVisible())
        return false;
    if (GMvSprite* mask = GetMask()) {
        if (mask->IsUsedAsMask() && !mask->IsUnloaded()) {
            GMatrix2D toMask = mask->GetWorldMatrix().GetInverse();
            toMask.Prepend(GetWorldMatrix());
            if (!mask->PointTestLocal(toMask.Transform(point), flags))
                return false;
        }
    }
    const std::vector<UByte> visible = ClipVisibility(DisplayList, point);
    for (unsigned i = DisplayList.GetCount(); i-- > 0;) {
        GMvCharacter* ch = DisplayList.GetCharacter(i);
        if (!ch || ((flags & PointTest_VisibleOnly) && !ch->GetVisible()))
            continue;
        if (!visible.empty() && (!visible[i] || ch->GetClipDepth()))
            continue;
        if (ch->PointTestLocal(ToChild(ch, point), flags))
            return true;
    }
    // A drawing answers by its outline, whether or not the test asks shapes
    // to (a bounds test has already tested the clip's bounds).
    return pDrawing && pDrawing->PointTest(point, true);
}

GMvCharacter* GMvSprite::GetTopMostMouseEntity(const GPointF& point, bool testAll, const GMvASCharacter* ignore)
{
    if (HasASFlag(Flag_HitTestDisable) || (!GetVisible() && !pHitAreaOwner) || IsUsedAsMask() || this == ignore)
        return nullptr;
    const GPointF local = ToChild(this, point);
    if (GMvSprite* mask = GetMask()) {
        if (mask->IsUsedAsMask() && !mask->IsUnloaded()) {
            GMatrix2D toMask = mask->GetWorldMatrix().GetInverse();
            toMask.Prepend(GetWorldMatrix());
            if (!mask->PointTestLocal(toMask.Transform(local), PointTest_Shape))
                return nullptr;
        }
    }
    const std::vector<UByte> visible = ClipVisibility(DisplayList, local);
    const bool button = ActsAsButton() || (pHitAreaOwner && pHitAreaOwner->ActsAsButton());
    bool buttonHit = false;
    for (unsigned i = DisplayList.GetCount(); i-- > 0;) {
        GMvCharacter* ch = DisplayList.GetCharacter(i);
        if (!ch || (ch->GetFlags() & Flag_TopmostLevel))
            continue;
        if (!visible.empty() && (!visible[i] || ch->GetClipDepth()))
            continue;
        GMvCharacter* hit = ch->GetTopMostMouseEntity(local, testAll, ignore);
        if (!hit)
            continue;
        if (testAll)
            return hit;
        if (button) {
            buttonHit = true;
            break;
        }
        if (hit == this)
            continue;
        GMvASCharacter* parent = hit->GetParent();
        return !parent || parent->GetVisible() ? hit : nullptr;
    }
    if (!buttonHit) {
        // No child hit: the clip's own drawing takes the mouse for a clip
        // that acts as a button; a drawn hit area's hits are its button's.
        // Drawn content of a plain clip inside a button clip reaches that
        // button, as a shape's would (movies rely on it), but a search for
        // any character does not stop at a clip that only has a drawing.
        if (!pDrawing || !pDrawing->PointTest(local, true))
            return nullptr;
        if (ActsAsButton())
            return this;
        if (pHitAreaOwner && pHitAreaOwner->ActsAsButton())
            return pHitAreaOwner;
        return testAll ? nullptr : FindMouseTaker(GetParent(), false, ignore);
    }
    // A hit inside a button goes to the button (or to what its hit area says).
    if (pHitAreaOwner && pHitAreaOwner->ActsAsButton())
        return pHitAreaOwner;
    if (GMvSprite* area = GetHitArea()) {
        for (GMvCharacter* p = area->GetParent(); p; p = p->GetParent())
            if (p == this)
                return area->GetTopMostMouseEntity(area->GetParent()->GetWorldMatrix().GetInverse().Transform(
                                                       GetWorldMatrix().Transform(local)),
                                                   testAll, ignore);
        return nullptr;
    }
    return this;
}

GMvSprite* GMvSprite::FindMouseTaker(GMvASCharacter* from, bool testAll, const GMvASCharacter* ignore)
{
    for (GMvASCharacter* p = from; p; p = p->GetParent()) {
        GMvSprite* sprite = p->ToSprite();
        if (!sprite)
            return nullptr;
        if (sprite == ignore)
            continue;
        GMvSprite* owner = sprite->GetHitAreaOwner();
        if (testAll || sprite->ActsAsButton() || (owner && owner->ActsAsButton()))
            return sprite;
    }
    return nullptr;
}

bool GMvSprite::ActsAsButton()
{
    if (Level >= 0 || !HasASFlag(Flag_Enabled))
        return false;
    GASObject* object = ASMovieClipObj ? static_cast<GASObject*>(ASMovieClipObj.GetPtr()) : Get__proto__();
    // The clip's object, or a MovieClip object up its prototype chain, has
    // noted a button handler (set by script, inherited from a class
    // prototype, from the place tag's clip events or from a copied button clip).
    unsigned depth = 0;
    for (GASObject* o = object; o && depth < GASObjectInterface::MaxProtoDepth; o = o->Get__proto__(), ++depth)
        if (o->GetObjectType() == GASObjectInterface::ObjectType_MovieClipObject &&
            static_cast<GASMovieClipObject*>(o)->HasButtonHandlers())
            return true;
    return false;
}

// ---- masks and hit areas --------------------------------------------------------------------

void GMvSprite::SetMask(GMvSprite* mask)
{
    // Undoing a link may drop the last reference on this sprite or the mask.
    GPtr<GMvSprite> keepThis(this), keepMask(mask);
    if (pMaskLink) {
        if (IsUsedAsMask()) {
            // This sprite masks another: that one loses its mask.
            GMvSprite* owner = pMaskLink;
            pMaskLink = nullptr;
            SetASFlag(Flag_UsedAsMask, false);
            if (owner->pMaskLink == this)
                owner->SetMask(nullptr);
        } else {
            GMvSprite* old = pMaskLink;
            pMaskLink = nullptr;
            old->pMaskLink = nullptr;
            old->SetASFlag(Flag_UsedAsMask, false);
            old->Release();
        }
    }
    SetASFlag(Flag_UsedAsMask, false);
    if (mask && mask != this) {
        SetClipDepth(0);
        if (mask->IsUsedAsMask() && mask->pMaskLink)
            mask->pMaskLink->SetMask(nullptr);
        else if (mask->pMaskLink)
            mask->SetMask(nullptr);
        mask->AddRef();
        pMaskLink = mask;
        mask->pMaskLink = this;
        mask->SetASFlag(Flag_UsedAsMask, true);
    }
    SetDirtyFlag();
}

void GMvSprite::SetHitArea(GMvSprite* hitArea)
{
    GPtr<GMvSprite> keep(this);
    if (GMvSprite* old = GetHitArea())
        if (old->pHitAreaOwner == this)
            old->pHitAreaOwner = nullptr;
    if (pHitArea) {
        pHitArea->Release();
        pHitArea = nullptr;
    }
    if (hitArea) {
        pHitArea = hitArea->GetCharacterHandle();
        pHitArea->AddRef();
        hitArea->pHitAreaOwner = this;
        if (pRoot)
            pRoot->AddHitAreaOwner(this);
    } else if (pRoot) {
        pRoot->RemoveHitAreaOwner(this);
    }
}

GMvSprite* GMvSprite::GetHitArea() const
{
    if (!pHitArea)
        return nullptr;
    GMvASCharacter* ch = pHitArea->ResolveCharacter(pRoot);
    return ch ? ch->ToSprite() : nullptr;
}

// ---- scale-9 grids -------------------------------------------------------------------------

bool GMvSprite::GetScale9Grid(GRectF* grid) const
{
    // The symbol's grid was copied at construction, so a script can replace
    // or clear it.
    if (!pScale9Grid)
        return false;
    if (grid)
        *grid = *pScale9Grid;
    return true;
}

void GMvSprite::SetScale9Grid(const GRectF* grid)
{
    GRectF unused;
    const bool had = GetScale9Grid(&unused);
    if (grid) {
        if (!pScale9Grid)
            pScale9Grid = new GRectF(*grid);
        else
            *pScale9Grid = *grid;
    } else {
        delete pScale9Grid;
        pScale9Grid = nullptr;
    }
    if (had != GetScale9Grid(&unused))
        PropagateScale9GridExists();
    SetDirtyFlag();
}

void GMvSprite::PropagateScale9GridExists()
{
    GRectF grid;
    const bool own = GetScale9Grid(&grid);
    const bool inherited = (GetFlags() & Flag_Scale9GridExists) != 0;
    for (unsigned i = 0; i < DisplayList.GetCount(); ++i) {
        GMvCharacter* ch = DisplayList.GetCharacter(i);
        if (!ch)
            continue;
        ch->SetFlag(Flag_Scale9GridExists, own || inherited);
        ch->PropagateScale9GridExists();
    }
}
