// Calls, construction and script logging of an environment.
#include "Gmv/Script/GASEnvironment.h"

#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Script/GASActionLogger.h"
#include "Gmv/Script/GASFunctionObject.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASInvoke.h"
#include "Gmv/Script/GASObject.h"
#include "Gmv/Script/GASValueStack.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// ---- member access with properties and __resolve ----

bool GASEnvironment::GetMember(GASObjectInterface* object, const GASString& name, GASValue* result)
{
    // A null object gives false and leaves result as it was; from here on result is always
    // written.
    if (!object)
        return false;
    // The object stays held for the whole lookup, since a getter or a __resolve handler below may
    // run script that drops other references to it.
    GASObjectHold hold(object);
    result->SetUndefined();
    // A failed lookup can still leave a resolve handler in result; only that case goes on, and any
    // other miss returns false with result undefined.
    if (!object->GetMember(this, name, result))
    {
        if (result->GetType() != GASValue::RESOLVEHANDLER)
            return false;
        // The handler is copied out first because result is reset and then reused as the handler's
        // return slot.
        GASValue handler(result->ToResolveHandler());
        // The name is the handler's one argument, at the top index; it is dropped after the call,
        // and the lookup counts as found whatever the handler returned.
        Push(name);
        result->SetUndefined();
        GAS_Invoke(handler, result, object, this, 1, GetTopIndex(), nullptr);
        Drop1();
        return true;
    }
    if (result->IsProperty())
    {
        // A copy is needed because the getter writes its value into result, which holds the
        // property itself; a failing getter gives undefined.
        GASValue property(*result);
        if (!property.GetPropertyValue(this, object, result))
            result->SetUndefined();
    }
    return true;
}

// Wraps the value stackOffset entries below the top in its builtin wrapper object by calling that
// wrapper class's constructor with the entry as its one argument; other types give undefined.
GASValue GASEnvironment::PrimitiveToTempObject(int stackOffset)
{
    GASValue& v = Top(stackOffset);
    GASBuiltinType cls;
    switch (v.GetType())
    {
    case GASValue::BOOLEAN:
        cls = GASBuiltin_Boolean;
        break;
    case GASValue::NUMBER:
    case GASValue::INTEGER:
        cls = GASBuiltin_Number;
        break;
    case GASValue::STRING:
        cls = GASBuiltin_String;
        break;
    default:
        return GASValue();
    }
    // The argument index counts back from the top: with the top at index 10 and stackOffset 2, the
    // constructor reads index 8, the same entry as Top(2).
    GPtr<GASObject> obj = OperatorNewByName(cls, 1, GetTopIndex() - stackOffset);
    return GASValue(obj.GetPtr());
}

// Reads "constructor" raw, without getters or __resolve; a null object or a missing member gives a
// null reference.
GASFunctionRef GASEnvironment::GetConstructorMember(GASObjectInterface* object)
{
    GASValue ctor;
    if (object && object->GetMemberRaw(GetSC(), GetBuiltin(GASBuiltin_constructor), &ctor))
        return ctor.ToFunction(this);
    return GASFunctionRef();
}

// Looks the class name up raw in _global and gives a null reference unless the member is a
// function.
GASFunctionRef GASEnvironment::GetBuiltinConstructor(GASBuiltinType classIndex)
{
    GASObject* global = GetGlobal();
    GASValue ctor;
    if (global && global->GetMemberRaw(GetSC(), GetBuiltin(classIndex), &ctor) && ctor.IsFunction())
        return ctor.ToFunction(this);
    return GASFunctionRef();
}

namespace {

// The name under which a function (or its prototype) is found in _global,
// for the creation error.
GString NameInGlobal(GASEnvironment* env, GASFunctionObject* f)
{
    // Stops at the first match among all members, DontEnum ones included: a member that is the
    // function gives its name, and a member whose "prototype" is the function gives
    // "name.prototype".
    struct Finder : GASObjectInterface::MemberVisitor
    {
        GASEnvironment* Env;
        GASFunctionObject* Function;
        GString Found;
        void Visit(const GASString& name, const GASValue& value, UByte) override
        {
            if (!Found.IsEmpty())
                return;
            if (value.GetFunctionObject() == Function)
            {
                Found = name.ToCStr();
                return;
            }
            GASObject* obj = value.ToObject(Env);
            GASValue proto;
            if (obj && obj->GetMemberRaw(Env->GetSC(), Env->GetBuiltin(GASBuiltin_prototype), &proto) &&
                proto.ToObject(Env) == Function)
                Found = GString(name.ToCStr()) + ".prototype";
        }
    } finder;
    finder.Env = env;
    finder.Function = f;
    if (GASObject* global = env->GetGlobal())
        global->VisitMembers(env->GetSC(), &finder, GASObjectInterface::VisitMember_DontEnum);
    return finder.Found.IsEmpty() ? GString("<unknown>") : finder.Found;
}

}  // namespace

// Stores one object in TemporaryHold, replacing whatever it held before.
void GASEnvironment::HoldTemporary(GASObject* object) { TemporaryHold = object; }

// A negative firstArgIndex means the arguments start at the current top; a null constructor makes
// nothing.
GPtr<GASObject> GASEnvironment::OperatorNew(const GASFunctionRef& ctor, int nargs, int firstArgIndex)
{
    if (ctor.IsNull())
        return nullptr;
    if (firstArgIndex < 0)
        firstArgIndex = GetTopIndex();
    const GASStringContext* sc = GetSC();

    // Object(x) with one argument gives the wrapper of a primitive, or the
    // argument's own object.
    if (nargs == 1)
    {
        // The Object(x) shortcut applies only when ctor is the Object constructor found in
        // _global.
        GASFunctionRef objectCtor = GetBuiltinConstructor(GASBuiltin_Object);
        if (!objectCtor.IsNull() && objectCtor == ctor)
        {
            const GASValue& arg = Bottom(firstArgIndex);
            GASObject* result = nullptr;
            switch (arg.GetType())
            {
            case GASValue::BOOLEAN:
            case GASValue::NUMBER:
            case GASValue::INTEGER:
            case GASValue::STRING:
            {
                // Converts firstArgIndex back into an offset from the top: top 12 and
                // firstArgIndex 12 give offset 0.
                GASValue wrapper = PrimitiveToTempObject(GetTopIndex() - firstArgIndex);
                return wrapper.ToObject(this);
            }
            // An object argument is returned as itself and a character as its script object;
            // undefined, null, or a character with no script object falls through to normal
            // construction.
            case GASValue::OBJECT:
                result = arg.ToObject(this);
                break;
            case GASValue::CHARACTER:
                if (GMvASCharacter* ch = arg.ToASCharacter(this))
                    result = ch->GetASObject();
                break;
            default:
                break;
            }
            if (result)
                return result;
        }
    }

    // The new object's __proto__ is ctor's "prototype" member, or Object's prototype when that
    // member is missing or not an object.
    GASFunctionObject* ctorObject = ctor.GetObjectPtr();
    GPtr<GASObject> proto;
    GASValue protoValue;
    if (ctorObject->GetMemberRaw(sc, GetBuiltin(GASBuiltin_prototype), &protoValue))
        proto = protoValue.ToObject(this);
    if (!proto)
        proto = GetPrototype(GASBuiltin_Object);

    // A __constructor__ function found raw on the prototype creates the instance in place of ctor,
    // so an instance of a class extending a builtin gets that builtin's native object.
    GASFunctionRef creator = ctor;
    GASValue creatorValue;
    if (proto && proto->GetMemberRaw(sc, GetBuiltin(GASBuiltin___constructor__), &creatorValue) &&
        creatorValue.IsFunction())
    {
        GASFunctionRef f = creatorValue.ToFunction(this);
        if (!f.IsNull())
            creator = f;
    }

    // The new object is adopted, taking over the reference CreateNewObject returns.
    GPtr<GASObject> obj = GPtr<GASObject>::Adopt(creator->CreateNewObject(this));
    if (!obj)
    {
        // The error names both the creating function and the constructed class by where they sit
        // in _global.
        if (WantsScriptErrors())
            LogScriptError("Error: %s::CreateNewObject returned NULL during creation of %s class instance.\n",
                           NameInGlobal(this, creator.GetObjectPtr()).ToCStr(),
                           NameInGlobal(this, ctorObject).ToCStr());
        return nullptr;
    }
    // __proto__ and __constructor__ are set before the constructor runs, so its body already sees
    // the instance's class; __constructor__ records ctor, not the creator.
    obj->Set__proto__(sc, proto);
    obj->SetMemberRaw(sc, GetBuiltin(GASBuiltin___constructor__), GASValue(ctor),
                      GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
    GASValue discarded;
    // The constructor's return value is thrown away: new always yields obj.
    GASFnCall call(&discarded, obj, this, nargs, firstArgIndex);
    ctor.Invoke(call, nullptr);
    return obj;
}

GPtr<GASObject> GASEnvironment::OperatorNew(GASObjectInterface* package, const GASString& className, int nargs,
                                            int firstArgIndex)
{
    GASValue ctor;
    // Unlike the shortcut lookups above, the class is read with GetMember, so getters and
    // __resolve on the package apply; a missing or non-function class gives null.
    if (!package || !package->GetMember(this, className, &ctor) || !ctor.IsFunction())
        return nullptr;
    return OperatorNew(ctor.ToFunction(this), nargs, firstArgIndex);
}

GPtr<GASObject> GASEnvironment::OperatorNewByName(const GASString& className, int nargs, int firstArgIndex)
{
    return OperatorNew(GetGlobal(), className, nargs, firstArgIndex);
}

GPtr<GASObject> GASEnvironment::OperatorNewByName(GASBuiltinType className, int nargs, int firstArgIndex)
{
    return OperatorNew(GetGlobal(), GetBuiltin(className), nargs, firstArgIndex);
}

// ---- logging ----

void GASEnvironment::VLog(unsigned code, const char* format, va_list args) const
{
    // Without a log the message is dropped.
    if (GMvLog* log = GetLog())
        log->LogMessageVarg(code, format, args);
}

void GASEnvironment::VLogScriptError(const char* format, va_list args) const
{
    // A script error goes to the action logger when one is set, and otherwise to the log, never
    // both.
    if (ActionLogger)
    {
        ActionLogger->VLogScriptError(format, args);
        return;
    }
    VLog(Log_ScriptError, format, args);
}

void GASEnvironment::LogScriptError(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    VLogScriptError(format, args);
    va_end(args);
}

void GASEnvironment::LogScriptMessage(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    VLog(Log_ScriptMessage, format, args);
    va_end(args);
}

void GASEnvironment::LogAction(const char* format, ...) const
{
    // Action messages are formatted and sent only in verbose-action mode.
    if (!IsVerboseAction())
        return;
    va_list args;
    va_start(args, format);
    VLog(Log_Action, format, args);
    va_end(args);
}

// ---- invoke entry points ----

bool GAS_Invoke(const GASValue& function, GASValue* result, GASObjectInterface* thisObject, GASEnvironment* env,
                int nargs, int firstArgIndex, const char* methodName)
{
    // result is cleared first, so a failed call leaves it undefined.
    if (result)
        result->SetUndefined();
    GASFunctionRef f = function.ToFunction(env);
    if (f.IsNull())
    {
        // The error is logged only when env exists and asks for script errors; false tells the
        // caller nothing ran.
        if (env && env->WantsScriptErrors())
            env->LogScriptError("Error: Invoked method is not a function\n");
        return false;
    }
    GASValue scratch;
    // Without a result the callee writes into a scratch value, so every call has a return slot.
    GASFnCall call(result ? result : &scratch, thisObject, env, nargs, firstArgIndex);
    // f holds the function and its closure while it runs.
    f->Invoke(call, f.GetLocalFrame(), methodName);
    return true;
}

bool GAS_Invoke(const GASValue& function, GASValue* result, const GASValue& thisValue, GASEnvironment* env,
                int nargs, int firstArgIndex, const char* methodName)
{
    // Same as the overload above, but this is any value rather than an object, so a primitive can
    // be passed as this.
    if (result)
        result->SetUndefined();
    GASFunctionRef f = function.ToFunction(env);
    if (f.IsNull())
    {
        if (env && env->WantsScriptErrors())
            env->LogScriptError("Error: Invoked method is not a function\n");
        return false;
    }
    GASValue scratch;
    GASFnCall call(result ? result : &scratch, thisValue, env, nargs, firstArgIndex);
    // f holds the function and its closure while it runs.
    f->Invoke(call, f.GetLocalFrame(), methodName);
    return true;
}

// env must not be null. Spaces, tabs and commas are skipped; %b takes an int as a bool, %d an int,
// %f and %hf a double, %n pushes null, %u undefined, %s a C string (null becomes empty) and %ls a
// wchar16 string. A bad character or format is logged, pushes nothing and takes no vararg.
bool GAS_InvokeParsed(const GASValue& function, GASValue* result, GASObjectInterface* thisObject,
                      GASEnvironment* env, const char* format, va_list args, const char* methodName)
{
    int pushed = 0;
    const char* name = methodName ? methodName : "";
    const char* fmt = format ? format : "";
    for (const char* p = fmt; *p;)
    {
        char c = *p++;
        if (c == ' ' || c == '\t' || c == ',')
            continue;
        if (c != '%')
        {
            env->LogScriptError("Error: InvokeParsed('%s','%s') - invalid char '%c'\n", name, fmt, c);
            continue;
        }
        // A '%' at the very end reads as 0 and goes to the invalid-format case.
        char k = *p ? *p++ : 0;
        switch (k)
        {
        case 'b':
            env->Push(va_arg(args, int) != 0);
            break;
        case 'd':
            env->Push(va_arg(args, int));
            break;
        case 'f':
            env->Push(va_arg(args, double));
            break;
        case 'n':
            env->GetStack().Push().SetNull();
            break;
        case 'u':
            env->GetStack().Push().SetUndefined();
            break;
        case 's':
        {
            const char* s = va_arg(args, const char*);
            env->Push(env->CreateString(s ? s : ""));
            break;
        }
        case 'h':
        {
            char h = *p ? *p++ : 0;
            if (h != 'f')
            {
                env->LogScriptError("Error: InvokeParsed('%s','%s') - invalid format '%%h%c'\n", name, fmt, h);
                continue;
            }
            env->Push(va_arg(args, double));
            break;
        }
        case 'l':
        {
            char l = *p ? *p++ : 0;
            if (l != 's')
            {
                env->LogScriptError("Error: InvokeParsed('%s','%s') - invalid format '%%l%c'\n", name, fmt, l);
                continue;
            }
            const wchar16* s = va_arg(args, const wchar16*);
            env->Push(s ? env->CreateString(s) : env->GetBuiltin(GASBuiltin_empty_));
            break;
        }
        default:
            env->LogScriptError("Error: InvokeParsed('%s','%s') - invalid format '%%%c'\n", name, fmt, k);
            continue;
        }
        ++pushed;
    }
    // The first argument must end on top.
    GASValueStack& stack = env->GetStack();
    int top = stack.GetTopIndex();
    // Arguments were pushed in order, leaving the last one on top; the swaps reverse them. With
    // "%d %d %d" and 1, 2, 3, the one swap exchanges top and top-2, so 1 ends on top.
    for (int i = 0; i < pushed / 2; ++i)
        std::swap(stack.At(top - i), stack.At(top - pushed + 1 + i));
    // The arguments start at the top index and are dropped after the call whether or not it ran.
    bool ok = GAS_Invoke(function, result, thisObject, env, pushed, top, methodName);
    env->Drop(pushed);
    return ok;
}

namespace {

// Finds a method by name or path: the function, and the this-object the
// lookup suggests.
bool FindMethodByName(const char* methodName, GASObjectInterface* defaultThis, GASEnvironment* env,
                      GASValue* function, GASObjectInterface** thisObject)
{
    // GetVariable resolves a plain name or a path. The object or character that owns the member
    // becomes this; failing that, the character the path reached; failing that, defaultThis. Both
    // errors are logged without checking WantsScriptErrors.
    GASString name = env->CreateString(methodName);
    GMvASCharacter* character = nullptr;
    GASValue owner;
    if (!env->GetVariable(name, function, nullptr, &character, &owner))
    {
        env->LogScriptError("Error: Can't find method '%s' to invoke.\n", methodName);
        return false;
    }
    if (!function->IsFunction())
    {
        env->LogScriptError("Error: Invoked method '%s' is not a function\n", methodName);
        return false;
    }
    if (owner.IsObject() || owner.IsCharacter())
        *thisObject = owner.ToObjectInterface(env);
    else if (character)
        *thisObject = character;
    else
        *thisObject = defaultThis;
    return true;
}

}  // namespace

bool GAS_InvokeParsedByName(const char* methodName, GASValue* result, GASObjectInterface* defaultThis,
                            GASEnvironment* env, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool ok = GAS_InvokeParsedByNameV(methodName, result, defaultThis, env, format, args);
    va_end(args);
    return ok;
}

bool GAS_InvokeParsedByNameV(const char* methodName, GASValue* result, GASObjectInterface* defaultThis,
                             GASEnvironment* env, const char* format, va_list args)
{
    // A null or empty name or a null env gives false without logging.
    if (!methodName || !*methodName || !env)
        return false;
    GASValue function;
    GASObjectInterface* thisObject = nullptr;
    if (!FindMethodByName(methodName, defaultThis, env, &function, &thisObject))
        return false;
    // The chosen this stays held through the call, since it may come from a lookup and have no
    // other holder.
    GASObjectHold hold(thisObject);
    return GAS_InvokeParsed(function, result, thisObject, env, format, args, methodName);
}

bool GAS_InvokeByName(const char* methodName, GASValue* result, GASObjectInterface* defaultThis,
                      GASEnvironment* env, int nargs, int firstArgIndex)
{
    if (!methodName || !*methodName || !env)
        return false;
    GASValue function;
    GASObjectInterface* thisObject = nullptr;
    if (!FindMethodByName(methodName, defaultThis, env, &function, &thisObject))
        return false;
    GASObjectHold hold(thisObject);
    return GAS_Invoke(function, result, thisObject, env, nargs, firstArgIndex, methodName);
}
