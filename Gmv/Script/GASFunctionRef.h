// The least of function objects the object model needs: a function object
// that can be invoked with a call record, and a counted reference to one.
// Script functions, closures and the native-function table build on these.
#pragma once

#include "Gmv/Kernel/GTypes.h"

class GASEnvironment;
class GASFunctionObject;
class GASObjectInterface;
class GASValue;

// One call: arguments, this-object, environment and the result slot.
struct GASFnCall
{
    GASValue* Result;
    GASObjectInterface* ThisPtr;
    GASEnvironment* Env;
    int NArgs;
    const GASValue* Args;  // NArgs values, argument 0 first

    GASFnCall(GASValue* result, GASObjectInterface* thisPtr, GASEnvironment* env, int nargs, const GASValue* args)
        : Result(result), ThisPtr(thisPtr), Env(env), NArgs(nargs), Args(args) {}
    const GASValue& Arg(int n) const;  // defined with GASValue
};

class GASFunctionRef
{
public:
    GASFunctionRef() : Function(nullptr) {}
    explicit GASFunctionRef(GASFunctionObject* function);
    GASFunctionRef(const GASFunctionRef& other);
    ~GASFunctionRef();
    GASFunctionRef& operator=(const GASFunctionRef& other);

    bool IsNull() const { return Function == nullptr; }
    GASFunctionObject* GetObjectPtr() const { return Function; }
    bool operator==(const GASFunctionRef& o) const { return Function == o.Function; }
    void DropRefs();
    // Runs the function; nothing happens for an empty reference.
    void Invoke(const GASFnCall& call, const char* methodName = nullptr) const;

private:
    GASFunctionObject* Function;  // owned reference
};
