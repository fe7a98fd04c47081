#include "Gmv/Script/GASObject.h"

#include "Gmv/Script/GASFunctionObject.h"

// ---- interface part ----

GASObjectInterface::~GASObjectInterface()
{
    if (Proto)
        Proto->Release();
}

GASFunctionRef GASObjectInterface::GetConstructor(const GASStringContext* sc)
{
    GASValue ctor;
    if (GetMemberRaw(sc, sc->GetBuiltin(GASBuiltin___constructor__), &ctor))
        return ctor.ToFunction(nullptr);
    return GASFunctionRef();
}

GASObject* GASObjectInterface::ToASObject() { return IsASObject() ? static_cast<GASObject*>(this) : nullptr; }
const GASObject* GASObjectInterface::ToASObject() const
{
    return IsASObject() ? static_cast<const GASObject*>(this) : nullptr;
}

GMvASCharacter* GASObjectInterface::ToASCharacter()
{
    // Characters implement this interface when the display list joins in.
    return nullptr;
}

GASObject* GASObjectInterface::FindOwner(const GASStringContext* sc, const GASString& name)
{
    for (GASObjectInterface* p = this; p; p = p->Proto)
        if (p->HasMember(sc, name, false))
            return p->ToASObject();
    return nullptr;
}

// ---- object ----

GASObject::GASObject(const GASStringContext* sc) {}

GASObject::GASObject(const GASStringContext* sc, GASObject* proto) { Set__proto__(sc, proto); }

GASObject::~GASObject()
{
    delete Watchpoints;
    Watchpoints = nullptr;
    ResolveHandler.DropRefs();
    delete Members;
    Members = nullptr;
}

bool GASObject::Matches(const GASStringContext* sc, const GASString& name, GASBuiltinType builtin)
{
    const GASString& special = sc->GetBuiltin(builtin);
    if (name == special)
        return true;
    return !sc->IsCaseSensitive() && special.EqualsNoCase(name);
}

GASMember* GASObject::LookupMember(const GASStringContext* sc, const GASString& name) const
{
    if (!Members)
        return nullptr;
    return Members->Get(GASNameQuery{name, sc->IsCaseSensitive()});
}

bool GASObject::GetMemberRaw(const GASStringContext* sc, const GASString& name, GASValue* out)
{
    if (Matches(sc, name, GASBuiltin___proto__))
    {
        if (Proto)
            out->SetObject(Proto);
        else
            out->SetUndefined();
        return true;
    }
    if (Matches(sc, name, GASBuiltin___resolve))
    {
        if (!ResolveHandler.IsNull())
            out->SetFunction(ResolveHandler);
        else
            out->SetUndefined();
        return true;
    }
    bool resolveSeen = false;
    for (GASObject* p = this; p; p = p->Proto)
    {
        if (GASMember* member = p->LookupMember(sc, name))
        {
            if (member->GetType() == GASValue::UNSET && p != this)
                return p->GetMemberRaw(sc, name, out);
            *out = *member;
            return true;
        }
        if (!resolveSeen && !p->ResolveHandler.IsNull())
        {
            out->SetResolveHandler(p->ResolveHandler);
            resolveSeen = true;
        }
    }
    return false;
}

bool GASObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    return GetMemberRaw(env->GetSC(), name, out);
}

void GASObject::StoreSpecial(const GASStringContext* sc, const GASString& name, const GASValue& value,
                             GASValue* toStore)
{
    if (Matches(sc, name, GASBuiltin___proto__))
    {
        if (value.GetType() != GASValue::UNSET)
            Set__proto__(sc, value.ToObject(nullptr));
        toStore->SetUnset();
    }
    else if (Matches(sc, name, GASBuiltin___resolve))
    {
        if (value.GetType() != GASValue::UNSET)
            ResolveHandler = value.ToFunction(nullptr);
        toStore->SetUnset();
    }
}

bool GASObject::SetMemberRaw(const GASStringContext* sc, const GASString& name, const GASValue& value, UByte flags)
{
    if (!ListenersArray && value.GetType() == GASValue::OBJECT && name == sc->GetBuiltin(GASBuiltin__listeners))
    {
        GASObject* obj = value.ToObject(nullptr);
        if (obj && obj->GetObjectType() == ObjectType_Array)
            ListenersArray = true;
    }
    GASValue toStore(value);
    StoreSpecial(sc, name, value, &toStore);
    if (value.GetType() == GASValue::PROPERTY)
        PropertyMembers = true;
    if (GASMember* member = LookupMember(sc, name))
    {
        *member = toStore;  // flags stay
        return true;
    }
    if (!Members)
        Members = new MemberHash;
    Members->Set(name, toStore);
    Members->Get(name)->SetMemberFlags(flags);
    return true;
}

bool GASObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags)
{
    const GASStringContext* sc = env->GetSC();
    GASMember* member = LookupMember(sc, name);
    bool own = member != nullptr;
    if (!member)
    {
        for (GASObject* q = Proto; q; q = q->Proto)
        {
            if (!q->PropertyMembers)
                continue;
            if (GASMember* m = q->LookupMember(sc, name))
            {
                if (m->GetType() == GASValue::PROPERTY)
                    member = m;
                break;
            }
        }
    }
    if (member)
    {
        if (member->GetMemberFlags() & GASPropFlags::PropFlag_ReadOnly)
            return false;
        if (member->GetType() == GASValue::PROPERTY)
        {
            GASValue property(*member);  // the setter may replace the member
            property.SetPropertyValue(env, this, value);
            return true;
        }
    }
    GASValue toStore(value);
    if (Watchpoints)
    {
        GASValue result;
        if (InvokeWatchpoint(env, name, value, &result))
            toStore = result;
        member = own ? LookupMember(sc, name) : nullptr;  // the callback may have changed the table
        own = member != nullptr;
    }
    if (!own)
        return SetMemberRaw(sc, name, toStore, flags);
    if (value.GetType() == GASValue::PROPERTY)
        PropertyMembers = true;
    StoreSpecial(sc, name, value, &toStore);
    *member = toStore;
    return true;
}

bool GASObject::InvokeWatchpoint(GASEnvironment* env, const GASString& name, const GASValue& newValue,
                                 GASValue* result)
{
    const GASStringContext* sc = env->GetSC();
    GASValue oldValue;
    if (!GetMember(env, name, &oldValue))
        oldValue.SetUndefined();
    if (!Watchpoints)
        return false;
    GASWatchpoint* wp = Watchpoints->Get(GASNameQuery{name, sc->IsCaseSensitive()});
    if (!wp)
        return false;
    // A callback assigning its own watched member would recurse without end.
    if (WatchpointDepth >= MaxWatchpointDepth)
        return false;
    GASFunctionRef callback = wp->Callback;
    GASValue args[4] = {GASValue(name), oldValue, newValue, wp->UserData};
    GPtr<GASObject> hold(this);
    result->SetUndefined();
    GASFnCall call(result, this, env, 4, args);
    ++WatchpointDepth;
    callback.Invoke(call, nullptr);
    --WatchpointDepth;
    return true;
}

bool GASObject::FindMember(const GASStringContext* sc, const GASString& name, GASMember* out)
{
    GASMember* member = LookupMember(sc, name);
    if (!member)
        return false;
    if (out)
    {
        *out = *member;
        out->SetMemberFlags(member->GetMemberFlags());
    }
    return true;
}

bool GASObject::DeleteMember(const GASStringContext* sc, const GASString& name)
{
    GASMember* member = LookupMember(sc, name);
    if (!member || (member->GetMemberFlags() & GASPropFlags::PropFlag_DontDelete))
        return false;
    Members->Remove(GASNameQuery{name, sc->IsCaseSensitive()});
    return true;
}

bool GASObject::SetMemberFlags(const GASStringContext* sc, const GASString& name, UByte flags)
{
    GASMember* member = LookupMember(sc, name);
    if (!member)
        return false;
    member->SetMemberFlags(flags);
    return true;
}

void GASObject::VisitMembers(const GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags) const
{
    if (Members)
    {
        for (const auto& entry : *Members)
        {
            const GASMember& member = entry.Second;
            UByte flags = member.GetMemberFlags();
            if ((flags & GASPropFlags::PropFlag_DontEnum) && !(visitFlags & VisitMember_DontEnum))
                continue;
            if (member.GetType() == GASValue::UNSET)
            {
                GASValue real;
                if (!const_cast<GASObject*>(this)->GetMemberRaw(sc, entry.First, &real))
                    real.SetUndefined();
                visitor->Visit(entry.First, real, flags);
            }
            else
                visitor->Visit(entry.First, member, flags);
        }
    }
    if ((visitFlags & VisitMember_Prototypes) && Proto)
        Proto->VisitMembers(sc, visitor, visitFlags);
}

bool GASObject::HasMember(const GASStringContext* sc, const GASString& name, bool includePrototypes)
{
    if (Members && Members->Get(name))
        return true;
    return includePrototypes && Proto && Proto->HasMember(sc, name, true);
}

void GASObject::Set__proto__(const GASStringContext* sc, GASObject* proto)
{
    if (!Proto)
        SetMemberRaw(sc, sc->GetBuiltin(GASBuiltin___proto__), GASValue::Unset(),
                     GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
    if (proto)
        proto->AddRef();
    if (Proto)
        Proto->Release();
    Proto = proto;
}

bool GASObject::InstanceOf(GASEnvironment* env, const GASObject* proto, bool includeInterfaces) const
{
    for (const GASObject* p = this; p; p = p->Proto)
    {
        if (includeInterfaces ? p->DoesImplement(env, proto) : p == proto)
            return true;
    }
    return false;
}

bool GASObject::Watch(const GASStringContext* sc, const GASString& name, const GASFunctionRef& callback,
                      const GASValue& userData)
{
    if (!Watchpoints)
        Watchpoints = new WatchpointHash;
    GASWatchpoint wp{callback, userData};
    if (GASWatchpoint* existing = Watchpoints->Get(GASNameQuery{name, sc->IsCaseSensitive()}))
        *existing = wp;
    else
        Watchpoints->Set(name, wp);
    return true;
}

bool GASObject::Unwatch(const GASStringContext* sc, const GASString& name)
{
    if (!Watchpoints || !Watchpoints->Remove(GASNameQuery{name, sc->IsCaseSensitive()}))
        return false;
    if (Watchpoints->IsEmpty())
    {
        delete Watchpoints;
        Watchpoints = nullptr;
    }
    return true;
}
