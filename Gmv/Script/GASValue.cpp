/*
 * The script value: a tagged union whose counted kinds (string, function name, property, character
 * handle, object and function) each own one reference, unless a string or object entry is marked
 * borrowed. That reference is taken on set or copy and given back through DropRefs. Type codes
 * below STRING carry plain payloads, and several paths test Type against STRING to decide whether
 * anything needs releasing. Conversions to number, boolean and string follow the movie version for
 * undefined, null and strings. They call an object's valueOf or toString under a recursion guard.
 * The arithmetic, bitwise and comparison operators convert their operands through these
 * conversions and store the result in this value.
 */
#include "Gmv/Script/GASValue.h"

#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvCharacterHandle.h"
#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASFunctionObject.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASInvoke.h"
#include "Gmv/Script/GASLocalFrame.h"
#include "Gmv/Script/GASObject.h"
#include "Gmv/Script/GASValueProperty.h"

#include <cmath>
#include <cstdlib>

namespace {

// An object's toString or valueOf that converts the same object again gets
// the fallback at once; deeper chains through other objects end at the call
// depth limit.
void LogRecursiveConversion(const GASEnvironment* env, const char* method)
{
    // The error is logged only when the environment asks for script errors; the caller returns its
    // fallback either way.
    if (env->WantsScriptErrors())
        env->LogScriptError("Error: %s of an object converted the object again; recursion refused\n", method);
}

}  // namespace

GASValue::GASValue(GASObject* object) : Type(UNDEFINED)
{
    // The payload is zeroed first because SetFunction compares the old function and frame, so they
    // must not be left uninitialized.
    Fn.Function = nullptr;
    Fn.pLocalFrame = nullptr;
    SetObject(object);
}

GASValue::GASValue(const GASFunctionRef& function) : Type(UNDEFINED)
{
    Fn.Function = nullptr;
    Fn.pLocalFrame = nullptr;
    SetFunction(function);
}

GASValue::GASValue(GMvASCharacter* character) : Type(UNDEFINED)
{
    Fn.Function = nullptr;
    Fn.pLocalFrame = nullptr;
    SetCharacter(character);
}

GASValue::GASValue(GASCFunctionPtr function) : Type(FUNCTION)
{
    Fn.Function = new GASCFunctionObject(function);  // the value adopts the creation reference
    Fn.pLocalFrame = nullptr;
}

GASValue GASValue::MakeProperty(const GASFunctionRef& getter, const GASFunctionRef& setter)
{
    GASValue v;
    v.Type = PROPERTY;
    v.pProperty = new GASValueProperty(getter, setter);  // the value adopts the creation reference
    return v;
}

void GASValue::ClearSelfListener()
{
    // An object listed in its own "_listeners" array keeps itself alive;
    // when only that and this value hold it, the array lets go.
    GASObject* obj = pObject;
    // A count of exactly two means the array entry and this value, which is about to release, are
    // the only holders. At three or more, another holder remains and the entry stays.
    if (obj->GetRefCount() != 2 || !obj->HasListenersArray())
        return;
    if (GASArrayObject* listeners = obj->GetOwnListenersArray())
        listeners->ClearFirstReferenceTo(obj);
}

// This is a placement copy into raw storage. The target must not hold a live value, because
// nothing is dropped first.
void GASValue::CopyConstruct(GASValue* where, const GASValue& other) { new (where) GASValue(other); }

void GASValue::AddObjectRef()
{
    if (pObject)
        pObject->AddRef();
}

void GASValue::ReleaseHeld()
{
    // For a borrowed string only the flag is cleared; unlike DropOtherRefs, pString is left as it
    // was.
    if (Type != STRING)
        DropRefs();
    else if (RefFlags & BorrowedRef)
        RefFlags = 0;
    else
        pString->Release();
}

void GASValue::DropRefs()
{
    // Objects and functions first: they are nearly all the counted values a
    // script drops. The rest is out of line, so that these two paths end in
    // tail calls without a frame of their own.
    if (Type == OBJECT)
    {
        // A borrowed object entry holds no count, so only the flag is cleared and pObject keeps
        // its pointer.
        if (RefFlags & BorrowedRef)
        {
            RefFlags = 0;
            return;
        }
        GASObject* obj = pObject;
        if (!obj)
            return;
        // Objects that have a listeners array go through the path that may break a self-listening
        // cycle before releasing.
        if (obj->HasListenersArray())
            return DropListeningObject();
        // The field is cleared before Release, so anything that runs during the object's
        // destruction sees this value as empty.
        pObject = nullptr;
        obj->Release();
        return;
    }
    if (Type == FUNCTION || Type == RESOLVEHANDLER)
    {
        GASFunctionObject* f = Fn.Function;
        // The flag is read before RefFlags is reset, because it chooses which of the function's
        // two counts is given back.
        bool frameLocal = (RefFlags & RefFrameLocal) != 0;
        Fn.Function = nullptr;
        Fn.pLocalFrame = nullptr;
        RefFlags = 0;
        if (!f)
            return;
        if (frameLocal)
            f->ReleaseFrameLocalRef();
        else
            f->ReleaseOutsideRef();
        return;
    }
    DropOtherRefs();
}

void GASValue::DropListeningObject()
{
    GASObject* obj = pObject;
    // This runs while pObject still points at the object, because ClearSelfListener reads it from
    // there.
    ClearSelfListener();
    pObject = nullptr;
    obj->Release();
}

void GASValue::DropOtherRefs()
{
    switch (Type)
    {
    case STRING:
        if (RefFlags & BorrowedRef)
            RefFlags = 0;
        else
            pString->Release();
        pString = nullptr;
        break;
    // Function-name strings are always owned, so they have no borrowed check.
    case FUNCTIONNAME:
        pString->Release();
        pString = nullptr;
        break;
    case PROPERTY:
        if (GASValueProperty* p = pProperty)
        {
            pProperty = nullptr;
            p->Release();
        }
        break;
    case CHARACTER:
        if (GMvCharacterHandle* h = pHandle)
        {
            pHandle = nullptr;
            h->Release();
        }
        break;
    default:
        break;
    }
}

void GASValue::CopyFrom(const GASValue& other)
{
    // CopyFrom assumes this value holds nothing counted, because it overwrites the fields without
    // dropping them.
    Type = other.Type;
    if (Type == OBJECT)
    {
        // The most copied counted kinds, ahead of the switch. SetObject
        // already made function objects FUNCTION values.
        pObject = other.pObject;
        if (pObject)
            pObject->AddRef();
        return;
    }
    if (Type == FUNCTION || Type == RESOLVEHANDLER)
    {
        // A copy is never one of a frame's own references.
        Fn = other.Fn;
        RefFlags = 0;
        if (Fn.Function)
            Fn.Function->AddOutsideRef();
        return;
    }
    switch (Type)
    {
    case STRING:
    case FUNCTIONNAME:
        // Strings and function names are counted with no null test, so pString must never be null
        // for these kinds.
        pString = other.pString;
        pString->AddRef();
        break;
    case PROPERTY:
        pProperty = other.pProperty;
        if (pProperty)
            pProperty->AddRef();
        break;
    case CHARACTER:
        pHandle = other.pHandle;
        if (pHandle)
            pHandle->AddRef();
        break;
    default:
        // Plain kinds copy their payload through the Fn member of the union.
        Fn = other.Fn;  // plain payloads
        break;
    }
}

GASValue& GASValue::AssignCounted(const GASValue& other)
{
    // Self-assignment returns early; otherwise the drop below could free the payload before it is
    // read.
    if (this == &other)
        return *this;
    if (other.Type < STRING)
    {
        // A plain payload: read it before the old references go, as the
        // source may live in an object only this value holds.
        UByte plainType = other.Type;
        auto payload = other.Fn;
        // Often a pushed name replaced by what it names: the string goes
        // without the walk over the counted kinds.
        if (Type != STRING)
            DropRefs();
        else if (!(RefFlags & BorrowedRef))  // a borrowed entry holds nothing
            pString->Release();
        Type = plainType;
        RefFlags = 0;
        Fn = payload;
        return *this;
    }
    // Take the new reference before dropping the old: the source may be
    // held only through this value's payload.
    GASValue copy(other);
    if (Type != STRING)
        DropRefs();
    else if (!(RefFlags & BorrowedRef))  // a borrowed entry holds nothing
        pString->Release();
    Type = copy.Type;
    RefFlags = copy.RefFlags;
    Fn = copy.Fn;
    // The copy's payload now belongs to this value. Marking the copy undefined keeps its
    // destructor from releasing that payload.
    copy.Type = UNDEFINED;
    return *this;
}


void GASValue::SetFunctionName(const GASString& className)
{
    // The name is stored as a string first, which takes the reference, and then retagged;
    // FUNCTIONNAME uses the same pString field.
    SetString(className);
    Type = FUNCTIONNAME;
}

void GASValue::SetObject(GASObject* object)
{
    // A function object is always stored as FUNCTION, so an OBJECT value never holds one; CopyFrom
    // relies on this.
    if (object && object->GetObjectType() == GASObjectInterface::ObjectType_Function)
    {
        SetFunction(object->ToFunction());
        return;
    }
    if (Type == OBJECT && pObject == object)
        return;
    // The new object is counted before the old value drops, so assigning an object held only by
    // this value's old payload keeps it alive.
    if (object)
        object->AddRef();
    // Kinds below STRING hold nothing, so only the counted kinds are dropped.
    if (Type >= STRING)
        DropRefs();
    Type = OBJECT;
    pObject = object;
}

void GASValue::SetObjectInterface(GASObjectInterface* object)
{
    // A character is stored through its handle as CHARACTER, not as a counted object.
    if (object && object->IsASCharacter())
        SetCharacter(object->ToASCharacter());
    else
        SetObject(object ? static_cast<GASObject*>(object->ToGASObject()) : nullptr);
}

void GASValue::SetCharacter(GMvASCharacter* character)
{
    SetCharacterHandle(character ? character->GetCharacterHandle() : nullptr);
}

void GASValue::SetFunction(const GASFunctionRef& function)
{
    GASFunctionObject* f = function.GetObjectPtr();
    GASLocalFrame* frame = function.GetLocalFrame();
    // The same function with a different closure frame counts as a new value.
    if (Type == FUNCTION && Fn.Function == f && Fn.pLocalFrame == frame)
        return;
    if (f)
        f->AddOutsideRef();
    AdoptFunction(f, frame);
}

void GASValue::SetResolveHandler(const GASFunctionRef& function)
{
    SetFunction(function);
    Type = RESOLVEHANDLER;
}

void GASValue::SetFrameLocalFunction(bool frameLocal)
{
    // Only a function stored with the same frame it closes over can switch count kinds; anything
    // else is left as it is.
    if (Type != FUNCTION || !Fn.Function || !Fn.pLocalFrame || Fn.Function->GetClosureFrame() != Fn.pLocalFrame)
        return;
    bool isFrameLocal = (RefFlags & RefFrameLocal) != 0;
    if (frameLocal == isFrameLocal)
        return;
    // The flag and the function's kind of count change together, so DropRefs later releases the
    // matching kind.
    if (frameLocal)
    {
        RefFlags |= RefFrameLocal;
        Fn.Function->MakeFrameLocalRef();
    }
    else
    {
        RefFlags &= UByte(~RefFrameLocal);
        Fn.Function->MakeOutsideRef();
    }
}

void GASValue::SetCharacterHandle(GMvCharacterHandle* handle)
{
    if (Type == CHARACTER && pHandle == handle)
        return;
    if (handle)
        handle->AddRef();
    if (Type >= STRING)
        DropRefs();
    Type = CHARACTER;
    pHandle = handle;
}

GMvASCharacter* GASValue::ToASCharacter(const GASEnvironment* env) const
{
    if (Type != CHARACTER || !pHandle)
        return nullptr;
    return pHandle->ResolveCharacter(env ? env->GetMovieRoot() : nullptr);
}

GASString GASValue::GetCharacterNamePath(const GASEnvironment* env) const
{
    // A handle whose character is gone converts to the empty string rather than to its stored
    // path.
    if (!ToASCharacter(env))
        return Builtin(env, GASBuiltin_empty_);
    return env->CreateString(pHandle->GetNamePath());
}

GASObject* GASValue::ConvertedObject(const GASEnvironment* env) const
{
    switch (Type)
    {
    case OBJECT:
        return pObject;
    case FUNCTION:
        return Fn.Function;
    case FUNCTIONNAME:
    {
        // A function name is looked up in the global context on every conversion; without an
        // environment it converts to null.
        GASGlobalContext* gc = env ? env->GetGC() : nullptr;
        return gc ? gc->ResolveFunctionName(GASString(pString)).GetObjectPtr() : nullptr;
    }
    case PROPERTY:
    {
        GASEnvironment* e = const_cast<GASEnvironment*>(env);
        GMvASCharacter* target = e ? e->GetTarget() : nullptr;
        // The getter runs with the environment's current target as this; with no target the
        // conversion gives null.
        if (!target)
            return nullptr;
        GASValue result;
        if (!GetPropertyValue(e, target, &result))
            return nullptr;
        // The getter's object outlives this call only through the
        // environment's temporary holder.
        GASObject* obj = result.ToObject(env);
        e->HoldTemporary(obj);
        return obj;
    }
    default:
        return nullptr;
    }
}

GASObjectInterface* GASValue::ToObjectInterface(const GASEnvironment* env) const
{
    if (Type == CHARACTER)
        return ToASCharacter(env);
    return ToObject(env);
}

GASFunctionRef GASValue::ToFunction(const GASEnvironment* env) const
{
    if (Type == FUNCTION)
    {
        GASFunctionRef r(Fn.Function);
        if (Fn.pLocalFrame)
            r.SetLocalFrame(Fn.pLocalFrame);
        return r;
    }
    if (Type == FUNCTIONNAME && env && env->GetGC())
        return env->GetGC()->ResolveFunctionName(GASString(pString));
    return GASFunctionRef();
}

GASFunctionRef GASValue::ToResolveHandler() const
{
    if (Type != RESOLVEHANDLER)
        return GASFunctionRef();
    GASFunctionRef r(Fn.Function);
    if (Fn.pLocalFrame)
        r.SetLocalFrame(Fn.pLocalFrame);
    return r;
}

bool GASValue::CallObjectMethod(const GASEnvironment* env, GASObjectInterface* obj, GASBuiltinType name,
                                GASValue* result) const
{
    GASValue method;
    // The method is looked up raw on the object itself. When it is missing the function answers
    // false, so the caller can fall back.
    if (!obj || !env || !obj->GetMemberRaw(env->GetSC(), Builtin(env, name), &method))
        return false;
    GASFunctionRef function = method.ToFunction(env);
    result->SetUndefined();
    GASEnvironment* e = const_cast<GASEnvironment*>(env);
    // The call takes zero arguments, with the argument base one past the stack top, so it reads
    // nothing from the stack.
    GAS_Invoke(method, result, obj, e, 0, e->GetTopIndex() + 1, nullptr);
    return true;
}

bool GASValue::GetPropertyValue(GASEnvironment* env, GASObjectInterface* thisObject, GASValue* out) const
{
    if (Type != PROPERTY || !env || !pProperty)
        return false;
    // A property with no getter logs an error and gives false, leaving out untouched.
    if (pProperty->GetterMethod.IsNull())
    {
        if (env->WantsScriptErrors())
            env->LogScriptError("Error: getter method is null.");
        return false;
    }
    GPtr<GASValueProperty> hold(pProperty);  // the getter may replace this value
    GASValue result;
    // The getter is called with no arguments.
    GASFnCall call(&result, thisObject, env, 0, 0);
    hold->GetterMethod.Invoke(call, nullptr);
    *out = result;
    return true;
}

void GASValue::SetPropertyValue(GASEnvironment* env, GASObjectInterface* thisObject, const GASValue& value) const
{
    if (Type != PROPERTY || !env || !pProperty)
        return;
    if (pProperty->SetterMethod.IsNull())
    {
        if (env->WantsScriptErrors())
            env->LogScriptError("Error: setter method is null.");
        return;
    }
    GPtr<GASValueProperty> hold(pProperty);  // the setter may replace this value
    // The value is pushed as the setter's single argument at the stack top and dropped after the
    // call, so the stack stays balanced.
    env->Push(value);
    GASValue result;
    GASFnCall call(&result, thisObject, env, 1, env->GetTopIndex());
    hold->SetterMethod.Invoke(call, nullptr);
    env->Drop1();
}

// ---- conversions ----

double GASValue::ConvertedNumber(const GASEnvironment* env) const
{
    // Without an environment the version is 0. Undefined then becomes NaN, while null becomes 0.
    unsigned version = env ? env->GetVersion() : 0;
    switch (Type)
    {
    case UNDEFINED:
        return (version >= 1 && version <= 6) ? 0.0 : GASNumberUtil::NaN();
    case NULLTYPE:
        return version <= 6 ? 0.0 : GASNumberUtil::NaN();
    case BOOLEAN:
        return Bool ? 1.0 : 0.0;
    case NUMBER:
        return Number;
    case INTEGER:
        return double(Int);
    case STRING:
    {
        double d;
        // Text that does not parse converts to NaN.
        if (!GASNumberUtil::StringToNumber(pString->pData, &d))
            return GASNumberUtil::NaN();
        return d;
    }
    case CHARACTER:
        return GASNumberUtil::NaN();
    case OBJECT:
    case FUNCTION:
    {
        GASObject* obj = ToObject(env);
        // An object kind with no object, or with no environment, converts to 0, not NaN.
        if (!obj || !env)
            return 0.0;
        // The object is held so that the script call cannot free it partway through the
        // conversion.
        GPtr<GASObject> hold(obj);
        GASValue method;
        if (obj->GetMemberRaw(env->GetSC(), Builtin(env, GASBuiltin_valueOf), &method))
        {
            // This guard takes a different first argument from the toString guard in
            // ConvertedString, so the two conversions are tracked apart.
            if (!env->RecursionGuardStart(1, obj, 1))
            {
                LogRecursiveConversion(env, "valueOf");
                return GASNumberUtil::NaN();
            }
            GASValue result;
            CallObjectMethod(env, obj, GASBuiltin_valueOf, &result);
            double d = result.ToNumber(env);
            // The guard is ended only on the path that started it; the refused path above returns
            // before reaching here.
            env->RecursionGuardEnd(1, obj);
            return d;
        }
        // No valueOf: the leading number of the object's text.
        const char* text = obj->GetTextValue(const_cast<GASEnvironment*>(env));
        return GASNumberUtil::LeadingNumber(text);
    }
    default:
        return 0.0;
    }
}

SInt32 GASValue::ToInt32(const GASEnvironment* env) const
{
    // Integers skip the round trip through double.
    if (Type == INTEGER)
        return Int;
    return GASNumberUtil::ToInt32(ToNumber(env));
}

UInt32 GASValue::ToUInt32(const GASEnvironment* env) const
{
    if (Type == INTEGER)
        return UInt32(Int);
    return GASNumberUtil::ToUInt32(ToNumber(env));
}

bool GASValue::ConvertedBool(const GASEnvironment* env) const
{
    switch (Type)
    {
    case BOOLEAN:
        return Bool;
    case NUMBER:
        // NaN and both zeros are false.
        return !(GASNumberUtil::IsNaN(Number) || Number == 0.0);
    case INTEGER:
        return Int != 0;
    case OBJECT:
        // An object value is true whenever it holds an object; valueOf is never consulted.
        return pObject != nullptr;
    case CHARACTER:
        // A character is true only while its handle still resolves.
        return ToASCharacter(env) != nullptr;
    case FUNCTION:
        return Fn.Function != nullptr;
    case STRING:
    {
        // Empty text is false in every version. From version 7 any other text is true. Before
        // that, the text must parse to a nonzero number, so "0" and "abc" are false while "2" is
        // true.
        if (pString->Size == 0)
            return false;
        if (env && env->GetVersion() >= 7)
            return true;
        double d;
        return GASNumberUtil::StringToNumber(pString->pData, &d) && !GASNumberUtil::IsNaN(d) && d != 0.0;
    }
    default:
        return false;
    }
}

GASString GASValue::ConvertedString(const GASEnvironment* env, int precision) const
{
    if (Type == OBJECT || Type == CHARACTER)
    {
        GASObjectInterface* obj = ToObjectInterface(env);
        GASValue method;
        // DebugPrecision skips toString, so debug output never runs script.
        if (obj && precision != DebugPrecision &&
            obj->GetMemberRaw(env->GetSC(), Builtin(env, GASBuiltin_toString), &method))
        {
            // A refused nested toString yields the typeObject_ builtin instead of calling again.
            if (!env->RecursionGuardStart(0, obj, 1))
            {
                LogRecursiveConversion(env, "toString");
                return Builtin(env, GASBuiltin_typeObject_);
            }
            GASObjectHold hold(obj);
            GASValue result;
            CallObjectMethod(env, obj, GASBuiltin_toString, &result);
            env->RecursionGuardEnd(0, obj);
            // The method's result is converted at default precision, so an object result runs its
            // own toString under the guard.
            return result.ToString(env, -1);
        }
        // Without a toString, the fallbacks are the object's own text, then the character's path,
        // and last the generic builtin.
        if (Type == OBJECT && obj)
            if (const char* text = obj->GetTextValue(const_cast<GASEnvironment*>(env)))
                return env->CreateString(text);
        if (Type == CHARACTER && pHandle)
            return GetCharacterNamePath(env);
        return Builtin(env, GASBuiltin_objectObject_);
    }
    switch (Type)
    {
    case UNDEFINED:
        return Builtin(env, GASBuiltin_undefined);
    case NULLTYPE:
        return Builtin(env, GASBuiltin_null);
    case BOOLEAN:
        return Builtin(env, Bool ? GASBuiltin_true : GASBuiltin_false);
    case NUMBER:
    case INTEGER:
    {
        // r is 10 for negative precision and zero or less otherwise, so integers always format in
        // base 10 whatever precision is given.
        int r = precision < 0 ? 10 : -precision;  // debug mode formats as normal
        GString text;
        if (Type == NUMBER)
            GASNumberUtil::ToString(Number, &text, r);
        else
            GASNumberUtil::IntToString(Int, &text, r <= 0 ? 10 : r);
        return env->CreateString(text);
    }
    case STRING:
        return GASString(pString);
    case FUNCTION:
    case FUNCTIONNAME:
        return Builtin(env, GASBuiltin_typeFunction_);
    case PROPERTY:
        return env->CreateConstString("[property]");
    case RESOLVEHANDLER:
        return env->CreateConstString("[resolveHandler]");
    case UNSET:
        return Builtin(env, GASBuiltin_badtype_);
    default:
        return Builtin(env, GASBuiltin_objectObject_);
    }
}

GASString GASValue::ToDebugString(const GASEnvironment* env) const { return ToString(env, DebugPrecision); }

GASString GASValue::ToStringVersioned(const GASEnvironment* env, unsigned version) const
{
    // In versions 1 to 6 undefined converts to empty text here; version 0 and version 7 on give
    // the undefined builtin.
    if (Type == UNDEFINED && version >= 1 && version <= 6)
        return Builtin(env, GASBuiltin_empty_);
    return ToString(env, -1);
}

GASValue GASValue::ToPrimitive(const GASEnvironment* env) const
{
    // Kinds other than object, character and function are already primitive and are returned as
    // they are.
    if (Type != OBJECT && Type != CHARACTER && Type != FUNCTION)
        return *this;
    GASObjectInterface* obj = ToObjectInterface(env);
    GASObjectHold hold(obj);
    GASValue result;
    // valueOf is tried first. The fallbacks after it are a character's path, then an object's
    // text, and last ToString.
    if (CallObjectMethod(env, obj, GASBuiltin_valueOf, &result))
        return result;
    if (Type == CHARACTER && pHandle)
        return GASValue(GetCharacterNamePath(env));
    if (obj && Type == OBJECT)
        if (const char* text = obj->GetTextValue(const_cast<GASEnvironment*>(env)))
            return GASValue(env->CreateString(text));
    return GASValue(ToString(env, -1));
}

// ---- operators ----

void GASValue::Add(const GASEnvironment* env, const GASValue& other)
{
    GASValue p1 = ToPrimitive(env);
    GASValue p2 = other.ToPrimitive(env);
    // The operands are concatenated when either primitive is a string; otherwise both become
    // numbers. For example, 1 + "2" gives "12" and 1 + true gives 2.
    if (p1.Type != STRING && p2.Type != STRING)
    {
        double b = p2.ToNumber(env);
        double a = p1.ToNumber(env);
        SetNumber(a + b);
        return;
    }
    unsigned version = env->GetVersion();
    // The versioned text is used, so in versions 1 to 6 an undefined operand adds nothing to the
    // string.
    SetString(p1.ToStringVersioned(env, version) + p2.ToStringVersioned(env, version));
}

void GASValue::SubConverted(const GASEnvironment* env, const GASValue& other)
{
    double a = ToNumber(env);
    double b = other.ToNumber(env);
    SetNumber(a - b);
}

void GASValue::MulConverted(const GASEnvironment* env, const GASValue& other)
{
    // The right operand is converted first, so its valueOf runs before the left operand's.
    double b = other.ToNumber(env);
    double a = ToNumber(env);
    SetNumber(a * b);
}

void GASValue::DivConverted(const GASEnvironment* env, const GASValue& other)
{
    double a = ToNumber(env);
    double b = other.ToNumber(env);
    SetNumber(a / b);
}

void GASValue::And(const GASEnvironment* env, const GASValue& other)
{
    // Bitwise operators convert the right operand first, then the left, and always store an
    // integer.
    SInt32 b = other.ToInt32(env);
    SetInt(ToInt32(env) & b);
}

void GASValue::Or(const GASEnvironment* env, const GASValue& other)
{
    SInt32 b = other.ToInt32(env);
    SetInt(ToInt32(env) | b);
}

void GASValue::Xor(const GASEnvironment* env, const GASValue& other)
{
    SInt32 b = other.ToInt32(env);
    SetInt(ToInt32(env) ^ b);
}

void GASValue::Shl(const GASEnvironment* env, const GASValue& other)
{
    // Only the low five bits of the count are used, so a shift by 33 is a shift by 1. Shifting as
    // unsigned lets 1 << 31 give the most negative integer.
    SInt32 count = other.ToInt32(env) & 31;
    SetInt(SInt32(UInt32(ToInt32(env)) << count));
}

void GASValue::Asr(const GASEnvironment* env, const GASValue& other)
{
    SInt32 count = other.ToInt32(env) & 31;
    SetInt(ToInt32(env) >> count);
}

void GASValue::Lsr(const GASEnvironment* env, const GASValue& other)
{
    SInt32 count = other.ToInt32(env) & 31;
    UInt32 bits = ToUInt32(env) >> count;
    // Only a shift by 0 can leave the top bit set; the result is unsigned,
    // so it stays a positive number (-1 >>> 0 is 4294967295) rather than
    // wrapping to a negative integer.
    if (bits > 0x7FFFFFFFu)
        SetNumber(double(bits));
    else
        SetInt(SInt32(bits));
}

// ---- relations ----

bool GASValue::ComparePrimitiveOf(const GASEnvironment* env, const GASValue& objectValue, const GASValue& primitive,
                                  bool objectFirst)
{
    // The object side is reduced once; if it is still not a primitive, the two values are not
    // equal.
    GASValue p = objectValue.ToPrimitive(env);
    if (!p.IsPrimitive())
        return false;
    // objectFirst restores the original operand order, so IsEqual runs its cases for the same left
    // side as before.
    return objectFirst ? p.IsEqual(env, primitive) : primitive.IsEqual(env, p);
}

bool GASValue::IsEqual(const GASEnvironment* env, const GASValue& other) const
{
    // Undefined and null equal each other and nothing else.
    bool a = Type == UNDEFINED || Type == NULLTYPE;
    bool b = other.Type == UNDEFINED || other.Type == NULLTYPE;
    if (a || b)
        return a == b;
    switch (Type)
    {
    case PROPERTY:
    case UNSET:
    case FUNCTIONNAME:
    case RESOLVEHANDLER:
        return other.Type == Type;
    case BOOLEAN:
        // A boolean compares as the number 0 or 1.
        return GASValue(ToNumber(env)).IsEqual(env, other);
    case NUMBER:
    {
        if (other.IsObjectLike())
            return ComparePrimitiveOf(env, other, *this, false);
        double n = other.ToNumber(env);
        // NaN equals NaN here, unlike IEEE comparison.
        if (GASNumberUtil::IsNaN(Number))
            return GASNumberUtil::IsNaN(n);
        if (GASNumberUtil::IsNaN(n))
            return false;
        return Number == n;
    }
    case INTEGER:
        if (other.Type == NUMBER)
            return GASValue(double(Int)).IsEqual(env, other);
        if (other.IsObjectLike())
            return ComparePrimitiveOf(env, other, *this, false);
        return Int == other.ToInt32(env);
    case STRING:
        if (other.IsNumber())
            return GASValue(ToNumber(env)).IsEqual(env, other);
        if (other.Type == BOOLEAN)
            return IsEqual(env, GASValue(other.ToNumber(env)));
        if (other.IsObjectLike())
            return ComparePrimitiveOf(env, other, *this, false);
        // Two strings compare equal only when both refer to the same node.
        return pString == other.ToString(env).GetNode();
    case OBJECT:
    case FUNCTION:
        if (other.IsNumber() || other.Type == STRING || other.Type == BOOLEAN)
            return ComparePrimitiveOf(env, *this, other, true);
        if (Type != other.Type)
            return false;
        // Objects and functions compare by identity; a function's closure frame is not compared.
        return Type == OBJECT ? pObject == other.pObject : Fn.Function == other.Fn.Function;
    case CHARACTER:
        if (other.Type != CHARACTER)
            return false;
        // Two live handles compare by their name paths, so different handles with the same path
        // are equal.
        if (!pHandle || !other.pHandle)
            return pHandle == other.pHandle;
        return GetCharacterNamePath(env) == other.GetCharacterNamePath(env);
    default:
        return false;
    }
}

GASValue GASValue::Compare(const GASEnvironment* env, const GASValue& other, int order) const
{
    // Order 0 asks for equality. A negative order asks less-than and a positive one greater-than,
    // with the operands swapped so that both use x < y.
    if (order == 0)
        return GASValue(IsEqual(env, other));
    GASValue p1 = ToPrimitive(env);
    GASValue p2 = other.ToPrimitive(env);
    if (p1.Type == STRING && p2.Type == STRING)
    {
        int c = GASString(p1.pString).Compare(GASString(p2.pString));
        return GASValue(order < 0 ? c < 0 : c > 0);
    }
    // From version 7, undefined on either side gives undefined; earlier versions convert it to a
    // number instead.
    if (env->GetVersion() > 6 && (p1.Type == UNDEFINED || p2.Type == UNDEFINED))
        return GASValue();
    double a = p1.ToNumber(env);
    double b = p2.ToNumber(env);
    double x = order < 0 ? a : b;
    double y = order < 0 ? b : a;
    // Any NaN makes the result undefined rather than false.
    if (GASNumberUtil::IsNaN(x) || GASNumberUtil::IsNaN(y))
        return GASValue();
    // Signed zeros compare equal; the infinities order as IEEE already does.
    return GASValue(x < y);
}
