// Actions that define and call functions, make and access objects, and the
// with, try, catch, finally and throw machinery.
#include "Gmv/Script/GASActionExecutor.h"

#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvCharacterHandle.h"
#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASAsFunctionObject.h"
#include "Gmv/Script/GASFunctionClass.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASInvoke.h"
#include "Gmv/Script/GASLocalFrame.h"
#include "Gmv/Script/GASObjectClass.h"
#include "Gmv/Script/GASStringObject.h"
#include "Gmv/Script/GASSuperObject.h"

#include <cmath>
#include <typeinfo>

// Only a FUNCTIONNAME value changes: it is looked up through ToFunction on the running environment
// and becomes that function, or undefined when the lookup finds nothing. Every other type returns
// untouched, so callers may call this on any result before storing it.
void GASActionExecutor::ResolveClassName(GASValue* v)
{
    if (v->GetType() != GASValue::FUNCTIONNAME)
        return;
    GASFunctionRef ctor = v->ToFunction(Env);
    if (ctor.IsNull())
        v->SetUndefined();
    else
        v->SetFunction(ctor);
}

// ---- functions ----

namespace {

// A named function becomes a member of the target. Out of line: the
// functions a loop makes per turn are pushed, and their path needs no frame
// for a reference and a value.
__attribute__((noinline)) void StoreNamedFunction(GASEnvironment* env, GASAsFunctionObject* f, const GASString& name)
{
    // Adopt hands the new object's count, with its closure frame, to the reference, and the member
    // store then keeps the function. With no target, nothing stores the function.
    GASFunctionRef ref = GASFunctionRef::Adopt(f, f->GetClosureFrame());
    if (GMvASCharacter* target = env->GetTarget())
        target->SetMemberRaw(env->GetSC(), name, GASValue(ref), 0);
}

}  // namespace

// Definitions are cached in the buffer's table by the offset where their body starts. A body
// defined again (in a loop, or on a later run of the same actions) reuses the decoded definition
// and only makes a new function object. NextPc is then moved past the body, so the body's actions
// are never run inline.
void GASActionExecutor::DoDefineFunction(bool function2)
{
    // The body follows the record, which is decoded on its first run only.
    int bodyStart = NextPc;
    GASFunctionDefinitionTable& definitions = Buffer->GetFunctionDefinitions();
    GASFunctionDefinition* definition = definitions.Find(bodyStart);
    if (!definition)
    {
        // The table keeps the decoded definition through its GPtr, so later runs find it by the
        // same body start.
        GPtr<GASFunctionDefinition> made = DecodeFunctionDefinition(function2, bodyStart);
        definitions.Add(made);
        definition = made;
    }
    // A record that ends at offset 100, with a body of 40 bytes, resumes at offset 140.
    NextPc = bodyStart + definition->Length;
    if (NextPc > StopPc)
    {
        // The body claims the rest of the actions (and more): nothing after
        // the definition runs. Said, since the script just stops there.
        LogError("Error: %s at offset %d: its body of %d bytes runs past the end of its actions (offset %d); the "
                 "actions after it are not run\n",
                 function2 ? "DefineFunction2" : "DefineFunction", Pc, definition->Length, StopPc);
    }

    // The closure captures the current with-stack and the top local frame, so names inside the
    // body resolve against the scope where the definition ran.
    GASAsFunctionObject* f = new GASAsFunctionObject(Env, Buffer, definition, &WithStack, Env->GetTopLocalFrame(0));
    // A named definition ("function f() {}") is stored on the target and pushes nothing; an
    // anonymous one ("var g = function () {}") leaves its function on the stack.
    if (!definition->Name.IsEmpty())
    {
        StoreNamedFunction(Env, f, definition->Name);
        return;
    }
    // The pushed value takes the new function over: no count changes hands.
    Stack.Push().AdoptFunction(f, f->GetClosureFrame());
}

// Record layout as read here: the name string, a 16-bit argument count, then (DefineFunction2
// only) an 8-bit register count and 16-bit flags, then one parameter per argument (a register byte
// for DefineFunction2, then a name string), then the 16-bit body length. Parameter reading stops
// at RecordLength, so a short record yields fewer parameters than its count.
GPtr<GASFunctionDefinition> GASActionExecutor::DecodeFunctionDefinition(bool function2, int bodyStart)
{
    unsigned p;
    // p receives the offset just past the name, where the argument count starts.
    GASString name = OperandString(0, &p);
    unsigned argCount = U16(p);
    p += 2;
    UByte registerCount = 0;
    UInt16 flags = 0;
    if (function2)
    {
        registerCount = U8(p);
        flags = UInt16(U16(p + 1));
        p += 3;
    }
    std::vector<GASFunctionDefinition::Param> params;
    for (unsigned i = 0; i < argCount && p < RecordLength; ++i)
    {
        int reg = 0;
        if (function2)
            reg = U8(p++);
        unsigned next;
        GASString pname = OperandString(p, &next);
        p = next;
        params.push_back(GASFunctionDefinition::Param{reg, pname});
    }
    // The body length is read after the last parameter; DoDefineFunction adds it to the body start
    // to find the next action.
    unsigned length = U16(p);
    // The definition's kind follows the record: Exec_Function2 for DefineFunction2, Exec_Function
    // otherwise.
    return GPtr<GASFunctionDefinition>::Adopt(new GASFunctionDefinition(
        name, bodyStart, int(length), function2 ? GASEnvironment::Exec_Function2 : GASEnvironment::Exec_Function,
        flags, registerCount, std::move(params)));
}

namespace {

// A call of a function value that the caller keeps in a copy of its own for
// the whole call: the copy holds the function and its closure, so the call
// counts no references of its own.
template <class This>
void InvokeHeld(const GASValue& function, GASValue* result, const This& thisArg, GASEnvironment* env, int nargs,
                int firstArg, const char* methodName)
{
    // A value with no function object (a FUNCTIONNAME value, for instance) goes through
    // GAS_Invoke; a function object is invoked directly on the caller's copy.
    GASFunctionObject* f = function.GetFunctionObject();
    if (!f)
    {
        GAS_Invoke(function, result, thisArg, env, nargs, firstArg, methodName);
        return;
    }
    // The result starts undefined, so a function that returns nothing leaves undefined.
    result->SetUndefined();
    GASFnCall call(result, thisArg, env, nargs, firstArg);
    f->Invoke(call, function.GetFunctionLocalFrame(), methodName);
}

// The function of a value whose call takes the lean path (it never sees its
// this-object), or null.
inline GASAsFunctionObject* LeanCallee(const GASValue& function)
{
    GASFunctionObject* f = function.GetFunctionObject();
    // Lean means IsLeanScriptCall holds; the static_cast relies on every such function being a
    // GASAsFunctionObject.
    return f && f->IsLeanScriptCall() ? static_cast<GASAsFunctionObject*>(f) : nullptr;
}

// What "this" names where the code runs, as GetVariable gives it without
// with-scopes: the local of the running call, else the target. A local
// holding a property or a __resolve handler takes the full lookup. When it
// names the live target, the target itself is answered and out is left as
// it is: a call needs the character, not a value leading to it.
GMvASCharacter* GetThisValue(GASEnvironment* env, GASValue* out)
{
    const GASString& thisName = env->GetBuiltin(GASBuiltin_this);
    // A local named "this" wins over the target, as inside a function call.
    if (GASValue* local = env->FindLocal(thisName))
    {
        // A property or __resolve handler has to run its getter, which only the full GetVariable
        // does.
        if (local->IsProperty() || local->GetType() == GASValue::RESOLVEHANDLER)
            env->GetVariable(thisName, out);
        else
            *out = *local;
        return nullptr;
    }
    // Without a local, "this" is the target; with no target it is undefined.
    GMvASCharacter* target = env->GetTarget();
    if (!target)
    {
        out->SetUndefined();
        return nullptr;
    }
    // A value of a removed target finds whatever stands at its path now.
    GMvCharacterHandle* handle = target->GetCharacterHandle();
    // The handle still leads to this very character, so the character is passed on directly. A
    // removed target instead becomes a character value in out, which resolves by its path when
    // used.
    if (handle && handle->GetCharacter() == target)
        return target;
    out->SetCharacter(target);
    return nullptr;
}

}  // namespace

namespace {
// The argument count of a call at the stack entry countValue with `available`
// entries below it: a plain count that fits, as compilers push it, is taken
// as it stands (-1: convert and clamp).
inline int PlainCallCount(const GASValue& countValue, int available)
{
    // A count that is not an INTEGER gives -1, as does one outside 0..available. With 5 entries
    // below, an INTEGER 2 gives 2; an INTEGER 7, or the NUMBER 2.5, gives -1, and the caller
    // converts and clamps instead.
    if (countValue.GetType() != GASValue::INTEGER)
        return -1;
    int n = countValue.GetIntRaw();
    return n >= 0 && n <= available ? n : -1;
}
}  // namespace

// Stack on entry: T(0) the function or its name, T(1) the argument count, then the arguments from
// index top-2 downwards. Example with top index 5 and two arguments: the name at 5, the count at
// 4, arguments at 3 and 2; Drop(3) leaves index 2, which the result overwrites, so four entries
// become one.
void GASActionExecutor::DoCallFunction()
{
    Need(2);
    int top = Stack.GetTopIndex();
    int nargs = PlainCallCount(T(1), top - 2);
    // A count that is not plain is converted to a number and passed to ClampCount with the two
    // entries that stand above the arguments.
    if (nargs < 0)
        nargs = ClampCount(T(1).ToNumber(Env), 2);
    const bool byName = T(0).IsString();
    // Looking up by name first finds lean functions without copying them; other names take
    // GetVariableAndThis below.
    if (byName)
    {
        // A lean function stored in a local or the running clip's variable is
        // called where it is stored, without a copy: the call holds it (and
        // its closure) before its body can overwrite or delete the variable.
        const GASValue* stored = Env->FindLocalValue(T(0).GetStringNodeRaw(), WithStack);
        if (GASAsFunctionObject* lean = stored ? LeanCallee(*stored) : nullptr)
        {
            GASValue result;
            // The lean call gets the stored value's closure frame and reads its arguments from the
            // stack where they stand.
            lean->InvokeLean(Env, &result, nargs, top - 2, stored->GetFunctionLocalFrame());
            Drop(nargs + 1);
            if (result.GetType() == GASValue::FUNCTIONNAME)
                ResolveClassName(&result);
            T(0) = result;
            return;
        }
    }
    GASValue function;
    GASValue owner;
    GASObjectInterface* thisObject = nullptr;
    // A name that finds nothing leaves function undefined, which ends in the not-a-function error
    // below.
    if (!byName)
        function = T(0);
    else if (!Env->GetVariableAndThis(T(0).GetStringRaw(), &function, &WithStack, &thisObject, &owner))
        function.SetUndefined();

    GASObject* asObject = function.GetObjectRaw();
    // Calling super(...) calls the superclass constructor, with the super object as this and the
    // super value as owner.
    if (asObject && asObject->IsSuper())
    {
        thisObject = asObject;
        owner = function;
        function = GASValue(asObject->GetConstructor(Env->GetSC()));
    }
    else if (!function.IsFunction())
    {
        LogError("Error: CallFunction - '%s' is not a function\n", T(0).ToString(Env).ToCStr());
        Drop(nargs + 1);
        T(0).SetUndefined();
        return;
    }
    GASValue result;
    // A super this-object is reset after the call, which the lean path leaves out.
    GASAsFunctionObject* lean = LeanCallee(function);
    // A super this-object needs the reset after the call, so it goes through InvokeHeld even when
    // the function is lean.
    if (lean && !(thisObject && thisObject->IsSuper()))
        lean->InvokeLean(Env, &result, nargs, top - 2, function.GetFunctionLocalFrame());
    else
    {
        // The hold keeps the this-object alive for the whole call, even if the body drops every
        // other reference to it.
        GASObjectHold hold(thisObject);
        InvokeHeld(function, &result, thisObject, Env, nargs, top - 2, nullptr);
    }
    Drop(nargs + 1);
    if (result.GetType() == GASValue::FUNCTIONNAME)
        ResolveClassName(&result);
    T(0) = result;
}

// Stack on entry: T(0) the method name, T(1) the object, T(2) the count, then the arguments from
// top-3 downwards. Drop(nargs+2) leaves one of these entries (the count when there are no
// arguments), which the result overwrites.
void GASActionExecutor::DoCallMethod()
{
    Need(3);
    int top = Stack.GetTopIndex();
    int nargs = PlainCallCount(T(2), top - 3);
    if (nargs < 0)
        nargs = ClampCount(T(2).ToNumber(Env), 3);
    int firstArg = top - 3;
    GASValue result;
    // A function value called as a function: one that never sees its
    // this-object needs no copy of the value (the call holds the function
    // and its closure frame) and no this looked up.
    if (T(0).IsUndefined())
    {
        const GASValue& function = T(1);
        if (GASAsFunctionObject* lean = LeanCallee(function))
        {
            lean->InvokeLean(Env, &result, nargs, firstArg, function.GetFunctionLocalFrame());
            Drop(nargs + 2);
            if (result.GetType() == GASValue::FUNCTIONNAME)
                ResolveClassName(&result);
            T(0) = result;
            return;
        }
    }
    // Copies: the call may change the stack entries they came from.
    GASValue methodNameValue(T(0));
    GASValue objectValue(T(1));
    // An undefined name becomes the empty builtin, so it takes the "as a function" branch below.
    GASString methodName = methodNameValue.IsUndefined() ? Env->GetBuiltin(GASBuiltin_empty_)
                                                         : methodNameValue.ToString(Env);
    if (!methodName.IsEmpty())
    {
        const char* m = methodName.ToCStr();
        GASObjectInterface* obj = objectValue.ToObjectInterface(Env);
        // Either the object is a function value (a static method call) or it is not an object at
        // all (a primitive such as a string or number).
        if (objectValue.IsFunction() || !obj)
        {
            if (objectValue.IsFunction())
            {
                if (obj)
                {
                    GASValue member;
                    // The static method is called with the function value itself as this.
                    if (Env->GetMember(obj, methodName, &member))
                        InvokeHeld(member, &result, objectValue, Env, nargs, firstArg, m);
                    else
                        LogError("Error: Static method '%s' is not found.\n", m);
                }
                else
                    LogError("Error: Function is not an object for static method '%s'.\n", m);
            }
            else
            {
                // The primitive gets a temporary wrapper object, so "abc".toUpperCase() finds its
                // method on the wrapper's prototype and runs with the wrapper as this.
                GASValue wrapperValue = Env->PrimitiveToTempObject(1);
                GASObject* wrapper = wrapperValue.ToObject(Env);
                if (!wrapper)
                    LogError("Error: CallMethod - '%s' on invalid object.\n", m);
                else
                {
                    GASValue member;
                    if (!Env->GetMember(wrapper, methodName, &member))
                        LogError("Error: CallMethod - can't find method %s\n", m);
                    else if (member.GetType() != GASValue::FUNCTION && member.GetType() != GASValue::FUNCTIONNAME)
                        LogError("Error: CallMethod - '%s' is not a method\n", m);
                    else
                        InvokeHeld(member, &result, wrapper, Env, nargs, firstArg, m);
                }
            }
        }
        else
        {
            // The hold keeps the object alive across the call, whatever the method does to its
            // references.
            GASObjectHold hold(obj);
            // A super call goes to the first prototype above that holds the
            // method; when none does, nothing is called and nothing said.
            bool holderFound = true;
            // For a super object, the prototype chain is walked from its super prototype for at
            // most MaxProtoDepth steps. The first prototype holding the method becomes the super's
            // prototype, so GetMember finds the method there and later super calls in the method
            // start from that level.
            if (obj->IsSuper())
            {
                GASSuperObject* super = static_cast<GASSuperObject*>(obj);
                holderFound = false;
                int depth = 0;
                for (GASObject* p = super->GetSuperProto(); p && depth < GASObjectInterface::MaxProtoDepth;
                     p = p->Get__proto__(), ++depth)
                {
                    if (p->HasMember(Env->GetSC(), methodName, false))
                    {
                        super->SetSuperProto(Env->GetSC(), p);
                        holderFound = true;
                        break;
                    }
                }
            }
            GASValue member;
            if (holderFound)
            {
                GASAsFunctionObject* lean = nullptr;
                if (!Env->GetMember(obj, methodName, &member))
                    LogError("Error: CallMethod - can't find method %s\n", m);
                else if (!member.IsFunction())
                    LogError("Error: CallMethod - '%s' is not a method\n", m);
                else if ((lean = LeanCallee(member)) != nullptr && !obj->IsSuper())
                    lean->InvokeLean(Env, &result, nargs, firstArg, member.GetFunctionLocalFrame());
                else
                    InvokeHeld(member, &result, obj, Env, nargs, firstArg, m);
            }
        }
    }
    else
    {
        // Empty method name: the object value is called as a plain function.
        GASObject* asObject = objectValue.GetObjectRaw();
        GASValue thisValue;
        GMvASCharacter* thisTarget = nullptr;
        const GASValue* function = &objectValue;
        GASValue constructor;
        GASAsFunctionObject* lean = nullptr;
        // An empty name on a super object calls the superclass constructor, with the super value
        // as this.
        if (asObject && asObject->IsSuper())
        {
            constructor = GASValue(asObject->GetConstructor(Env->GetSC()));
            function = &constructor;
            thisValue = objectValue;
        }
        else if ((lean = LeanCallee(objectValue)) == nullptr)
            thisTarget = GetThisValue(Env, &thisValue);
        // (An empty method name that is not undefined.)
        if (lean)
            lean->InvokeLean(Env, &result, nargs, firstArg, objectValue.GetFunctionLocalFrame());
        else if (!function->IsFunction())
            LogError("Error: CallMethod \"as a function\" - pushed object is not a function object\n");
        else if (thisTarget)
        {
            GASObjectHold hold(thisTarget);
            InvokeHeld(*function, &result, static_cast<GASObjectInterface*>(thisTarget), Env, nargs, firstArg,
                       nullptr);
        }
        else
            InvokeHeld(*function, &result, thisValue, Env, nargs, firstArg, nullptr);
    }
    Drop(nargs + 2);
    // ResolveClassName leaves every type but FUNCTIONNAME alone, so it runs on every result.
    ResolveClassName(&result);
    T(0) = result;
}

// ---- construction ----

void GASActionExecutor::DoNewObject()
{
    // Stack on entry: T(0) the class name, T(1) the argument count, then the arguments. After
    // Drop(2) the arguments start at the top, which is where OperatorNew reads them.
    Need(2);
    GASString name = T(0).ToString(Env);
    int nargs = ClampCount(T(1).ToNumber(Env), 2);
    Drop(2);
    LogAction("---new object: %s\n", name.ToCStr());
    GASValue ctor;
    GPtr<GASObject> obj;
    // Only a variable that holds a function is constructed; anything else is logged as an unknown
    // class.
    if (Env->GetVariable(name, &ctor, &WithStack) && ctor.IsFunction())
        obj = Env->OperatorNew(ctor.ToFunction(Env), nargs, Stack.GetTopIndex());
    if (!obj)
        LogError("Error: can't create object with unknown class '%s'\n", name.ToCStr());
    // The arguments are dropped whether or not construction succeeded, so the stack shape does not
    // depend on the outcome.
    Drop(nargs);
    GASValue v;
    // On failure v stays undefined, so undefined is pushed.
    if (obj)
        v.SetObject(obj);
    Stack.Push(v);
    LogAction("New object %s at %p\n", name.ToCStr(), static_cast<void*>(obj.GetPtr()));
}

void GASActionExecutor::DoNewMethod()
{
    // Stack on entry: T(0) the method name, T(1) the object, T(2) the count. An empty or undefined
    // name makes the object itself the constructor; otherwise its member of that name is.
    Need(3);
    GASValue nameValue(T(0));
    GASValue objectValue(T(1));
    int nargs = ClampCount(T(2).ToNumber(Env), 3);
    Drop(3);
    GASString name = nameValue.IsUndefined() ? Env->GetBuiltin(GASBuiltin_empty_) : nameValue.ToString(Env);
    LogAction("---new method: %s\n", name.ToCStr());
    GASValue ctor;
    if (name.IsEmpty())
        ctor = objectValue;
    else
    {
        GASObjectInterface* obj = objectValue.ToObjectInterface(Env);
        if (!obj || !Env->GetMember(obj, name, &ctor))
            LogError("Error: Method '%s' is not found.\n", name.ToCStr());
    }
    // A method that is not found is no constructor either: both are said.
    GPtr<GASObject> created;
    if (ctor.IsFunction())
        created = Env->OperatorNew(ctor.ToFunction(Env), nargs, Stack.GetTopIndex());
    else
        LogError("Error: can't create object with unknown ctor\n");
    Drop(nargs);
    // A failed construction still pushes an object value, one without object.
    GASValue v;
    v.SetObject(created);
    Stack.Push(v);
    LogAction("New object created at %p\n", static_cast<void*>(created.GetPtr()));
}

// The array literal's elements are the n entries now on top; CreateArrayLiteral reads them through
// the call from the top index before they are dropped and the array pushed.
void GASActionExecutor::DoInitArray()
{
    Need(1);
    int n = ClampCount(T(0).ToNumber(Env), 1);
    Drop(1);
    GASValue result;
    GASFnCall call(&result, nullptr, Env, n, Stack.GetTopIndex());
    GASArrayCtorFunction::CreateArrayLiteral(call);
    if (n > 0)
        Drop(n);
    Stack.Push(result);
}

// Each pair has its value at T(0) and its name at T(1). A pair whose name is not a string is
// dropped without being stored.
void GASActionExecutor::DoInitObject()
{
    Need(1);
    double requested = T(0).ToNumber(Env);
    // n name/value pairs, clamped to the entries that exist.
    int available = (Stack.GetTopIndex() - 1) / 2;
    // The !(requested > 0) test also turns NaN into 0 pairs. Example: requested 2.7 with top index
    // 6 gives available (6-1)/2 = 2 and pairs 2; requested 5 gives 2 as well.
    int pairs = !(requested > 0) ? 0 : requested > available ? available : int(requested);
    GPtr<GASObject> obj = Env->OperatorNewByName(GASBuiltin_Object, 0);
    Drop(1);
    for (int i = 0; i < pairs; ++i)
    {
        if (obj && T(1).IsString())
            obj->SetMember(Env, T(1).ToString(Env), T(0), 0);
        Drop(2);
    }
    GASValue v;
    v.SetObject(obj);
    Stack.Push(v);
}

// ---- members ----

namespace {
// A number names an element by its whole part (1.5 is element 1); negative
// numbers, and those past the largest index or not numbers at all, name a
// member by their text ("-3").
bool ElementIndex(const GASValue& name, int* index)
{
    // An INTEGER names an element when it is zero or more. A NUMBER must lie in [0, 2^31) and is
    // truncated; NaN fails that test. So 3e9 and -3 name members by their text.
    if (!name.IsNumber())
        return false;
    if (name.GetType() == GASValue::INTEGER)
    {
        *index = name.GetIntRaw();
        return *index >= 0;
    }
    double d = name.GetNumberRaw();
    if (!(d >= 0 && d < 2147483648.0))
        return false;
    *index = int(d);
    return true;
}
}  // namespace

// ---- member sites ----

void GASActionExecutor::DoGetMember()
{
    // T(1) is the object, T(0) the member name; the result replaces T(1) and the name is dropped.
    GASValue& objectValue = T(1);
    const GASValue& nameValue = T(0);
    GASValue result;
    // The length of a string needs no wrapper object.
    if (objectValue.IsString() && nameValue.IsString() &&
        Env->GetSC()->CompareConstString_CaseCheck(nameValue.GetStringRaw(), GASBuiltin_length))
    {
        // Example: "abc".length gives 3, with no wrapper made and no lookup.
        result.SetInt(SInt32(objectValue.GetStringRaw().GetLength()));
    }
    else if (GASObjectInterface* obj = objectValue.ToObjectInterface(Env))
    {
        GASObjectHold hold(obj);
        int index;
        // An array indexed by a number reads its element directly; a missing element leaves
        // undefined. This path returns before the class-name resolution below.
        if (obj->GetObjectType() == GASObjectInterface::ObjectType_Array && ElementIndex(nameValue, &index))
        {
            GASArrayObject* array = static_cast<GASArrayObject*>(obj->ToGASObject());
            if (const GASValue* e = array->GetElementPtr(index))
                result = *e;
            if (Verbose())
                LogAction("-- GetMember %p[%d]=%s\n", static_cast<void*>(array), index,
                          result.ToDebugString(Env).ToCStr());
            T(1) = result;
            Drop(1);
            return;
        }
        else
            Env->GetMember(obj, nameValue.ToString(Env), &result);
    }
    else if (!objectValue.IsUndefined() && !objectValue.IsNull())
    {
        // A primitive other than undefined or null gets a temporary wrapper, so members such as a
        // number's toString are found.
        GASValue wrapper = Env->PrimitiveToTempObject(1);
        if (GASObject* w = wrapper.ToObject(Env))
            Env->GetMember(w, T(0).ToString(Env), &result);
    }
    ResolveClassName(&result);
    if (Verbose())
    {
        LogAction("-- GetMember %s=%s", T(0).ToString(Env).ToCStr(), result.ToDebugString(Env).ToCStr());
        LogValueLineEnd(result);
    }
    T(1) = result;
    Drop(1);
}

// T(2) is the object, T(1) the member name, T(0) the value; all three are dropped in every case.
void GASActionExecutor::DoSetMember()
{
    GASObjectInterface* obj = T(2).ToObjectInterface(Env);
    if (obj)
    {
        GASObjectHold hold(obj);
        const GASValue& nameValue = T(1);
        int index;
        if (obj->GetObjectType() == GASObjectInterface::ObjectType_Array && ElementIndex(nameValue, &index))
        {
            GASArrayObject* array = static_cast<GASArrayObject*>(obj->ToGASObject());
            // When the element cannot be stored, the length it would have needed is logged: index
            // 5 needs length 6.
            if (!array->SetElementSafe(index, T(0)))
                array->LogLengthLimit(Env, double(index) + 1);
            if (Verbose())
                LogAction("-- SetMember %p[%d]=%s\n", static_cast<void*>(array), index,
                          T(0).ToDebugString(Env).ToCStr());
        }
        else
        {
            GASString name = nameValue.ToString(Env);
            if (Verbose())
                LogAction("-- SetMember %s.%s=%s\n", T(2).ToDebugString(Env).ToCStr(), name.ToCStr(),
                          T(0).ToDebugString(Env).ToCStr());
            obj->SetMember(Env, name, T(0), 0);
        }
    }
    else if (Verbose())
        LogAction("- SetMember %s.%s=%s on invalid object\n", T(2).ToDebugString(Env).ToCStr(),
                  T(1).ToDebugString(Env).ToCStr(), T(0).ToDebugString(Env).ToCStr());
    Drop(3);
}

void GASActionExecutor::DoDelete()
{
    Need(2);
    GASString name = T(0).ToString(Env);
    bool result = false;
    const GASValue& objectValue = T(1);
    // Version 7 and later, or an object that is neither undefined nor null, delete from that
    // object. Older content with an undefined or null object deletes the name from the scope that
    // holds it.
    if (Version >= 7 || (!objectValue.IsUndefined() && !objectValue.IsNull()))
    {
        if (GASObjectInterface* obj = objectValue.ToObjectInterface(Env))
        {
            GASObjectHold hold(obj);
            result = obj->DeleteMember(Env->GetSC(), name);
        }
    }
    else
    {
        GASValue owner;
        if (Env->FindOwnerOfMember(name, &owner, &WithStack))
            if (GASObjectInterface* obj = owner.ToObjectInterface(Env))
                result = obj->DeleteMember(Env->GetSC(), name);
    }
    // The name and object entries become one boolean: true only when a member was deleted.
    Drop(1);
    T(0).SetBool(result);
}

// One name on the stack, replaced by the boolean result without a drop. A path is resolved by
// FindVariable, which fills owner and the member name to delete; a plain name takes the scope that
// holds it.
void GASActionExecutor::DoDelete2()
{
    Need(1);
    GASString name = T(0).ToString(Env);
    GASValue owner;
    GASString member = name;
    if (GASEnvironment::IsPath(name))
    {
        GASValue result;
        GASEnvironment::GetVarParams params(name, &result, &WithStack, nullptr, &owner,
                                            GASEnvironment::GV_NoLogging);
        Env->FindVariable(params, false, &member);
    }
    else
        Env->FindOwnerOfMember(name, &owner, &WithStack);
    bool result = false;
    if (GASObjectInterface* obj = owner.ToObjectInterface(Env))
        result = obj->DeleteMember(Env->GetSC(), member);
    T(0).SetBool(result);
}

namespace {

// Pushes each visited member name as a string, logging it in verbose mode.
struct EnumerateOpVisitor : GASObjectInterface::MemberVisitor
{
    GASValueStack* Stack;
    const GMvActionLogger* Logger;
    void Visit(const GASString& name, const GASValue&, UByte) override
    {
        Stack->Push().SetString(name);
        if (Logger->IsVerboseAction())
            Logger->LogAction("---enumerate - Push: %s\n", name.ToCStr());
    }
};

}  // namespace

// The null goes beneath the names in every case, even when the lookup or the conversion to an
// object fails and nothing else is pushed.
void GASActionExecutor::DoEnumerate(bool fromObject)
{
    Need(1);
    GASValue value(T(0));
    Drop(1);
    Stack.Push().SetNull();
    LogAction("---enumerate - Push: NULL\n");
    GASValue objectValue;
    if (fromObject)
        objectValue = value;
    else if (!Env->GetVariable(value.ToString(Env), &objectValue, &WithStack))
        return;
    GASObjectInterface* obj = objectValue.ToObjectInterface(Env);
    if (!obj)
        return;
    GASObjectHold hold(obj);
    EnumerateOpVisitor visitor;
    visitor.Stack = &Stack;
    visitor.Logger = Logger;
    // Enumeration covers the prototypes' members and a clip's child clips as well as the object's
    // own members.
    obj->VisitMembers(Env->GetSC(), &visitor,
                      GASObjectInterface::VisitMember_Prototypes | GASObjectInterface::VisitMember_ChildClips);
}

// ---- types and classes ----

void GASActionExecutor::DoTypeOf()
{
    // The value is replaced in place by the builtin string of its type name.
    Need(1);
    GASValue& v = T(0);
    GASBuiltinType name;
    switch (v.GetType())
    {
    case GASValue::UNDEFINED: name = GASBuiltin_undefined; break;
    case GASValue::NULLTYPE: name = GASBuiltin_null; break;
    case GASValue::BOOLEAN: name = GASBuiltin_boolean; break;
    case GASValue::NUMBER:
    case GASValue::INTEGER: name = GASBuiltin_number; break;
    case GASValue::STRING: name = GASBuiltin_string; break;
    case GASValue::OBJECT: name = GASBuiltin_object; break;
    case GASValue::FUNCTION: name = GASBuiltin_function; break;
    case GASValue::CHARACTER:
    {
        GMvASCharacter* ch = v.ToASCharacter(Env);
        // A character that is a sprite, or one that no longer resolves, reads as "movieclip"; any
        // other character reads as "object".
        name = (!ch || ch->ToSprite()) ? GASBuiltin_movieclip : GASBuiltin_object;
        break;
    }
    default:
        LogError("Error: typeof unknown: %02X\n", unsigned(v.GetType()));
        name = GASBuiltin_undefined;
        break;
    }
    v.SetString(Env->GetBuiltin(name));
}

// T(0) is the constructor and T(1) the value. The prototype is read raw from the constructor, and
// a value that is no object gives false; both entries become one boolean.
void GASActionExecutor::DoInstanceOf()
{
    Need(2);
    bool result = false;
    const GASValue& ctor = T(0);
    if (ctor.IsFunction())
    {
        GASObject* ctorObject = ctor.ToObject(Env);
        GASValue proto;
        if (!ctorObject || !ctorObject->GetMemberRaw(Env->GetSC(), Env->GetBuiltin(GASBuiltin_prototype), &proto))
            LogError("Error: The constructor function in InstanceOf should have 'prototype'.\n");
        else if (GASObjectInterface* obj = T(1).ToObjectInterface(Env))
            result = obj->InstanceOf(Env, proto.ToObject(Env), true);
    }
    else
        LogError("Error: The parameter of InstanceOf should be a function.\n");
    Drop(2);
    Stack.Push().SetBool(result);
}

// The operands stand the other way round from InstanceOf: T(1) is the constructor and T(0) the
// value. The result is the object when it is an instance, else null.
void GASActionExecutor::DoCastOp()
{
    Need(2);
    GASValue result = GASValue::Null();
    const GASValue& ctor = T(1);
    if (ctor.IsFunction())
    {
        GASObject* ctorObject = ctor.ToObject(Env);
        GASValue proto;
        if (!ctorObject || !ctorObject->GetMemberRaw(Env->GetSC(), Env->GetBuiltin(GASBuiltin_prototype), &proto))
            LogError("Error: The constructor function in 'cast' should have 'prototype'.\n");
        else if (GASObjectInterface* obj = T(0).ToObjectInterface(Env))
            if (obj->InstanceOf(Env, proto.ToObject(Env), true))
                result.SetObjectInterface(obj);
    }
    else
        LogError("Error: The parameter of 'cast' should be a function.\n");
    Drop(2);
    Stack.Push(result);
}

// T(0) is the class, T(1) the interface count, and the interface functions lie below them.
// AddInterface is first called with the count and no function, then once per index with a
// function. All n entries are dropped even when the class has no prototype.
void GASActionExecutor::DoImplementsOp()
{
    Need(2);
    GASValue ctor(T(0));
    int n = ClampCount(T(1).ToInt32(Env), 2);
    Drop(2);
    if (ctor.IsFunction())
    {
        GASObject* ctorObject = ctor.ToObject(Env);
        GASValue protoValue;
        GASObject* proto = nullptr;
        if (ctorObject && ctorObject->GetMemberRaw(Env->GetSC(), Env->GetBuiltin(GASBuiltin_prototype), &protoValue))
            proto = protoValue.ToObject(Env);
        if (!proto)
            LogError("Error: The constructor function in 'implements' should have 'prototype'.\n");
        else
        {
            proto->AddInterface(Env->GetSC(), n, nullptr);
            for (int i = 0; i < n; ++i)
            {
                // After Drop(2), index i counts from the top: T(0) is the first interface. Entries
                // that are not functions are skipped.
                GASValue& iface = T(i);
                if (iface.IsFunction())
                    if (GASObject* f = iface.ToObject(Env))
                        proto->AddInterface(Env->GetSC(), i, static_cast<GASFunctionObject*>(f));
            }
        }
    }
    else
        LogError("Error: The parameter of 'implements' should be a function.\n");
    Drop(n);
}

// T(0) is the superclass and T(1) the subclass. A non-function subclass is ignored without a
// message.
void GASActionExecutor::DoExtends()
{
    Need(2);
    GASValue superClass(T(0));
    GASValue subClass(T(1));
    Drop(2);
    if (!superClass.IsFunction())
    {
        LogError("Error: can't extends with unknown super class.\n");
        return;
    }
    if (!subClass.IsFunction())
        return;
    const GASStringContext* sc = Env->GetSC();
    GASObject* superObject = superClass.ToObject(Env);
    GASObject* subObject = subClass.ToObject(Env);
    GASValue superProto;
    if (!superObject || !subObject ||
        !superObject->GetMemberRaw(sc, Env->GetBuiltin(GASBuiltin_prototype), &superProto) ||
        !superProto.IsObject() || !superProto.GetObjectRaw())
    {
        LogError("Error: can't extends by the class w/o prototype.\n");
        return;
    }
    // The new prototype object is built on the superclass's prototype, so instances of the
    // subclass inherit through it.
    GPtr<GASObject> proto = GPtr<GASObject>::Adopt(new GASObjectProto(sc, superProto.GetObjectRaw()));
    subObject->SetMemberRaw(sc, Env->GetBuiltin(GASBuiltin_prototype), GASValue(proto.GetPtr()), 0);
    // __constructor__ lets super calls find the superclass; it is hidden from enumeration and
    // cannot be deleted.
    proto->SetMemberRaw(sc, Env->GetBuiltin(GASBuiltin___constructor__), superClass,
                        GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
}

// ---- with and exceptions ----

void GASActionExecutor::DoWith()
{
    Need(1);
    LogAction("-------------- with block start: stack size is %d\n", int(WithStack.size()));
    // At most 8 with-scopes are open; past that the object is popped and its block runs without a
    // scope of its own.
    if (WithStack.size() < 8)
    {
        GASObjectInterface* obj = T(0).ToObjectInterface(Env);
        // The scope ends where the block does: its size is the record's first 16 bits, so NextPc
        // 200 with size 30 ends it at 230.
        WithStack.push_back(GASWithStackEntry(obj, NextPc + int(U16(0))));
        OpenScopes();
    }
    Drop(1);
}

void GASActionExecutor::DoTry()
{
    // Records whose body this action has left are closed first, so the new record stands above
    // only the ones still enclosing it.
    CheckTryBlocks(Pc);
    // Seven bytes hold the flags byte and the three 16-bit sizes that HandleException reads.
    if (RecordLength < 7)
        return;  // a Try record too short for its sizes does nothing
    GASTryDescr rec;
    rec.pTryBlock = RecordData;
    rec.TryBeginPC = NextPc;
    // The stack height at the try is saved, so an exception unwinds the stack back to it.
    rec.TopStackIndex = Stack.GetTopIndex();
    Env->GetTryBlocks().push_back(rec);
    ++TryCount;
    OpenScopes();
}

void GASActionExecutor::DoThrow()
{
    Need(1);
    Env->GetThrowingValue() = T(0);
    Drop(1);
    // HandleException gives the offset where running continues: a catch or finally block, the end
    // of the buffer, or StopPc after a return.
    NextPc = HandleException();
}

void GASActionExecutor::RunBlock(int start, int length)
{
    // The block runs in its own executor over the same buffer, environment, result and with-stack.
    GASActionExecutor block(Buffer, Env, start, length, Result, &WithStack, Type);
    block.Run();
    // A return inside the block is passed up, so HandleException stops this run too.
    if (block.Returned())
        ReturnSeen = true;
}

void GASActionExecutor::CheckTryBlocks(int pc)
{
    // A try body left by its end or by a jump closes its record. The code
    // the compiler placed after the body (a jump to the finally block, or
    // the finally block itself) runs the finally part of a normal exit;
    // the record only runs it for exceptions and returns.
    while (TryCount > 0)
    {
        const GASTryDescr& rec = Env->GetTryBlocks().back();
        // The try body size is bytes 1 and 2, low byte first: 0x10 then 0x00 gives 16.
        int trySize = int(rec.pTryBlock[1] | (rec.pTryBlock[2] << 8));
        // The innermost record stands last; once pc lies inside a body, every record below it
        // encloses pc as well, so the walk stops.
        if (pc >= rec.TryBeginPC && pc < rec.TryBeginPC + trySize)
            break;
        Env->GetTryBlocks().pop_back();
        --TryCount;
    }
}

int GASActionExecutor::HandleException()
{
    // With nothing handled, the continuation is the end of the buffer, which ends the run.
    int continuation = BufferSize;
    bool handled = false;
    while (Env->IsThrowing())
    {
        if (TryCount == 0)
            return BufferSize;
        // Records are taken innermost first, and the stack is cut back to the height saved at the
        // try.
        GASTryDescr rec = Env->GetTryBlocks().back();
        Env->GetTryBlocks().pop_back();
        --TryCount;
        Stack.DropTo(rec.TopStackIndex);
        // Flag 0x01 marks a catch block, 0x02 a finally block, and 0x04 a catch value held in a
        // register rather than a named variable.
        UByte flags = rec.pTryBlock[0];
        int trySize = int(rec.pTryBlock[1] | (rec.pTryBlock[2] << 8));
        int catchSize = int(rec.pTryBlock[3] | (rec.pTryBlock[4] << 8));
        int finallySize = int(rec.pTryBlock[5] | (rec.pTryBlock[6] << 8));
        // Example: a try at 100 with sizes 20, 10 and 8 puts the catch at 120, the finally at 130
        // and the continuation at 138.
        int catchStart = rec.TryBeginPC + trySize;
        if (flags & 0x01)
        {
            GASValue exception = Env->GetThrowingValue();
            Env->ClearThrowing();
            // The Try record: its 16-bit length stands right before its data.
            const UByte* rest = rec.pTryBlock + 7;
            // The record length bounds the catch name or register byte that follows the seven size
            // bytes.
            unsigned length = unsigned(rec.pTryBlock[-2]) | (unsigned(rec.pTryBlock[-1]) << 8);
            const UByte* recordEnd = rec.pTryBlock + length;
            // The record's end is clamped to the end of the buffer.
            if (recordEnd > Data + BufferSize)
                recordEnd = Data + BufferSize;
            size_t frames = 0;
            if (flags & 0x04)
            {
                // The catch register is a local register wherever the try
                // stands: outside a function with registers the environment
                // reports it and hands out global register 0.
                GASValue* reg = Env->LocalRegisterPtr(rest < recordEnd ? *rest : 0);
                OwnBorrowedEntries(*reg);
                *reg = exception;
            }
            else
            {
                const UByte* q = rest;
                // The name runs to its terminating zero, or to the record's end when no zero
                // comes.
                while (q < recordEnd && *q)
                    ++q;
                GASString name = Env->CreateString(reinterpret_cast<const char*>(rest), UPInt(q - rest));
                // (The running call's frame is made first, if it was deferred.)
                GASLocalFrame* current = Env->GetTopLocalFrame(0);
                // The frame count before the catch frame is kept, so the frame is dropped after
                // the catch block runs.
                frames = Env->GetLocalFrames().size();
                GASLocalFrame* frame = Env->CreateNewLocalFrame();
                frame->PrevFrame = current;
                Env->SetLocal(name, exception);
            }
            RunBlock(catchStart, catchSize);
            // Afterwards the catch register is cleared, or the local frame made for the named
            // catch variable is removed.
            if (flags & 0x04)
            {
                GASValue* reg = Env->LocalRegisterPtr(rest < recordEnd ? *rest : 0);
                OwnBorrowedEntries(*reg);
                reg->SetUndefined();
            }
            else if (Env->GetLocalFrames().size() > frames)
                Env->GetLocalFrames().resize(frames);
            // Execution resumes past the whole statement: the try, catch and finally blocks.
            continuation = catchStart + catchSize + finallySize;
            handled = true;
        }
        if (flags & 0x02)
        {
            // The pending value is either an exception the catch block threw or one that no catch
            // received. It is cleared while the finally block runs and restored after, unless the
            // finally block threw its own or returned.
            GASValue pending = Env->GetThrowingValue();
            Env->ClearThrowing();
            RunBlock(catchStart + catchSize, finallySize);
            // A finally block that returns discards the pending exception.
            if (!Env->IsThrowing() && !pending.IsUnset() && !ReturnSeen)
                Env->GetThrowingValue() = pending;
            // With no catch, a finally block that leaves nothing thrown resumes after the
            // statement; one that leaves an exception passes it to the next record out.
            if (!handled && !Env->IsThrowing())
                continuation = catchStart + catchSize + finallySize;
        }
        // A return in the catch or finally block ends this run at StopPc.
        if (ReturnSeen)
            return StopPc;
        // A caught exception that nothing rethrew ends the search; otherwise the next record out
        // is tried, and with none left the run ends at the end of the buffer.
        if (handled && !Env->IsThrowing())
            break;
        handled = false;
    }
    return continuation;
}
