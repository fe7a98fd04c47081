/*
 * Implements the AsBroadcaster built-in, which turns a script object into an event source.
 * Initialize gives the object the three methods as hidden members and an empty hidden "_listeners"
 * array. addListener and removeListener unwrap the script call and edit that array, comparing
 * listeners by object identity. broadcastMessage reads the message name from its first argument
 * and calls that method on each listener, passing the remaining arguments in place from the
 * caller's stack. The prototype object carries the same three methods, and the constructor
 * function adds the static initialize.
 */
#include "Gmv/Script/GASAsBroadcaster.h"

#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASInvoke.h"

GASAsBroadcaster::GASAsBroadcaster(GASEnvironment* env) : GASObject(env->GetSC())
{
    // Objects made with new get the AsBroadcaster prototype as __proto__, so they reach the
    // methods through the chain, but this constructor gives them no "_listeners" array of their
    // own.
    Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_AsBroadcaster));
}

namespace {

// Returns null when the object has no "_listeners" member or when that member is not an array
// object, so a broadcaster whose "_listeners" was replaced by another value counts as having none.
// The value is read into the caller's holder, which callers keep in scope while they use the
// returned array.
GASArrayObject* ListenersOf(const GASStringContext* sc, GASObjectInterface* broadcaster, GASValue* holder)
{
    if (!broadcaster->GetMemberRaw(sc, sc->GetBuiltin(GASBuiltin__listeners), holder))
        return nullptr;
    GASObject* obj = holder->GetObjectRaw();
    if (!obj || obj->GetObjectType() != GASObjectInterface::ObjectType_Array)
        return nullptr;
    return static_cast<GASArrayObject*>(obj);
}

void BroadcasterAddListener(const GASFnCall& fn)
{
    // A call without arguments does nothing and leaves the result as it was.
    if (fn.NArgs < 1)
        return;
    GASAsBroadcaster::AddListener(fn.Env, fn.ThisPtr, fn.Arg(0).ToObjectInterface(fn.Env));
    // The script sees true whatever AddListener returned, including for a listener that was
    // already present.
    fn.Result->SetBool(true);
}

void BroadcasterRemoveListener(const GASFnCall& fn)
{
    if (fn.NArgs < 1)
        return;
    fn.Result->SetBool(GASAsBroadcaster::RemoveListener(fn.Env, fn.ThisPtr, fn.Arg(0).ToObjectInterface(fn.Env)));
}

void BroadcasterBroadcastMessage(const GASFnCall& fn)
{
    if (fn.NArgs < 1)
        return;
    GASString name = fn.Arg(0).ToString(fn.Env);
    // The name is argument 0, at FirstArgBottomIndex, so the listener arguments start one entry
    // below it. For example, with FirstArgBottomIndex 7 and NArgs 3, the name is at 7, and
    // listeners get 2 arguments read from 6 and 5.
    GASAsBroadcaster::BroadcastMessage(fn.Env, fn.ThisPtr, name, fn.NArgs - 1, fn.FirstArgBottomIndex - 1);
}

void BroadcasterInitialize(const GASFnCall& fn)
{
    if (fn.NArgs < 1)
        return;
    // The argument, not this, is the object made into a broadcaster.
    GASAsBroadcaster::Initialize(fn.Env->GetSC(), fn.Arg(0).ToObjectInterface(fn.Env));
}

void BroadcasterCtor(const GASFnCall& fn)
{
    // Returns this only for a real AsBroadcaster instance, not the built-in prototype; every other
    // call yields null.
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObjectInterface::ObjectType_AsBroadcaster &&
        !fn.ThisPtr->IsBuiltinPrototype())
        fn.Result->SetObjectInterface(fn.ThisPtr);
    else
        fn.Result->SetNull();
}

// Loops over this table stop at the entry whose Name is null.
const GASObject::NameFunction BroadcasterMethods[] = {{"addListener", BroadcasterAddListener},
                                                      {"broadcastMessage", BroadcasterBroadcastMessage},
                                                      {"removeListener", BroadcasterRemoveListener},
                                                      {nullptr, nullptr}};

}  // namespace

bool GASAsBroadcaster::Initialize(const GASStringContext* sc, GASObjectInterface* object)
{
    // The result of InitializeMethods is ignored; a null object makes both steps return false.
    InitializeMethods(sc, object);
    return InitializeListeners(sc, object);
}

bool GASAsBroadcaster::InitializeMethods(const GASStringContext* sc, GASObjectInterface* object)
{
    if (!object)
        return false;
    for (const GASObject::NameFunction* f = BroadcasterMethods; f->Name; ++f)
        object->SetMemberRaw(sc, sc->CreateConstString(f->Name), GASValue(f->Function),
                             GASPropFlags::PropFlag_DontEnum);
    return true;
}

bool GASAsBroadcaster::InitializeListeners(const GASStringContext* sc, GASObjectInterface* object)
{
    if (!object)
        return false;
    GPtr<GASArrayObject> listeners = GPtr<GASArrayObject>::Adopt(GASArrayObject::Create(sc));
    // Each call stores a new empty array, so initializing an existing broadcaster again drops its
    // listeners.
    object->SetMemberRaw(sc, sc->GetBuiltin(GASBuiltin__listeners), GASValue(listeners.GetPtr()),
                         GASPropFlags::PropFlag_DontEnum);
    return true;
}

bool GASAsBroadcaster::AddListener(GASEnvironment* env, GASObjectInterface* broadcaster,
                                   GASObjectInterface* listener)
{
    if (!broadcaster || !listener)
        return false;
    GASValue holder;
    GASArrayObject* listeners = ListenersOf(env->GetSC(), broadcaster, &holder);
    if (!listeners)
        return true;
    // Listeners are compared by object identity, so an object is stored at most once. A repeated
    // add returns false and leaves the order unchanged.
    for (int i = 0; i < int(listeners->GetSize()); ++i)
    {
        const GASValue* e = listeners->GetElementPtr(i);
        if (e && e->ToObjectInterface(env) == listener)
            return false;
    }
    GASValue v;
    v.SetObjectInterface(listener);
    listeners->PushBack(v);
    return true;
}

bool GASAsBroadcaster::RemoveListener(GASEnvironment* env, GASObjectInterface* broadcaster,
                                      GASObjectInterface* listener)
{
    if (!broadcaster || !listener)
        return false;
    GASValue holder;
    GASArrayObject* listeners = ListenersOf(env->GetSC(), broadcaster, &holder);
    if (!listeners)
        return true;
    // Scans from the end and removes the first match found there. Because AddListener keeps
    // entries unique, that is the only entry for the listener.
    for (int i = int(listeners->GetSize()); i-- > 0;)
    {
        const GASValue* e = listeners->GetElementPtr(i);
        if (e && e->ToObjectInterface(env) == listener)
        {
            listeners->RemoveElements(i, 1);
            return false;
        }
    }
    return true;
}

bool GASAsBroadcaster::BroadcastMessage(GASEnvironment* env, GASObjectInterface* broadcaster,
                                        const GASString& methodName, int nargs, int firstArgIndex)
{
    if (!broadcaster)
        return false;
    GASValue holder;
    GASArrayObject* listeners = ListenersOf(env->GetSC(), broadcaster, &holder);
    if (!listeners || listeners->GetSize() == 0)
        return true;
    // A copy: listeners added or removed by the calls do not change this broadcast.
    GASArrayObject::Slots copy = listeners->GetSlots();
    for (const GASValue& e : copy)
    {
        // Unset slots in the copy are skipped.
        if (e.IsUnset())
            continue;
        GASObjectInterface* listener = e.ToObjectInterface(env);
        if (!listener)
            continue;
        GASObjectHold hold(listener);
        GASValue method;
        // A listener without the named member, or one whose member is not a function, is skipped
        // without an error.
        if (!listener->GetMemberRaw(env->GetSC(), methodName, &method))
            continue;
        GASFunctionRef f = method.ToFunction(env);
        if (f.IsNull())
            continue;
        GASValue result;
        // Each listener is its own this and gets the same nargs and firstArgIndex, so every
        // listener reads the same stack entries; each result is discarded.
        GASFnCall call(&result, listener, env, nargs, firstArgIndex);
        f.Invoke(call, nullptr);
    }
    return true;
}

GASAsBroadcasterProto::GASAsBroadcasterProto(const GASStringContext* sc, GASObject* prototype,
                                             const GASFunctionRef& constructor)
    : GASPrototype<GASAsBroadcaster>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, BroadcasterMethods);
}

GASAsBroadcasterCtorFunction::GASAsBroadcasterCtorFunction(const GASStringContext* sc)
    : GASCFunctionObject(sc, BroadcasterCtor)
{
    static const NameFunction statics[] = {{"initialize", BroadcasterInitialize}, {nullptr, nullptr}};
    // The static initialize is hidden, undeletable and read-only.
    InitFunctionMembers(sc, statics, GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                                         GASPropFlags::PropFlag_ReadOnly);
}

GASFunctionRef GAS_RegisterAsBroadcasterClass(GASGlobalContext* gc)
{
    return gc->RegisterBuiltinClass<GASAsBroadcasterCtorFunction, GASAsBroadcasterProto>(GASBuiltin_AsBroadcaster);
}
