/*
 * Implements Function: its constructor and the call and apply methods of its prototype. Both
 * methods take argument 0 as this and run the function the method was called on, preferring the
 * call's own function reference and otherwise taking this as a function object. call passes its
 * remaining arguments in place on the stack; apply pushes the elements of an array argument, runs
 * the call, then drops them.
 */
#include "Gmv/Script/GASFunctionClass.h"

#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASValueStack.h"

namespace {

GASFunctionObject* ThisFunctionObject(const GASFnCall& fn)
{
    // Gives null unless this is a function object.
    if (!fn.ThisPtr || !fn.ThisPtr->IsFunction())
        return nullptr;
    return static_cast<GASFunctionObject*>(fn.ThisPtr->ToGASObject());
}

void CallThisFunction(const GASFnCall& fn, const GASFnCall& call)
{
    // With no function reference and a non-function this, nothing runs and the result stays
    // undefined; a function taken from this is held while it runs.
    if (!fn.ThisFunctionRef.IsNull())
        fn.ThisFunctionRef.Invoke(call, nullptr);
    else if (GASFunctionObject* f = ThisFunctionObject(fn))
    {
        GPtr<GASFunctionObject> hold(f);
        f->Invoke(call, nullptr, nullptr);
    }
}

void FunctionCall(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GASObjectInterface* obj = fn.NArgs > 0 ? fn.Arg(0).ToObjectInterface(fn.Env) : nullptr;
    GASObjectHold hold(obj);
    // For f.call(o, a, b) NArgs is 3, so n is 2; the arguments sit at descending bottom indices,
    // so FirstArgBottomIndex - 1 makes a the first one, with no copying.
    int n = fn.NArgs >= 2 ? fn.NArgs - 1 : 0;
    GASValue result;
    GASFnCall call(&result, obj, fn.Env, n, fn.FirstArgBottomIndex - 1);
    CallThisFunction(fn, call);
    *fn.Result = result;
}

void FunctionApply(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GASObjectInterface* obj = fn.NArgs > 0 ? fn.Arg(0).ToObjectInterface(fn.Env) : nullptr;
    GASObjectHold hold(obj);
    int n = 0;
    GPtr<GASArrayObject> array;
    if (fn.NArgs > 1)
    {
        GASObject* a = fn.Arg(1).ToObject(fn.Env);
        // Only a real Array object is spread; any other second argument passes no arguments.
        if (a && a->GetObjectType() == GASObjectInterface::ObjectType_Array)
            array = static_cast<GASArrayObject*>(a);
    }
    GASValueStack& stack = fn.Env->GetStack();
    if (array)
    {
        n = int(array->GetSize());
        // Elements are pushed from last to first, so element 0 ends on top as the first argument;
        // a missing element goes as undefined.
        for (int i = n - 1; i >= 0; --i)
        {
            const GASValue* e = array->GetElementPtr(i);
            stack.Push(e ? *e : GASValue());
        }
    }
    GASValue result;
    GASFnCall call(&result, obj, fn.Env, n, stack.GetTopIndex());
    CallThisFunction(fn, call);
    stack.Drop(n);
    *fn.Result = result;
}

void FunctionCtor(const GASFnCall& fn)
{
    // Function(f) with one argument returns f when it is a function and null otherwise; any other
    // argument count makes a new, empty C function object.
    if (fn.NArgs == 1)
    {
        const GASValue& arg = fn.Arg(0);
        if (arg.IsFunction())
            fn.Result->SetObject(arg.ToObject(fn.Env));
        else
            fn.Result->SetNull();
        return;
    }
    fn.Result->SetObject(GPtr<GASObject>::Adopt(new GASCFunctionObject()));
}

}  // namespace

GASFunctionProto::GASFunctionProto(const GASStringContext* sc, GASObject* prototype,
                                   const GASFunctionRef& constructor, bool withMethods)
    : GASPrototype<GASObject>(sc, prototype, constructor)
{
    // A prototype built with withMethods false has no apply or call.
    if (!withMethods)
        return;
    static const NameFunction methods[] = {{"apply", FunctionApply}, {"call", FunctionCall}, {nullptr, nullptr}};
    InitFunctionMembers(sc, methods);
}

GASFunctionCtorFunction::GASFunctionCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, FunctionCtor) {}

GASObject* GASFunctionCtorFunction::CreateNewObject(GASEnvironment*) { return new GASCFunctionObject(); }
