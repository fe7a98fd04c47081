/*
 * Native bodies of the Object function and its prototype methods, reached only through the
 * ObjectMethods table and the registerClass statics table. GASObjectProto's method-bearing
 * constructors copy ObjectMethods onto the prototype through InitFunctionMembers with its default
 * DontEnum flag, and GASObjectCtorFunction installs registerClass as DontEnum, DontDelete and
 * ReadOnly. Each native reads its arguments from the GASFnCall and answers through fn.Result. Most
 * write a false result before their checks, so an early return on too few arguments or a missing
 * this still leaves a defined answer.
 */
#include "Gmv/Script/GASObjectClass.h"

#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Script/GASGlobalContext.h"

namespace {

GASString NameArg(const GASFnCall& fn) { return fn.Arg(0).ToString(fn.Env); }

// Stores the getter and setter pair as one property value under the name, with flags 0. A getter
// that is not a function fails with false. A third argument that is not a function leaves the
// setter empty without failing.
void ObjectAddProperty(const GASFnCall& fn)
{
    fn.Result->SetBool(false);
    if (fn.NArgs < 2 || !fn.ThisPtr)
        return;
    GASFunctionRef getter = fn.Arg(1).ToFunction(fn.Env);
    if (getter.IsNull())
        return;
    GASFunctionRef setter;
    if (fn.NArgs >= 3 && fn.Arg(2).IsFunction())
        setter = fn.Arg(2).ToFunction(fn.Env);
    fn.ThisPtr->SetMemberRaw(fn.Env->GetSC(), NameArg(fn), GASValue::MakeProperty(getter, setter), 0);
    fn.Result->SetBool(true);
}

void ObjectHasOwnProperty(const GASFnCall& fn)
{
    fn.Result->SetBool(fn.NArgs >= 1 && fn.ThisPtr && fn.ThisPtr->HasMember(fn.Env->GetSC(), NameArg(fn), false));
}

void ObjectWatch(const GASFnCall& fn)
{
    fn.Result->SetBool(false);
    if (fn.NArgs < 2 || !fn.ThisPtr)
        return;
    GASFunctionRef callback = fn.Arg(1).ToFunction(fn.Env);
    if (callback.IsNull())
        return;
    GASValue userData = fn.NArgs > 2 ? fn.Arg(2) : GASValue();
    fn.Result->SetBool(fn.ThisPtr->Watch(fn.Env->GetSC(), NameArg(fn), callback, userData));
}

void ObjectUnwatch(const GASFnCall& fn)
{
    fn.Result->SetBool(fn.NArgs >= 1 && fn.ThisPtr && fn.ThisPtr->Unwatch(fn.Env->GetSC(), NameArg(fn)));
}

// Own membership is tested first (HasMember with no prototypes), so an inherited member answers
// false. If FindMember then fails, the member still counts as enumerable; only a found DontEnum
// flag makes the answer false.
void ObjectIsPropertyEnumerable(const GASFnCall& fn)
{
    fn.Result->SetBool(false);
    if (fn.NArgs < 1 || !fn.ThisPtr)
        return;
    GASString name = NameArg(fn);
    if (!fn.ThisPtr->HasMember(fn.Env->GetSC(), name, false))
        return;
    GASMember member;
    if (fn.ThisPtr->FindMember(fn.Env->GetSC(), name, &member) &&
        (member.GetMemberFlags() & GASPropFlags::PropFlag_DontEnum))
        return;
    fn.Result->SetBool(true);
}

void ObjectIsPrototypeOf(const GASFnCall& fn)
{
    fn.Result->SetBool(false);
    // Characters are refused because ToGASObject is valid only for interfaces that are not
    // characters.
    if (fn.NArgs < 1 || !fn.ThisPtr || fn.ThisPtr->IsASCharacter())
        return;
    GASObjectInterface* obj = fn.Arg(0).ToObjectInterface(fn.Env);
    if (!obj)
        return;
    // includeInterfaces is false, so only the __proto__ chain of the argument counts, not
    // interfaces its classes implement.
    fn.Result->SetBool(obj->InstanceOf(fn.Env, fn.ThisPtr->ToGASObject(), false));
}

// Functions give the builtin function-type string, characters their name path read through a
// temporary character value, and everything else, a null this included, the builtin object string.
void ObjectToString(const GASFnCall& fn)
{
    const GASStringContext* sc = fn.Env->GetSC();
    if (fn.ThisPtr && fn.ThisPtr->IsFunction())
        fn.Result->SetString(sc->GetBuiltin(GASBuiltin_typeFunction_));
    else if (fn.ThisPtr && fn.ThisPtr->IsASCharacter())
    {
        GASValue v;
        v.SetCharacter(fn.ThisPtr->ToASCharacter());
        fn.Result->SetString(v.GetCharacterNamePath(fn.Env));
    }
    else
        fn.Result->SetString(sc->GetBuiltin(GASBuiltin_objectObject_));
}

void ObjectValueOf(const GASFnCall& fn) { fn.Result->SetObjectInterface(fn.ThisPtr); }

// A function registers the class and answers true. Null unregisters and answers what
// UnregisterClass reports. Any other value only logs an error. Without a global context the result
// stays false silently.
void ObjectRegisterClass(const GASFnCall& fn)
{
    fn.Result->SetBool(false);
    if (fn.NArgs < 2)
    {
        fn.Env->LogScriptError("Error: Too few parameters for Object.registerClass (%d)", fn.NArgs);
        return;
    }
    GASGlobalContext* gc = fn.Env->GetGC();
    if (!gc)
        return;
    GASString name = NameArg(fn);
    const GASValue& ctor = fn.Arg(1);
    if (ctor.IsFunction())
    {
        gc->RegisterClass(fn.Env->GetSC(), name, ctor.ToFunction(fn.Env));
        fn.Result->SetBool(true);
    }
    else if (ctor.IsNull())
        fn.Result->SetBool(gc->UnregisterClass(fn.Env->GetSC(), name));
    else
        fn.Env->LogScriptError("Error: Second parameter of Object.registerClass(%s, %s) should be function or null\n",
                               name.ToCStr(), ctor.ToString(fn.Env).ToCStr());
}

// Called with a number, boolean or string, the result is that primitive converted, not a wrapper
// object (Object(5) gives 5); objects and characters come back as they are. Other argument types
// and no argument fall through to making an object.
void ObjectCtor(const GASFnCall& fn)
{
    if (fn.NArgs >= 1)
    {
        const GASValue& arg = fn.Arg(0);
        switch (arg.GetType())
        {
        case GASValue::NUMBER:
        case GASValue::INTEGER:
            fn.Result->SetNumber(arg.ToNumber(fn.Env));
            return;
        case GASValue::BOOLEAN:
            fn.Result->SetBool(arg.ToBool(fn.Env));
            return;
        case GASValue::STRING:
            fn.Result->SetString(arg.ToString(fn.Env));
            return;
        case GASValue::OBJECT:
        case GASValue::CHARACTER:
            *fn.Result = arg;
            return;
        default:
            break;
        }
    }
    // A non-character this, as under new, is reused as the result; otherwise a fresh plain object
    // is made.
    GPtr<GASObject> obj;
    if (fn.ThisPtr && !fn.ThisPtr->IsASCharacter())
        obj = fn.ThisPtr->ToGASObject();
    else
        obj = GPtr<GASObject>::Adopt(new GASObject(fn.Env));
    // The constructor member is read raw from the global Object. If that is not a function, the
    // member is still written, holding a default value.
    GASValue ctor;
    if (GASObject* global = fn.Env->GetGlobal())
        global->GetMemberRaw(fn.Env->GetSC(), fn.Env->GetBuiltin(GASBuiltin_Object), &ctor);
    GASValue ctorValue;
    GASFunctionRef f = ctor.ToFunction(fn.Env);
    if (!f.IsNull())
        ctorValue.SetFunction(f);
    obj->SetMemberRaw(fn.Env->GetSC(), fn.Env->GetBuiltin(GASBuiltin_constructor), ctorValue,
                      GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
    fn.Result->SetObject(obj);
}

// The null pair ends the table.
const GASObject::NameFunction ObjectMethods[] = {
    {"addProperty", ObjectAddProperty},
    {"hasOwnProperty", ObjectHasOwnProperty},
    {"watch", ObjectWatch},
    {"unwatch", ObjectUnwatch},
    {"isPropertyEnumerable", ObjectIsPropertyEnumerable},
    {"isPrototypeOf", ObjectIsPrototypeOf},
    {"toString", ObjectToString},
    {"valueOf", ObjectValueOf},
    {nullptr, nullptr}};

}  // namespace

// Gives code outside this file the namespace-local ObjectCtor.
void GAS_ObjectCtor(const GASFnCall& fn) { ObjectCtor(fn); }

void GASObjectProto::AddObjectMethods(const GASStringContext* sc, GASObject* target)
{
    target->InitFunctionMembers(sc, ObjectMethods);
}

// The root prototype: no __proto__, plus the eight methods.
GASObjectProto::GASObjectProto(const GASStringContext* sc, const GASFunctionRef& constructor)
    : GASPrototype<GASObject>(sc, nullptr, constructor)
{
    AddObjectMethods(sc, this);
}

// Installs no methods; they are reached through the prototype argument.
GASObjectProto::GASObjectProto(const GASStringContext* sc, GASObject* prototype)
    : GASPrototype<GASObject>(sc, prototype)
{}

GASObjectProto::GASObjectProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASObject>(sc, prototype, constructor)
{
    AddObjectMethods(sc, this);
}

GASObjectCtorFunction::GASObjectCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, ObjectCtor)
{
    static const NameFunction statics[] = {{"registerClass", ObjectRegisterClass}, {nullptr, nullptr}};
    InitFunctionMembers(sc, statics, GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                                         GASPropFlags::PropFlag_ReadOnly);
}
