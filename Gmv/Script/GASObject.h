// The member-table object: names to values with flags, the __proto__ chain,
// a __resolve handler, watch points and getter/setter properties. Names
// compare case-insensitively up to SWF 6 and exactly from SWF 7.
#pragma once

#include "Gmv/Kernel/GHash.h"
#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Script/GASObjectInterface.h"

// A member-name lookup: exact, or by lower-case twin for old movies.
struct GASNameQuery
{
    const GASString& Name;
    bool CaseSensitive;
};

struct GASNameHash
{
    UInt32 operator()(const GASString& s) const { return s.GetHash(); }
    UInt32 operator()(const GASNameQuery& q) const { return q.Name.GetHash(); }
};

struct GASNameEqual
{
    bool operator()(const GASString& a, const GASString& b) const { return a == b; }
    bool operator()(const GASString& a, const GASNameQuery& q) const
    {
        if (a == q.Name)
            return true;
        if (q.CaseSensitive)
            return false;
        GASStringNode* twin = a.GetNode()->ResolveLowercase();
        return twin && twin == q.Name.GetNode()->ResolveLowercase();
    }
};

class GASArrayObject;
class GASGlobalContext;
class GASReferenceVisitor;
class GMvMovieRoot;

struct GASWatchpoint
{
    GASFunctionRef Callback;
    GASValue UserData;
};

class GASObject : public GRefCountBase<GASObject>, public GASObjectInterface
{
public:
    typedef GHash<GASString, GASMember, GASNameHash, GASNameEqual> MemberHash;
    typedef GHash<GASString, GASWatchpoint, GASNameHash, GASNameEqual> WatchpointHash;

    explicit GASObject(const GASStringContext* sc);
    GASObject(const GASStringContext* sc, GASObject* proto);
    // A plain object whose prototype is the Object prototype.
    explicit GASObject(GASEnvironment* env);
    ~GASObject() override;

    // Primitive value of the wrapper classes.
    virtual void SetValue(GASEnvironment* env, const GASValue& value) {}
    virtual GASValue GetValue() const { return GASValue(); }
    virtual bool DoesImplement(GASEnvironment* env, const GASObject* proto) const { return proto == this; }
    // The character bound to a clip, button or text field object (with a reference).
    virtual GMvASCharacter* GetASCharacter() { return nullptr; }

    int GetObjectType() const override { return ObjectType_Object; }
    GRefCountBaseImpl* GetRefCountBase() override { return this; }
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags = 0) override;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    bool FindMember(const GASStringContext* sc, const GASString& name, GASMember* out) override;
    bool DeleteMember(const GASStringContext* sc, const GASString& name) override;
    bool SetMemberFlags(const GASStringContext* sc, const GASString& name, UByte flags) override;
    void VisitMembers(const GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags) const override;
    bool HasMember(const GASStringContext* sc, const GASString& name, bool includePrototypes) override;
    bool SetMemberRaw(const GASStringContext* sc, const GASString& name, const GASValue& value, UByte flags = 0) override;
    bool GetMemberRaw(const GASStringContext* sc, const GASString& name, GASValue* out) override;
    void Set__proto__(const GASStringContext* sc, GASObject* proto) override;
    bool InstanceOf(GASEnvironment* env, const GASObject* proto, bool includeInterfaces = true) const override;
    bool Watch(const GASStringContext* sc, const GASString& name, const GASFunctionRef& callback,
               const GASValue& userData) override;
    bool Unwatch(const GASStringContext* sc, const GASString& name) override;

    // Teardown of a movie: drops every reference the object holds (members,
    // prototype, handlers), so that objects that keep each other alive in a
    // cycle are freed. Subclasses drop their own references too.
    virtual void ClearReferences();
    // Reports the references the object holds to other script objects and
    // frames (GASReferenceVisitor.h); a subclass adds its own. Those it
    // leaves out keep their targets alive.
    virtual void VisitReferences(GASReferenceVisitor& visitor) const;

    bool HasPropertyMembers() const { return PropertyMembers; }
    bool HasListenersArray() const { return ListenersArray; }
    // The Array held by the own member named exactly "_listeners", or null.
    GASArrayObject* GetOwnListenersArray() const;
    const GASFunctionRef& GetResolveHandler() const { return ResolveHandler; }
    // Copies every own member (flags included) from the other object.
    void CopyMembersFrom(const GASStringContext* sc, GASObject* other);
    // Sets native function members with flags (DontEnum unless given).
    struct NameFunction
    {
        const char* Name;
        GASCFunctionPtr Function;
    };
    void InitFunctionMembers(const GASStringContext* sc, const NameFunction* table,
                             UByte flags = GASPropFlags::PropFlag_DontEnum);

    enum { MaxWatchpointDepth = 64 };

    // Member slots by interned name, for per-site caches of the executor.
    // FindOwnMemberSlot gives the own member of name (null when there is
    // none) and the stamp of the table it was found in; while
    // GetMemberStamp() still gives that stamp, the slot is still this
    // object's member of that name. Each insertion, removal and clearing of
    // any object's table draws a new stamp from one counter, so a stamp
    // never comes back, not for this object nor for another made later at
    // the same address (an object without members has stamp 0, which no
    // slot carries). A stamp says where the slot is, not what it holds: its
    // value, type and flags may change under the same stamp, so a user reads
    // them at each use, and takes the full path (GetMember, SetMember) for a
    // PROPERTY or UNSET slot, a read-only member, or an object with watch
    // points. Names match as LookupMember matches them under sc.
    GASMember* FindOwnMemberSlot(const GASStringContext* sc, const GASString& name, UInt64* stamp) const
    {
        GASMember* member = LookupMember(sc, name);
        *stamp = member ? MemberStamp : 0;
        return member;
    }
    UInt64 GetMemberStamp() const { return MemberStamp; }
    bool HasWatchpoints() const { return Watchpoints != nullptr; }

protected:
    // An object made only with its class's own operator new (GRefCount.h)
    // for the context gc (null: none). Its class's constructor joins it to
    // the context's sweep list (gc->TrackObject), inline: such classes are
    // made in great numbers.
    GASObject(GASGlobalContext* gc, GRefCountHeapOnly tag) : GRefCountBase<GASObject>(tag), pTracker(gc) {}

    GASMember* LookupMember(const GASStringContext* sc, const GASString& name) const
    {
        EnsureMembers();
        if (!Members)
            return nullptr;
        return Members->Get(GASNameQuery{name, sc->IsCaseSensitive()});
    }
    // Members a subclass makes on first use (a script function's prototype):
    // every access to the member table makes them first, so that no caller
    // can tell them from members made at construction.
    void DeferMembers() { MembersDeferred = true; }
    virtual void MakeDeferredMembers() {}
    void EnsureMembers() const
    {
        if (MembersDeferred)
            const_cast<GASObject*>(this)->MakeMembersNow();
    }
    // The movie root of the context the object was made for; null once the
    // root is gone (its context forgets it) or the context's teardown swept
    // the object.
    GMvMovieRoot* GetContextMovieRoot() const;
    // Runs the watch point of name, if any; true with the callback's result.
    bool InvokeWatchpoint(GASEnvironment* env, const GASString& name, const GASValue& newValue, GASValue* result);

private:
    friend class GASGlobalContext;
    // Joins the global context's list of objects to sweep at teardown.
    void Track(const GASStringContext* sc);
    void Untrack();
    static bool Matches(const GASStringContext* sc, const GASString& name, GASBuiltinType builtin)
    {
        return sc->CompareConstString_CaseCheck(name, builtin);
    }
    // "__proto__" and "__resolve" in any letter case begin so; most names
    // are ruled out by two byte tests.
    static bool MayBeSpecial(const GASString& name)
    {
        const char* text = name.ToCStr();
        return text[0] == '_' && text[1] == '_';
    }
    void StoreSpecial(const GASStringContext* sc, const GASString& name, const GASValue& value, GASValue* toStore);
    // __proto__ and __resolve read; false for any other name.
    bool GetSpecial(const GASStringContext* sc, const GASString& name, GASValue* out);
    void MakeMembersNow();
    // The destructor's part for the member and watch point tables and the
    // __resolve handler.
    __attribute__((noinline)) void DropTables();

    // A new stamp for a table whose slots moved or went.
    void RestampMembers();

    MemberHash* Members = nullptr;
    UInt64 MemberStamp = 0;
    GASFunctionRef ResolveHandler;
    WatchpointHash* Watchpoints = nullptr;
    bool PropertyMembers = false;
    bool ListenersArray = false;
    bool MembersDeferred = false;
    int WatchpointDepth = 0;
    GASGlobalContext* pTracker = nullptr;
    GASObject* pPrevTracked = nullptr;
    GASObject* pNextTracked = nullptr;
};
