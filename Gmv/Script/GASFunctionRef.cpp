#include "Gmv/Script/GASFunctionRef.h"

#include "Gmv/Script/GASFunctionObject.h"

GASFunctionRef::GASFunctionRef(GASFunctionObject* function) : Function(function)
{
    if (Function)
        Function->AddRef();
}

GASFunctionRef::GASFunctionRef(const GASFunctionRef& other) : GASFunctionRef(other.Function) {}

GASFunctionRef::~GASFunctionRef() { DropRefs(); }

GASFunctionRef& GASFunctionRef::operator=(const GASFunctionRef& other)
{
    if (other.Function)
        other.Function->AddRef();
    DropRefs();
    Function = other.Function;
    return *this;
}

void GASFunctionRef::DropRefs()
{
    if (Function)
    {
        GASFunctionObject* f = Function;
        Function = nullptr;
        f->Release();
    }
}

void GASFunctionRef::Invoke(const GASFnCall& call, const char* methodName) const
{
    if (!Function)
        return;
    // The function stays alive while it runs, even if the call drops the
    // last outside reference.
    GPtr<GASFunctionObject> hold(Function);
    Function->Invoke(call, methodName);
}
