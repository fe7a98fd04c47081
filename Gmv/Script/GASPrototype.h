// The prototype of a built-in class or of a script function: itself an
// object of the class (T), it knows its constructor without keeping it
// alive, answers "constructor" and "__constructor__" from that, and keeps
// the interfaces the class implements (implements).
#pragma once

#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASFunctionObject.h"

#include <vector>

// A weak reference to the constructor is kept, and the "prototype" member it sets on the
// constructor points back here; the "constructor" member is stored as Unset and is answered later
// from the weak reference.
template <class T>
class GASPrototype : public T
{
public:
    // T(sc) builds the object part without prototype.
    GASPrototype(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor) : T(sc)
    {
        if (prototype)
            this->Set__proto__(sc, prototype);
        if (!constructor.IsNull())
        {
            SetConstructor(sc, constructor);
            // The constructor gets a "prototype" member naming this object, flagged DontEnum and
            // DontDelete, so that each refers to the other.
            constructor->SetMemberRaw(sc, sc->GetBuiltin(GASBuiltin_prototype), GASValue(static_cast<GASObject*>(this)),
                                      GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
        }
    }
    GASPrototype(const GASStringContext* sc, GASObject* prototype) : T(sc)
    {
        if (prototype)
            this->Set__proto__(sc, prototype);
    }

    bool IsBuiltinPrototype() const override { return true; }

    void SetConstructor(const GASStringContext* sc, const GASFunctionRef& constructor)
    {
        Constructor = constructor.GetObjectPtr();
        // Unset marks the member as present with its flags while leaving its value to
        // GetMemberRaw. Once a script assigns "constructor", the stored value wins over the weak
        // pointer.
        this->SetMemberRaw(sc, sc->GetBuiltin(GASBuiltin_constructor), GASValue::Unset(),
                           GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
    }

    bool GetMemberRaw(const GASStringContext* sc, const GASString& name, GASValue* out) override
    {
        // Only the exact-case names "constructor" and "__constructor__" are answered here; any
        // other name goes to T.
        bool isCtor = sc->CompareConstString_CaseCheck(name, GASBuiltin_constructor);
        bool isSuperCtor = !isCtor && sc->CompareConstString_CaseCheck(name, GASBuiltin___constructor__);
        if (!isCtor && !isSuperCtor)
            return T::GetMemberRaw(sc, name, out);
        GASMember own;
        // A value the script stored itself takes precedence over the weak pointers.
        if (this->FindMember(sc, name, &own) && !own.IsUnset())
        {
            *out = own;
            return true;
        }
        // An expired or empty weak pointer yields null here, and the lookup then falls through to
        // the __proto__ chain.
        GPtr<GASFunctionObject> f = (isCtor ? Constructor : SuperConstructor).GetPtr();
        if (!f && this->Get__proto__())
            return this->Get__proto__()->GetMemberRaw(sc, name, out);
        if (f)
        {
            // The constructor runs in the frame it was defined in, as it
            // does when called by its name.
            GASFunctionRef ref(f.GetPtr());
            ref.SetLocalFrame(f->GetClosureFrame());
            out->SetFunction(ref);
        }
        else
            out->SetUndefined();
        return true;
    }

    bool DoesImplement(GASEnvironment* env, const GASObject* proto) const override
    {
        if (proto == this)
            return true;
        // Entries that are empty or have expired are skipped. Each live interface is asked through
        // InstanceOf, so interfaces that extend other interfaces also match.
        for (const GWeakPtr<GASObject>& w : Interfaces)
        {
            GPtr<GASObject> iface = const_cast<GWeakPtr<GASObject>&>(w).GetPtr();
            if (iface && iface->InstanceOf(env, proto, true))
                return true;
        }
        return false;
    }

    void AddInterface(const GASStringContext* sc, int index, GASFunctionObject* ctor) override
    {
        if (index < 0 || index > 0xFFFF)
            return;
        if (!ctor)
        {
            // A null constructor only presizes an empty list to `index` slots (index 3 gives three
            // empty slots). A non-empty list is left as it is.
            if (Interfaces.empty())
                Interfaces.resize(size_t(index));
            return;
        }
        GASValue proto;
        // A constructor without a "prototype" member adds nothing.
        if (!ctor->GetMemberRaw(sc, sc->GetBuiltin(GASBuiltin_prototype), &proto))
            return;
        // The list grows to index + 1, so index 2 on an empty list gives size 3 with slots 0 and 1
        // empty.
        if (size_t(index) >= Interfaces.size())
            Interfaces.resize(size_t(index) + 1);
        Interfaces[size_t(index)] = proto.GetObjectRaw();
    }

protected:
    GWeakPtr<GASFunctionObject> Constructor;
    GWeakPtr<GASFunctionObject> SuperConstructor;
    std::vector<GWeakPtr<GASObject>> Interfaces;
};
