/*
 * Implements the Boolean class. ThisBoolean accepts only a Boolean object as this and reports an
 * error otherwise. toString and valueOf read the wrapped value, and the constructor either fills
 * the new wrapper or converts its argument when called as a plain function.
 */
#include "Gmv/Script/GASBooleanObject.h"

#include "Gmv/Script/GASGlobalContext.h"

GASBooleanObject::GASBooleanObject(GASEnvironment* env) : GASObject(env->GetSC())
{
    Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_Boolean));
}

namespace {

GASObject* ThisBoolean(const GASFnCall& fn)
{
    // On a failed check the error is reported and null is returned, so the callers set no result.
    if (fn.CheckThisPtr(GASObjectInterface::ObjectType_Boolean))
        return fn.ThisPtr->ToGASObject();
    fn.ThisPtrError("Boolean");
    return nullptr;
}

void BooleanToString(const GASFnCall& fn)
{
    if (GASObject* self = ThisBoolean(fn))
        fn.Result->SetString(self->GetValue().ToString(fn.Env));
}

void BooleanValueOf(const GASFnCall& fn)
{
    if (GASObject* self = ThisBoolean(fn))
        fn.Result->SetBool(self->GetValue().ToBool(fn.Env));
}

void BooleanCtor(const GASFnCall& fn)
{
    // A Boolean this that is not the built-in prototype is the object CreateNewObject made. It
    // stores the argument through SetValue, which converts it to a bool, but the result is the raw
    // argument. Any other call converts instead: Boolean() gives false and Boolean(1) gives true.
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObjectInterface::ObjectType_Boolean &&
        !fn.ThisPtr->IsBuiltinPrototype())
    {
        GASValue arg = fn.NArgs > 0 ? fn.Arg(0) : GASValue();
        fn.ThisPtr->ToGASObject()->SetValue(fn.Env, arg);
        *fn.Result = arg;
        return;
    }
    fn.Result->SetBool(fn.NArgs > 0 && fn.Arg(0).ToBool(fn.Env));
}

}  // namespace

GASBooleanProto::GASBooleanProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASBooleanObject>(sc, prototype, constructor)
{
    static const NameFunction methods[] = {{"toString", BooleanToString}, {"valueOf", BooleanValueOf}, {nullptr, nullptr}};
    InitFunctionMembers(sc, methods);
}

GASBooleanCtorFunction::GASBooleanCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, BooleanCtor) {}

GASFunctionRef GAS_RegisterBooleanClass(GASGlobalContext* gc)
{
    return gc->RegisterBuiltinClass<GASBooleanCtorFunction, GASBooleanProto>(GASBuiltin_Boolean);
}
