// The Object class: the constructor "Object" with registerClass, and the
// Object prototype with addProperty, hasOwnProperty, watch, unwatch,
// isPropertyEnumerable, isPrototypeOf, toString and valueOf. Made with the
// global context, not lazily.
#pragma once

#include "Gmv/Script/GASPrototype.h"

class GASObjectProto : public GASPrototype<GASObject>
{
public:
    // The Object prototype of a global context (no __proto__).
    GASObjectProto(const GASStringContext* sc, const GASFunctionRef& constructor);
    // An empty prototype object (the subclass prototype Extends makes).
    GASObjectProto(const GASStringContext* sc, GASObject* prototype);
    // With a __proto__ and the eight methods.
    GASObjectProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);

    static void AddObjectMethods(const GASStringContext* sc, GASObject* target);
};

// Object called as a function or constructor (classes that call like Object share it).
void GAS_ObjectCtor(const GASFnCall& fn);

class GASObjectCtorFunction : public GASCFunctionObject
{
public:
    explicit GASObjectCtorFunction(const GASStringContext* sc);
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASObject(env); }
};
