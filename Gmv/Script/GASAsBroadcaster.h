// AsBroadcaster: makes any object an event source with addListener,
// removeListener, broadcastMessage and a "_listeners" array. The built-in
// classes that send events to listeners use the same operations.
#pragma once

#include "Gmv/Script/GASPrototype.h"

class GASAsBroadcaster : public GASObject
{
public:
    explicit GASAsBroadcaster(const GASStringContext* sc) : GASObject(sc) {}
    explicit GASAsBroadcaster(GASEnvironment* env);

    int GetObjectType() const override { return ObjectType_AsBroadcaster; }

    static bool Initialize(const GASStringContext* sc, GASObjectInterface* object);
    static bool InitializeMethods(const GASStringContext* sc, GASObjectInterface* object);
    static bool InitializeListeners(const GASStringContext* sc, GASObjectInterface* object);
    static bool AddListener(GASEnvironment* env, GASObjectInterface* broadcaster, GASObjectInterface* listener);
    static bool RemoveListener(GASEnvironment* env, GASObjectInterface* broadcaster, GASObjectInterface* listener);
    // Calls the named method of every listener; the arguments are on the
    // environment's stack (argument n at firstArgIndex - n).
    static bool BroadcastMessage(GASEnvironment* env, GASObjectInterface* broadcaster, const GASString& methodName,
                                 int nargs, int firstArgIndex);
};

class GASAsBroadcasterProto : public GASPrototype<GASAsBroadcaster>
{
public:
    GASAsBroadcasterProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

class GASAsBroadcasterCtorFunction : public GASCFunctionObject
{
public:
    explicit GASAsBroadcasterCtorFunction(const GASStringContext* sc);
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASAsBroadcaster(env); }
};
