/*
 * The object "super" stands for inside a method: every member operation goes to SuperProto, and
 * answers false or does nothing when there is none. The real this is held by a count taken by hand
 * in the constructor. That count is given back by ClearReferences or by the destructor, whichever
 * runs first. SetSuperProto and ResetAltProto work as a pair: the first moves SuperProto and keeps
 * the previous prototype in SavedProto, and the second restores it. Both keep __proto__ in step
 * with SuperProto. Only one level is remembered, so a second move before a reset loses the first
 * saved prototype.
 */
#include "Gmv/Script/GASSuperObject.h"

#include "Gmv/Script/GASReferenceVisitor.h"

GASSuperObject::GASSuperObject(const GASStringContext* sc, GASObject* superProto, GASObjectInterface* realThis,
                               const GASFunctionRef& constructor)
    : GASObject(sc), SuperProto(superProto), RealThis(realThis), Constructor(constructor), SC(*sc)
{
    // This count is matched by one Release in either ClearReferences or the destructor.
    // ClearReferences nulls RealThis, so the destructor then finds nothing left to release.
    if (RealThis)
        RealThis->GetRefCountBase()->AddRef();
    // __proto__ starts as the super prototype, the same object the overrides below forward to.
    Set__proto__(sc, superProto);
}

GASSuperObject::~GASSuperObject()
{
    if (RealThis)
        RealThis->GetRefCountBase()->Release();
}

void GASSuperObject::VisitReferences(GASReferenceVisitor& visitor) const
{
    GASObject::VisitReferences(visitor);
    if (SuperProto)
        visitor.Held(SuperProto.GetPtr());
    if (SavedProto)
        visitor.Held(SavedProto.GetPtr());
    visitor.HeldFunction(Constructor);
    // A character this is counted on the character, not on an object.
    if (GASObject* realThis = RealThis ? RealThis->ToGASObject() : nullptr)
        visitor.Held(realThis);
}

void GASSuperObject::ClearReferences()
{
    GASObject::ClearReferences();
    SuperProto = nullptr;
    SavedProto = nullptr;
    Constructor.DropRefs();
    // RealThis is cleared before the release, so the destructor, which releases only a non-null
    // RealThis, cannot give the count back a second time.
    if (GASObjectInterface* t = RealThis)
    {
        RealThis = nullptr;
        t->GetRefCountBase()->Release();
    }
}

bool GASSuperObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags)
{
    // Writes through super never land on the super object itself: they go to the prototype, or
    // fail with false when there is none.
    return SuperProto && SuperProto->SetMember(env, name, value, flags);
}

bool GASSuperObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    return SuperProto && SuperProto->GetMember(env, name, out);
}

bool GASSuperObject::FindMember(const GASStringContext* sc, const GASString& name, GASMember* out)
{
    return SuperProto && SuperProto->FindMember(sc, name, out);
}

bool GASSuperObject::DeleteMember(const GASStringContext* sc, const GASString& name)
{
    return SuperProto && SuperProto->DeleteMember(sc, name);
}

bool GASSuperObject::SetMemberFlags(const GASStringContext* sc, const GASString& name, UByte flags)
{
    return SuperProto && SuperProto->SetMemberFlags(sc, name, flags);
}

void GASSuperObject::VisitMembers(const GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags) const
{
    if (SuperProto)
        SuperProto->VisitMembers(sc, visitor, visitFlags);
}

bool GASSuperObject::HasMember(const GASStringContext* sc, const GASString& name, bool includePrototypes)
{
    return SuperProto && SuperProto->HasMember(sc, name, includePrototypes);
}

bool GASSuperObject::SetMemberRaw(const GASStringContext* sc, const GASString& name, const GASValue& value,
                                  UByte flags)
{
    return SuperProto && SuperProto->SetMemberRaw(sc, name, value, flags);
}

bool GASSuperObject::GetMemberRaw(const GASStringContext* sc, const GASString& name, GASValue* out)
{
    return SuperProto && SuperProto->GetMemberRaw(sc, name, out);
}

void GASSuperObject::SetSuperProto(const GASStringContext* sc, GASObject* proto)
{
    // Setting the current prototype again does nothing, so SavedProto keeps the prototype from
    // before the first move instead of being overwritten by the current one.
    if (proto == SuperProto.GetPtr())
        return;
    SavedProto = SuperProto;
    SuperProto = proto;
    Set__proto__(sc, proto);
}

void GASSuperObject::ResetAltProto()
{
    // Without a saved prototype nothing was moved, so the current one stays. SC is the stored copy
    // of the string context, because the caller passes none here.
    if (!SavedProto)
        return;
    SuperProto = SavedProto;
    SavedProto = nullptr;
    Set__proto__(&SC, SuperProto);
}
