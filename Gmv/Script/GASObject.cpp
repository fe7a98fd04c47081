/*
 * Implements the script object: a hash of named members, a reference-counted prototype chain, an
 * optional __resolve handler and optional per-name watchpoints. Each object registers once with
 * its string context's tracker, which the reference visitor and ClearReferences serve. __proto__
 * and __resolve live in fields; the table holds only an UNSET placeholder under those names, which
 * GetMemberRaw, VisitMembers and StoreSpecial redirect to the fields. MemberStamp changes whenever
 * an insertion or removal may move slots. SetMemberRaw stores without setters, watchpoints or
 * read-only checks, while SetMember applies them.
 */
#include "Gmv/Script/GASObject.h"

#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASFunctionObject.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASReferenceVisitor.h"
#include "Gmv/Script/GASValueStack.h"

#include <atomic>
#include <cstring>

// ---- interface part ----

GASObjectInterface::~GASObjectInterface()
{
    // The reference released here is the one Set__proto__ took with AddRef.
    if (Proto)
        Proto->Release();
}

GASFunctionRef GASObjectInterface::GetConstructor(const GASStringContext* sc)
{
    GASValue ctor;
    // The raw lookup walks the prototype chain, so a __constructor__ set on a prototype counts; a
    // missing one gives an empty reference.
    if (GetMemberRaw(sc, sc->GetBuiltin(GASBuiltin___constructor__), &ctor))
        return ctor.ToFunction(nullptr);
    return GASFunctionRef();
}

GASObject* GASObjectInterface::ToASObject() { return IsASObject() ? static_cast<GASObject*>(this) : nullptr; }
const GASObject* GASObjectInterface::ToASObject() const
{
    return IsASObject() ? static_cast<const GASObject*>(this) : nullptr;
}

GASObject* GASObjectInterface::ToGASObject()
{
    // Anything that is not a character is cast to GASObject, so only characters give null here.
    return IsASCharacter() ? nullptr : static_cast<GASObject*>(this);
}

GMvASCharacter* GASObjectInterface::ToASCharacter()
{
    return IsASCharacter() ? static_cast<GMvASCharacter*>(this) : nullptr;
}

GMvSprite* GASObjectInterface::ToSprite()
{
    return GetObjectType() == ObjectType_Sprite ? static_cast<GMvSprite*>(this) : nullptr;
}

GASObject* GASObjectInterface::FindOwner(const GASStringContext* sc, const GASString& name)
{
    int depth = 0;
    // Only own members are tested at each level, so the first object on the chain holding the name
    // is returned; it is null when that owner is a character or when MaxProtoDepth levels hold no
    // such member.
    for (GASObjectInterface* p = this; p && depth < MaxProtoDepth; p = p->Proto, ++depth)
        if (p->HasMember(sc, name, false))
            return p->ToGASObject();
    return nullptr;
}

// ---- object ----

// Inline in the constructors: a script making an object per turn pays it
// each time.
inline __attribute__((always_inline)) void GASObject::Track(const GASStringContext* sc)
{
    // Only the first call that brings a context registers; later contexts are ignored, and an
    // object made without one is tracked on a later SetMemberRaw or Set__proto__ that has one.
    if (pTracker || !sc || !sc->pContext)
        return;
    pTracker = sc->pContext;
    pTracker->TrackObject(this);
}

// Null for an object that has never been tracked.
GMvMovieRoot* GASObject::GetContextMovieRoot() const { return pTracker ? pTracker->GetMovieRoot() : nullptr; }

void GASObject::Untrack()
{
    if (pTracker)
        pTracker->UntrackObject(this);
    pTracker = nullptr;
}

GASObject::GASObject(const GASStringContext* sc) { Track(sc); }

GASObject::GASObject(const GASStringContext* sc, GASObject* proto)
{
    Track(sc);
    Set__proto__(sc, proto);
}

GASObject::GASObject(GASEnvironment* env)
{
    Track(env->GetSC());
    Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_Object));
}

void GASObject::ClearReferences()
{
    // Each table is detached from its field before being deleted or released, so anything the
    // destruction reaches finds this object already empty rather than half freed.
    delete Watchpoints;
    Watchpoints = nullptr;
    ResolveHandler.DropRefs();
    MembersDeferred = false;
    MemberHash* members = Members;
    Members = nullptr;
    // Zero stamp for no table; RestampMembers never hands out 0.
    MemberStamp = 0;
    delete members;
    if (GASObject* proto = Proto)
    {
        Proto = nullptr;
        proto->Release();
    }
}

// Reports each reference ClearReferences drops: the prototype, the resolve handler, every member
// value, and each watchpoint's callback and user data.
void GASObject::VisitReferences(GASReferenceVisitor& visitor) const
{
    if (Proto)
        visitor.Held(Proto);
    visitor.HeldFunction(ResolveHandler);
    if (Members)
        for (const auto& entry : *Members)
            visitor.HeldValue(entry.Second);
    if (Watchpoints)
        for (const auto& entry : *Watchpoints)
        {
            visitor.HeldFunction(entry.Second.Callback);
            visitor.HeldValue(entry.Second.UserData);
        }
}

GASArrayObject* GASObject::GetOwnListenersArray() const
{
    // Deferred members are made first so a _listeners member among them is seen.
    EnsureMembers();
    if (!Members)
        return nullptr;
    for (const auto& entry : *Members)
    {
        // The name is compared by exact text, ignoring the context's case sensitivity; only the
        // first _listeners holding an object counts, and a non-array there gives null.
        if (std::strcmp(entry.First.ToCStr(), "_listeners") != 0 || entry.Second.GetType() != GASValue::OBJECT)
            continue;
        GASObject* obj = entry.Second.GetObjectRaw();
        if (obj && obj->GetObjectType() == ObjectType_Array)
            return static_cast<GASArrayObject*>(obj);
        return nullptr;
    }
    return nullptr;
}

void GASObject::CopyMembersFrom(const GASStringContext* sc, GASObject* other)
{
    if (!other)
        return;
    other->EnsureMembers();
    if (!other->Members)
        return;
    for (const auto& entry : *other->Members)
        SetMemberRaw(sc, entry.First, entry.Second, entry.Second.GetMemberFlags());
}

void GASObject::InitFunctionMembers(const GASStringContext* sc, const NameFunction* table, UByte flags)
{
    // The table ends at the first entry with a null Name; Adopt takes over the reference new gives
    // each function.
    for (; table->Name; ++table)
    {
        GASCFunctionObject* f = new GASCFunctionObject(sc, table->Function);
        SetMemberRaw(sc, sc->CreateConstString(table->Name), GASValue(GASFunctionRef::Adopt(f)), flags);
    }
}

GASObject::~GASObject()
{
    if (pTracker)  // Untrack, inline
    {
        pTracker->UntrackObject(this);
        pTracker = nullptr;
    }
    // Out of line: a closure dropped per turn has none of them.
    if (Watchpoints || Members || !ResolveHandler.IsNull() || ResolveHandler.GetLocalFrame())
        DropTables();
}

void GASObject::DropTables()
{
    if (Watchpoints)
    {
        delete Watchpoints;
        Watchpoints = nullptr;
    }
    if (!ResolveHandler.IsNull() || ResolveHandler.GetLocalFrame())
        ResolveHandler.DropRefs();
    if (Members)
    {
        delete Members;
        Members = nullptr;
    }
}

void GASObject::RestampMembers()
{
    // Shared by every object and thread; only its uniqueness counts.
    static std::atomic<UInt64> lastStamp{0};
    // The +1 makes the first stamp 1, keeping 0 for an object without a table.
    MemberStamp = lastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

void GASObject::MakeMembersNow()
{
    // Cleared first: making the members sets members.
    MembersDeferred = false;
    MakeDeferredMembers();
}

bool GASObject::GetMemberRaw(const GASStringContext* sc, const GASString& name, GASValue* out)
{
    // __proto__ and __resolve are answered from the fields before the table.
    if (MayBeSpecial(name) && GetSpecial(sc, name, out))
        return true;
    bool resolveSeen = false;
    int depth = 0;
    for (GASObject* p = this; p && depth < MaxProtoDepth; p = p->Proto, ++depth)
    {
        if (GASMember* member = p->LookupMember(sc, name))
        {
            // A placeholder on a prototype is answered by that prototype, so its __proto__ gives
            // its own Proto rather than UNSET.
            if (member->GetType() == GASValue::UNSET && p != this)
                return p->GetMemberRaw(sc, name, out);
            *out = *member;
            return true;
        }
        // Only the nearest __resolve handler is kept, and out carries it even when false is
        // returned; a member found deeper on the chain still overwrites it.
        if (!resolveSeen && !p->ResolveHandler.IsNull())
        {
            out->SetResolveHandler(p->ResolveHandler);
            resolveSeen = true;
        }
    }
    return false;
}

bool GASObject::GetSpecial(const GASStringContext* sc, const GASString& name, GASValue* out)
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
    return false;
}

bool GASObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    return GetMemberRaw(env->GetSC(), name, out);
}

void GASObject::StoreSpecial(const GASStringContext* sc, const GASString& name, const GASValue& value,
                             GASValue* toStore)
{
    if (!MayBeSpecial(name))
        return;
    if (Matches(sc, name, GASBuiltin___proto__))
    {
        // The real value goes into Proto or ResolveHandler and the table keeps the UNSET
        // placeholder; an UNSET value stores only the placeholder, which lets Set__proto__ create
        // the slot without calling itself again.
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
    Track(sc);
    // Once a _listeners array is assigned the flag stays set; later assignments do not reset it
    // here.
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
    RestampMembers();  // the insertion may have moved every slot
    return true;
}

bool GASObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags)
{
    const GASStringContext* sc = env->GetSC();
    GASMember* member = LookupMember(sc, name);
    // own is true only for this object's table, never for a prototype's.
    bool own = member != nullptr;
    // The common case: a plain own member, nothing watching, no special name.
    if (own && !Watchpoints && member->GetType() != GASValue::PROPERTY && value.GetType() != GASValue::PROPERTY &&
        !(member->GetMemberFlags() & GASPropFlags::PropFlag_ReadOnly) && !MayBeSpecial(name))
    {
        *member = value;
        return true;
    }
    if (!member)
    {
        int depth = 0;
        for (GASObject* q = Proto; q && depth < MaxProtoDepth; q = q->Proto, ++depth)
        {
            // Only the first prototype holding the name decides: a getter/setter there is used,
            // but a plain value breaks the walk and the assignment creates an own member that
            // shadows it.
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
        // An own read-only member or an inherited read-only property refuses the store; an
        // inherited read-only plain value does not.
        if (member->GetMemberFlags() & GASPropFlags::PropFlag_ReadOnly)
            return false;
        if (member->GetType() == GASValue::PROPERTY)
        {
            GASValue property(*member);  // the setter may replace the member
            GPtr<GMvASCharacter> character = GPtr<GMvASCharacter>::Adopt(GetASCharacter());
            // The setter sees the character as this when the object belongs to one.
            GASObjectInterface* thisObject = character ? static_cast<GASObjectInterface*>(character.GetPtr()) : this;
            property.SetPropertyValue(env, thisObject, value);
            return true;
        }
    }
    GASValue toStore(value);
    if (Watchpoints)
    {
        GASValue result;
        if (InvokeWatchpoint(env, name, value, &result))
            toStore = result;
        // The callback may have added, removed or moved the slot, so it is looked up again; a name
        // that was not own stays not own and is inserted.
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
    // The old value is read through the whole chain, undefined when nothing holds the name.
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
    // hold keeps the object alive if the callback drops the last other reference.
    GPtr<GASObject> hold(this);
    GPtr<GMvASCharacter> character = GPtr<GMvASCharacter>::Adopt(GetASCharacter());
    GASObjectInterface* thisObject = character ? static_cast<GASObjectInterface*>(character.GetPtr()) : this;
    GASValueStack& stack = env->GetStack();
    // The four values are pushed in this order, leaving the name on top, and all four are dropped
    // again after the call.
    stack.Push(wp->UserData);
    stack.Push(newValue);
    stack.Push(oldValue);
    stack.Push(GASValue(name));
    result->SetUndefined();
    GASFnCall call(result, thisObject, env, 4, stack.GetTopIndex());
    ++WatchpointDepth;
    callback.Invoke(call, nullptr);
    --WatchpointDepth;
    stack.Drop(4);
    // True means the callback ran, and result holds its return value, which SetMember stores in
    // place of the assigned value.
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
        // Assigning a member keeps the target's own flags, so the flags are copied explicitly.
        out->SetMemberFlags(member->GetMemberFlags());
    }
    return true;
}

bool GASObject::DeleteMember(const GASStringContext* sc, const GASString& name)
{
    GASMember* member = LookupMember(sc, name);
    // DontDelete protects the __proto__ placeholder Set__proto__ creates, as well as built-in
    // constants.
    if (!member || (member->GetMemberFlags() & GASPropFlags::PropFlag_DontDelete))
        return false;
    Members->Remove(GASNameQuery{name, sc->IsCaseSensitive()});
    // The restamp happens only when something was removed.
    RestampMembers();  // a chain successor may have moved into the slot
    return true;
}

bool GASObject::SetMemberFlags(const GASStringContext* sc, const GASString& name, UByte flags)
{
    GASMember* member = LookupMember(sc, name);
    if (!member)
        return false;
    // All flags are replaced, not merged.
    member->SetMemberFlags(flags);
    return true;
}

namespace {
// Prototype chains never loop but may be long; walks that recurse through
// them stop at the depth limit.
thread_local int ProtoRecursion = 0;
// Increments on entry and decrements on every return path, so the thread's count stays balanced.
struct ProtoRecursionScope
{
    ProtoRecursionScope() { ++ProtoRecursion; }
    ~ProtoRecursionScope() { --ProtoRecursion; }
    bool TooDeep() const { return ProtoRecursion > GASObjectInterface::MaxProtoDepth; }
};
}  // namespace

void GASObject::VisitMembers(const GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags) const
{
    ProtoRecursionScope scope;
    if (scope.TooDeep())
        return;
    EnsureMembers();
    if (Members)
    {
        for (const auto& entry : *Members)
        {
            const GASMember& member = entry.Second;
            UByte flags = member.GetMemberFlags();
            // DontEnum members, the __proto__ placeholder among them, are skipped unless
            // VisitMember_DontEnum is asked for.
            if ((flags & GASPropFlags::PropFlag_DontEnum) && !(visitFlags & VisitMember_DontEnum))
                continue;
            if (member.GetType() == GASValue::UNSET)
            {
                // A placeholder is visited with its real value, so __proto__ shows the prototype
                // object.
                GASValue real;
                if (!const_cast<GASObject*>(this)->GetMemberRaw(sc, entry.First, &real))
                    real.SetUndefined();
                visitor->Visit(entry.First, real, flags);
            }
            else
                visitor->Visit(entry.First, member, flags);
        }
    }
    // Prototypes are visited after this object's own members.
    if ((visitFlags & VisitMember_Prototypes) && Proto)
        Proto->VisitMembers(sc, visitor, visitFlags);
}

bool GASObject::HasMember(const GASStringContext* sc, const GASString& name, bool includePrototypes)
{
    EnsureMembers();
    // The own table is checked before the depth guard, so even a too-deep walk still finds this
    // object's own members.
    if (Members && Members->Get(name))
        return true;
    ProtoRecursionScope scope;
    if (scope.TooDeep())
        return false;
    return includePrototypes && Proto && Proto->HasMember(sc, name, true);
}

void GASObject::Set__proto__(const GASStringContext* sc, GASObject* proto)
{
    Track(sc);
    // A prototype chain that would lead back to this object is refused, so
    // no chain ever loops (and this walk always ends).
    for (GASObject* p = proto; p; p = p->Proto)
        if (p == this)
            return;
    // The placeholder slot is made while no prototype is set; a slot that already exists is only
    // overwritten, so it never appears twice.
    if (!Proto)
        SetMemberRaw(sc, sc->GetBuiltin(GASBuiltin___proto__), GASValue::Unset(),
                     GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
    // AddRef comes before Release, so setting the same prototype again cannot free it in between.
    if (proto)
        proto->AddRef();
    if (Proto)
        Proto->Release();
    Proto = proto;
}

bool GASObject::InstanceOf(GASEnvironment* env, const GASObject* proto, bool includeInterfaces) const
{
    int depth = 0;
    // The walk starts at this object itself, so an object counts as an instance of itself.
    for (const GASObject* p = this; p && depth < MaxProtoDepth; p = p->Proto, ++depth)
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
    // A name holds one watchpoint; watching it again replaces the callback and user data.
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
    // With no watchpoints left the hash is deleted, so SetMember's fast path and the destructor
    // see a null pointer again.
    if (Watchpoints->IsEmpty())
    {
        delete Watchpoints;
        Watchpoints = nullptr;
    }
    return true;
}
