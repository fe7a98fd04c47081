/*
 * Implements the scriptable character's lifetime, naming, script-object forwarding, geometry
 * record, display-list operations and focus flags. The destructor releases the counted binding
 * definition, the handle and the tally entry taken in the constructor, SetName,
 * MakeCharacterHandle and JoinTally. The handle is made lazily, and each name or handle change
 * ends with TellParentOfName so a sprite parent refiles the child. Most object-interface calls
 * fetch GetASObject, hold it in a GPtr for the call, and return false when there is none. Raw
 * member access goes through the environment-aware GetMember and SetMember, so it fails without an
 * environment.
 */
#include "Gmv/Player/GMvASCharacter.h"

#include <new>

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvCharPosInfo.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASFunctionObject.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASObject.h"

#include <cmath>
#include <cstdio>

// Converts the matrix into script units: a scale of 0.5 gives 50 and pi/2 radians gives 90.
// Translations are saturated, so an out-of-range value clamps to the int limits instead of
// overflowing.
GMvASCharacter::GeomData::GeomData(const GMatrix2D& m)
    : X(GSaturate<int>(m.GetX())), Y(GSaturate<int>(m.GetY())), XScale(m.GetXScale() * 100),
      YScale(m.GetYScale() * 100), Rotation(m.GetRotation() * 180 / 3.141592653589793), OrigMatrix(m)
{
}

GMvASCharacter::GMvASCharacter(GMvMovieDefImpl* bindingDef, GMvASCharacter* parent, int id)
    : GMvCharacter(parent, id), pBindingDef(bindingDef)
{
    // The definition stays counted for the character's lifetime and is released in the destructor.
    if (pBindingDef)
        pBindingDef->AddRef();
}

GMvASCharacter::~GMvASCharacter()
{
    // Counts out exactly the byte amount that JoinTally counted in.
    if (pTally)
        pTally->CountOut(TalliedNameBytes);
    // Script values may still hold the handle; they must see the character gone.
    if (pHandle) {
        pHandle->ResetCharacter();
        pHandle->Release();
    }
    delete pGeomData;
    delete pEventHandlers;
    if (pBindingDef)
        pBindingDef->Release();
}

unsigned GMvASCharacter::GetNestingDepth() const
{
    unsigned n = 0;
    // Counts the links up to the top: a level root gives 0 and a direct child of it gives 1.
    for (const GMvASCharacter* p = GetParent(); p; p = p->GetParent())
        ++n;
    return n;
}

// ---- names and paths ----------------------------------------------------------------

const GString& GMvASCharacter::GetName() const
{
    // Called only for its side effect: an unnamed character gets a handle and, through
    // MakeCharacterHandle, a generated name, so the returned Name is filled.
    GetCharacterHandle();
    return Name;
}

void GMvASCharacter::SetName(const GString& name)
{
    // An empty name leaves Flag_Unnamed unchanged.
    if (!name.IsEmpty())
        SetASFlag(Flag_Unnamed, false);
    Name = name;
    // An existing handle is renamed in place, so script values already holding it follow the new
    // name.
    if (pHandle)
        pHandle->Rename(name, GetParent());
    else
        pHandle = new GMvCharacterHandle(name, GetParent(), this);
    TellParentOfName();
}

void GMvASCharacter::TellParentOfName() const
{
    GMvASCharacter* parent = GetParent();
    // Only sprite parents keep a display list; any other parent is skipped.
    if (GMvSprite* sprite = parent ? parent->ToSprite() : nullptr)
        sprite->GetDisplayList().OnChildRenamed(const_cast<GMvASCharacter*>(this));
}

GMvCharacterHandle* GMvASCharacter::MakeCharacterHandle() const
{
    GMvASCharacter* self = const_cast<GMvASCharacter*>(this);
    const GMvSprite* sprite = self->ToSprite();
    if (sprite && sprite->IsUnloaded()) {
        // An unloaded clip can no longer be found; its handle names nothing.
        pHandle = new GMvCharacterHandle(GString(), nullptr);
        TellParentOfName();
        return pHandle;
    }
    // Without a movie root the name stays empty and the handle is made with an empty name.
    if (Name.IsEmpty())
        if (GMvMovieRoot* root = GetMovieRoot())
            Name = root->CreateNewInstanceName();
    pHandle = new GMvCharacterHandle(Name, GetParent(), self);
    TellParentOfName();
    return pHandle;
}

void GMvASCharacter::GetAbsolutePath(GString* out) const
{
    const GMvASCharacter* parent = GetParent();
    if (!parent) {
        const GMvSprite* sprite = const_cast<GMvASCharacter*>(this)->ToSprite();
        // A level root gives "_level0" for level 0. A parentless character that is not a sprite,
        // or has a negative level, gives "", so its child's path is ".name".
        if (sprite && sprite->GetLevel() >= 0) {
            char text[32];
            std::snprintf(text, sizeof(text), "_level%d", sprite->GetLevel());
            *out = text;
        } else {
            *out = "";
        }
        return;
    }
    // Recurses once per ancestor: "_level0" becomes "_level0.clip", then "_level0.clip.child".
    parent->GetAbsolutePath(out);
    *out += ".";
    *out += GetName();
}

GString GMvASCharacter::GetNamePath() const
{
    GString path;
    GetAbsolutePath(&path);
    return path;
}

// ---- the script object part -----------------------------------------------------------

GASGlobalContext* GMvASCharacter::GetGlobalContext() const
{
    GMvMovieRoot* root = GetMovieRoot();
    return root ? root->GetGlobalContext() : nullptr;
}

GMvASCharacter* GMvASCharacter::GetRelativeTarget(const GASString&, bool)
{
    // The base class resolves no path component; sprites and others override this.
    return nullptr;
}

bool GMvASCharacter::FindMember(const GASStringContext* sc, const GASString& name, GASMember* out)
{
    GASObject* obj = GetASObject();
    // The GPtr keeps a counted reference to the object for the duration of the call.
    GPtr<GASObject> hold(obj);
    return obj && obj->FindMember(sc, name, out);
}

bool GMvASCharacter::SetMemberFlags(const GASStringContext* sc, const GASString& name, UByte flags)
{
    GASObject* obj = GetASObject();
    GPtr<GASObject> hold(obj);
    return obj && obj->SetMemberFlags(sc, name, flags);
}

void GMvASCharacter::VisitMembers(const GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags) const
{
    GASObject* obj = const_cast<GMvASCharacter*>(this)->GetASObject();
    GPtr<GASObject> hold(obj);
    if (obj)
        obj->VisitMembers(sc, visitor, visitFlags);
}

bool GMvASCharacter::SetMemberRaw(const GASStringContext*, const GASString& name, const GASValue& value, UByte flags)
{
    // The string context is ignored; the full SetMember runs, so standard members are honoured.
    GASEnvironment* env = GetASEnvironment();
    return env && SetMember(env, name, value, flags);
}

bool GMvASCharacter::GetMemberRaw(const GASStringContext*, const GASString& name, GASValue* out)
{
    GASEnvironment* env = GetASEnvironment();
    return env && GetMember(env, name, out);
}

void GMvASCharacter::Set__proto__(const GASStringContext* sc, GASObject* proto)
{
    // The script object, if any, gets the prototype too. AddRef comes before Release, so passing
    // the current prototype again does not free it.
    if (GASObject* obj = GetASObject()) {
        GPtr<GASObject> hold(obj);
        obj->Set__proto__(sc, proto);
    }
    if (proto)
        proto->AddRef();
    if (Proto)
        Proto->Release();
    Proto = proto;
}

bool GMvASCharacter::InstanceOf(GASEnvironment* env, const GASObject* proto, bool includeInterfaces) const
{
    GASObject* obj = const_cast<GMvASCharacter*>(this)->GetASObject();
    GPtr<GASObject> hold(obj);
    return obj && obj->InstanceOf(env, proto, includeInterfaces);
}

bool GMvASCharacter::Watch(const GASStringContext* sc, const GASString& name, const GASFunctionRef& callback,
                           const GASValue& userData)
{
    GASObject* obj = GetASObject();
    GPtr<GASObject> hold(obj);
    return obj && obj->Watch(sc, name, callback, userData);
}

bool GMvASCharacter::Unwatch(const GASStringContext* sc, const GASString& name)
{
    GASObject* obj = GetASObject();
    GPtr<GASObject> hold(obj);
    return obj && obj->Unwatch(sc, name);
}

// ---- geometry -----------------------------------------------------------------------------

GMvASCharacter::GeomData GMvASCharacter::GetGeomData() const
{
    // Nothing is stored, so edits to the returned copy are lost; use EnsureGeomData to keep them.
    return pGeomData ? *pGeomData : GeomData(GetMatrix());
}

GMvASCharacter::GeomData& GMvASCharacter::EnsureGeomData()
{
    if (!pGeomData)
        pGeomData = new GeomData(GetMatrix());
    return *pGeomData;
}

void GMvASCharacter::JoinTally(GMvCharacterTally* tally, std::size_t nameBytes)
{
    // Joins only once: a second call or a null tally is ignored, so the destructor's CountOut
    // matches the single CountIn.
    if (pTally || !tally)
        return;
    pTally = tally;
    TalliedNameBytes = nameBytes;
    pTally->CountIn(nameBytes);
}

void GMvASCharacter::SetGeomData(const GeomData& geom)
{
    if (pGeomData)
        *pGeomData = geom;
    else
        pGeomData = new (std::nothrow) GeomData(geom);  // without it the clip keeps its matrix
}

void GMvASCharacter::SetAcceptAnimMoves(bool accept)
{
    // Making the record first fixes the current matrix as the base for later script edits.
    if (!pGeomData)
        pGeomData = new GeomData(GetMatrix());
    SetASFlag(Flag_AcceptAnimMoves, accept);
    SetDirtyFlag();
}

GMatrix2D GMvASCharacter::GetLevelMatrix() const
{
    GMatrix2D m;
    // Stops before the parentless top character, so the level root's own matrix is left out.
    for (const GMvCharacter* c = this; c && c->GetParent(); c = c->GetParent())
        m.Append(c->GetMatrix());
    return m;
}

// ---- display-list operations ----------------------------------------------------------

void GMvASCharacter::RemoveDisplayObject()
{
    if (GMvASCharacter* parent = GetParent())
        if (GMvSprite* sprite = parent->ToSprite())
            sprite->RemoveDisplayObject(GetDepth(), GetId());
}

GMvASCharacter* GMvASCharacter::CloneDisplayObject(const GASString& name, int depth, GASObjectInterface* initObject)
{
    GMvASCharacter* parent = GetParent();
    GMvSprite* sprite = parent ? parent->ToSprite() : nullptr;
    // The unsigned cast turns negative depths into huge values, so one comparison rejects them and
    // any depth above 0x7EFFFFFD.
    if (!sprite || UInt32(depth) > 0x7EFFFFFD)
        return nullptr;
    GMvCharPosInfo pos(UInt32(GetId()), depth, GetMatrix(), GetCxform());
    pos.Ratio = GetRatio();
    pos.ClipDepth = GetClipDepth();
    GMvSprite::AddParams params;
    params.pInitObject = initObject;
    params.pCopySource = this;
    // pCopySource lets the sprite copy further state from this character beyond what pos carries.
    GMvCharacter* ch = sprite->AddDisplayObject(pos, GString(name.ToCStr()), params);
    return ch ? ch->ToASCharacter() : nullptr;
}

void GMvASCharacter::TakeOverFrom(GMvASCharacter* old)
{
    SetDepth(old->GetDepth());
    SetCxform(old->GetCxform());
    SetMatrix(old->GetMatrix());
    CopyEventHandlers(old);
    if (old->pGeomData)
        SetGeomData(*old->pGeomData);
    // This character's own handle is first reset and released, so script values holding it see no
    // character. The old character then loses its handle, and both parents refile their children's
    // names.
    if (old->pHandle) {
        if (pHandle) {
            pHandle->ResetCharacter();
            pHandle->Release();
        }
        pHandle = old->pHandle;
        old->pHandle = nullptr;
        pHandle->SetCharacter(this);
        Name = pHandle->GetName();
        old->TellParentOfName();
        TellParentOfName();
    }
}

void GMvASCharacter::CopyPhysicalProperties(const GMvASCharacter* other)
{
    if (other->pGeomData)
        SetGeomData(*other->pGeomData);
    CopyEventHandlers(other);
}

void GMvASCharacter::SetProtoFromConstructor(const GASFunctionRef& ctor)
{
    // A null constructor, a missing environment, or no "prototype" member leaves __proto__
    // unchanged.
    if (ctor.IsNull())
        return;
    GASEnvironment* env = GetASEnvironment();
    if (!env)
        return;
    GASValue proto;
    if (ctor->GetMemberRaw(env->GetSC(), env->GetBuiltin(GASBuiltin_prototype), &proto))
        Set__proto__(env->GetSC(), proto.ToObject(env));
}

void GMvASCharacter::DoMouseDrag()
{
    GMvMovieRoot* root = GetMovieRoot();
    // Only the character the root is currently dragging moves.
    if (!root || root->GetDraggedCharacter() != this)
        return;
    const GMvMovieRoot::DragState& drag = root->GetDragState();
    GPointF world = root->GetMousePosition(0);
    GMatrix2D parentWorld = GetParent() ? GetParent()->GetWorldMatrix() : GMatrix2D();
    GPointF p;
    // Brings the mouse into the parent's coordinates, the space in which the character's position
    // is expressed.
    parentWorld.TransformByInverse(&p, world);
    p.x += drag.CenterDeltaX;
    p.y += drag.CenterDeltaY;
    // Clamps to the bounds: with BoundLeft 0 and BoundRight 2000, an x of 2500 becomes 2000.
    if (drag.Bound) {
        p.x = std::max(drag.BoundLeft, std::min(drag.BoundRight, p.x));
        p.y = std::max(drag.BoundTop, std::min(drag.BoundBottom, p.y));
    }
    // This also creates the geometry record before members 0 and 1 are set.
    SetAcceptAnimMoves(false);
    // The division by 20 turns 2000 into 100 for members 0 and 1.
    SetStandardMember(0, GASValue(double(p.x) / 20), false);
    SetStandardMember(1, GASValue(double(p.y) / 20), false);
}

// ---- focus and flags ----------------------------------------------------------------------

bool GMvASCharacter::IsFocusRectEnabled() const
{
    // An explicit setting wins; otherwise the root movie's setting applies, and the root itself
    // (or no root) defaults to true.
    if (HasASFlag(Flag_FocusRectDefined))
        return HasASFlag(Flag_FocusRect);
    GMvSprite* root = GetASRootMovie();
    if (!root || root == this)
        return true;
    return root->IsFocusRectEnabled();
}

bool GMvASCharacter::GetASFlagPair(UInt16 value, UInt16 defined, GASValue* out) const
{
    // Without the defined bit, out is left untouched and false means the value was never set.
    if (!HasASFlag(defined))
        return false;
    out->SetBool(HasASFlag(value));
    return true;
}

void GMvASCharacter::SetASFlagPair(UInt16 value, UInt16 defined, bool on)
{
    // The defined bit is set even for false, so an explicit false differs from an unset value.
    SetASFlag(defined, true);
    SetASFlag(value, on);
}

void GMvASCharacter::OnCxformChanged()
{
    const GCxform& cx = GetCxform();
    // The flag is set only when row 3's first term is within 0.001 of zero and its second term's
    // magnitude is below 1: 0.0005 and 0.5 set it, while a first term of 0.01 clears it.
    bool transparent = std::fabs(cx.M[3][0]) < 0.001f && std::fabs(cx.M[3][1]) < 1.0f;
    SetASFlag(Flag_Transparent, transparent);
}

void GMvASCharacter::OnEventUnload()
{
    GMvCharacter::OnEventUnload();
    // A clip removed while focused must not leave the root pointing at it.
    if (GMvMovieRoot* root = GetMovieRoot())
        root->ResetFocusIfFocused(this);
}
