// The one value type of the ActionScript machine: a kind byte, the member
// flags byte (owned by the member slot, never written by copies) and a
// payload. Conversions follow the SWF version of the environment they run in.
//
// A CHARACTER value holds the character's counted handle, never the
// character: it resolves through the handle's live link, and finds a
// removed character again by its path. FUNCTIONNAME names a lazily
// registered built-in class; the global context makes it on first use.
#pragma once

#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASFunctionRef.h"
#include "Gmv/Script/GASNumberUtil.h"
#include "Gmv/Script/GASString.h"

#include <cstring>

class GASLocalFrame;
class GASObject;
class GASObjectInterface;
class GMvASCharacter;
class GMvCharacterHandle;
class GASValueProperty;

class GASValue
{
public:
    enum type : UByte
    {
        UNDEFINED = 0,
        NULLTYPE = 1,
        BOOLEAN = 2,
        NUMBER = 3,
        INTEGER = 4,
        STRING = 5,
        OBJECT = 6,
        CHARACTER = 7,
        FUNCTION = 8,
        PROPERTY = 9,
        UNSET = 10,
        FUNCTIONNAME = 11,
        RESOLVEHANDLER = 12
    };

    GASValue() : Type(UNDEFINED) { Fn.Function = nullptr; Fn.pLocalFrame = nullptr; }
    explicit GASValue(bool b) : Type(BOOLEAN) { Fn.pLocalFrame = nullptr; Bool = b; }
    explicit GASValue(double d) : Type(NUMBER) { Fn.pLocalFrame = nullptr; Number = d; }
    explicit GASValue(int i) : Type(INTEGER) { Fn.pLocalFrame = nullptr; Int = SInt32(i); }
    explicit GASValue(const GASString& s) : Type(STRING)
    {
        Fn.pLocalFrame = nullptr;
        pString = s.GetNode();
        pString->AddRef();
    }
    // A function object becomes FUNCTION; any other object (null too) OBJECT.
    explicit GASValue(GASObject* object);
    explicit GASValue(const GASFunctionRef& function);
    // CHARACTER through the character's handle (null: a null handle).
    explicit GASValue(GMvASCharacter* character);
    // FUNCTION holding a new native function object.
    explicit GASValue(GASCFunctionPtr function);
    GASValue(const GASValue& other) : Type(other.Type), RefFlags(0)
    {
        if (Type < STRING)
            Fn = other.Fn;
        else if (Type == STRING)
        {
            Fn.pLocalFrame = nullptr;
            pString = other.pString;
            pString->AddRef();
        }
        else
            CopyFrom(other);
    }
    // Relocation (member tables moving their slots): the flags bytes move too.
    // (Stack entries never move: a borrowed value is never moved from.)
    GASValue(GASValue&& other) noexcept
        : Type(other.Type), MemberFlags(other.MemberFlags), RefFlags(other.RefFlags), Fn(other.Fn)
    {
        other.Type = UNDEFINED;
        other.RefFlags = 0;
    }
    ~GASValue()
    {
        if (Type == STRING)
            pString->Release();
        else if (Type > STRING)
            DropRefs();
    }

    __attribute__((always_inline)) GASValue& operator=(const GASValue& other)
    {
        if (Type < STRING)
        {
            // Nothing held here: no old reference to drop, no alias to fear.
            if (other.Type < STRING)
            {
                Type = other.Type;
                Fn = other.Fn;
            }
            else if (other.Type == STRING)
            {
                Type = STRING;
                pString = other.pString;
                pString->AddRef();
            }
            else
                CopyFrom(other);
            return *this;
        }
        return AssignCounted(other);
    }

    // ---- borrowed values (stack entries only) ----
    // A value stack entry may borrow the string or object another value
    // holds, without a reference of its own, while that value provably
    // outlives the entry (see GASActionExecutor::PushFromSite). A borrowed
    // value never leaves the stack as it is: its copies hold their own
    // reference, letting it go drops none, and it is never moved from (the
    // stack's pages never move, and no code moves an entry out).
    enum { BorrowedRef = 0x80 };  // a RefFlags bit; FUNCTION's flags never use it
    bool IsBorrowed() const { return (RefFlags & BorrowedRef) != 0; }
    // The kinds a stack entry may borrow.
    bool IsBorrowableKind() const { return Type == STRING || Type == OBJECT; }
    // Makes this entry, which holds nothing (a fresh stack entry), other's
    // bits: a copy when other holds nothing, else nothing owned until the
    // caller makes it borrowed (MarkBorrowed) or copies in full
    // (CopyConstruct). The flags bytes come along: a register's or push
    // operand's are zero.
    __attribute__((always_inline)) void CopyBits(const GASValue& other)
    {
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(GASValue));
    }
    void MarkBorrowed() { RefFlags = BorrowedRef; }
    // A borrowed entry replaced by a value that holds nothing (its member
    // flags stay behind).
    __attribute__((always_inline)) void ReplaceBorrowedWithPlain(const GASValue& plain)
    {
        Type = plain.Type;
        RefFlags = 0;
        Fn = plain.Fn;
    }
    // Copy-constructs other at where (out of the caller's line).
    static void CopyConstruct(GASValue* where, const GASValue& other) __attribute__((noinline));
    // A borrowed value takes its own reference (no-op for others).
    void TakeOwnership()
    {
        if (!(RefFlags & BorrowedRef))
            return;
        RefFlags = 0;
        if (Type == STRING)
            pString->AddRef();
        else
            AddObjectRef();
    }
    // A dropped stack entry of a counted kind becomes undefined; a borrowed
    // one lets go of nothing.
    __attribute__((always_inline)) void DropStackEntry()
    {
        if (RefFlags & BorrowedRef)
        {
            Type = UNDEFINED;
            RefFlags = 0;
        }
        else
            SetUndefined();
    }

    static GASValue Null()
    {
        GASValue v;
        v.Type = NULLTYPE;
        return v;
    }
    // A getter/setter pair (addProperty).
    static GASValue MakeProperty(const GASFunctionRef& getter, const GASFunctionRef& setter);
    static GASValue Unset()
    {
        GASValue v;
        v.Type = UNSET;
        return v;
    }

    type GetType() const { return type(Type); }
    UByte GetMemberFlags() const { return MemberFlags; }
    void SetMemberFlags(UByte flags) { MemberFlags = flags; }

    // The setters of plain kinds are a test and a store when nothing is
    // held; they are kept inline in the interpreter's loop.
    __attribute__((always_inline)) void SetUndefined() { SetSimple(UNDEFINED); }
    __attribute__((always_inline)) void SetNull() { SetSimple(NULLTYPE); }
    __attribute__((always_inline)) void SetUnset() { SetSimple(UNSET); }
    __attribute__((always_inline)) void SetBool(bool b) { SetSimple(BOOLEAN); Bool = b; }
    __attribute__((always_inline)) void SetNumber(double d) { SetSimple(NUMBER); Number = d; }
    __attribute__((always_inline)) void SetInt(SInt32 i) { SetSimple(INTEGER); Int = i; }
    void SetString(const GASString& s)
    {
        GASStringNode* node = s.GetNode();
        node->AddRef();
        if (Type == STRING && !IsBorrowed())
            pString->Release();
        else if (Type >= STRING)
            DropRefs();
        Type = STRING;
        pString = node;
    }
    void SetFunctionName(const GASString& className);
    void SetObject(GASObject* object);
    // Characters (object types 2 to 5) become CHARACTER, others OBJECT or FUNCTION.
    void SetObjectInterface(GASObjectInterface* object);
    void SetCharacter(GMvASCharacter* character);
    void SetFunction(const GASFunctionRef& function);
    // FUNCTION taking over a reference to the function (a new function's
    // creation reference, or one just taken) whose calls see closureFrame
    // (the frame the function holds, or null).
    void AdoptFunction(GASFunctionObject* function, GASLocalFrame* closureFrame)
    {
        if (Type >= STRING)
            ReleaseHeld();
        Type = FUNCTION;
        RefFlags = 0;
        Fn.Function = function;
        Fn.pLocalFrame = closureFrame;
    }
    void SetResolveHandler(const GASFunctionRef& function);
    // Holds a reference of the handle (null stores a null handle).
    void SetCharacterHandle(GMvCharacterHandle* handle);
    GMvCharacterHandle* GetCharacterHandle() const { return Type == CHARACTER ? pHandle : nullptr; }
    // The function object of a FUNCTION value (no reference added).
    GASFunctionObject* GetFunctionObject() const { return Type == FUNCTION ? Fn.Function : nullptr; }
    // The closure frame a FUNCTION value's calls see: the function's own, or
    // none (a function whose clip let go of its frames). The function holds it.
    GASLocalFrame* GetFunctionLocalFrame() const { return Type == FUNCTION ? Fn.pLocalFrame : nullptr; }
    // A FUNCTION value in a local of the function's closure frame becomes one
    // of the frame's own references to the function (true), or back.
    void SetFrameLocalFunction(bool frameLocal);

    bool IsUndefined() const { return Type == UNDEFINED; }
    bool IsUnset() const { return Type == UNSET; }
    bool IsObject() const { return Type == OBJECT; }
    bool IsCharacter() const { return Type == CHARACTER; }
    bool IsProperty() const { return Type == PROPERTY; }
    bool IsNull() const { return Type == NULLTYPE; }
    bool IsBoolean() const { return Type == BOOLEAN; }
    bool IsString() const { return Type == STRING; }
    bool IsNumber() const { return Type == NUMBER || Type == INTEGER; }
    bool IsFunction() const { return Type == FUNCTION || Type == FUNCTIONNAME; }
    bool IsPrimitive() const { return Type >= NULLTYPE && Type <= STRING; }
    bool TypesMatch(const GASValue& o) const { return Type == o.Type || (IsNumber() && o.IsNumber()); }

    // Raw payloads (valid only for their kinds).
    double GetNumberRaw() const { return Number; }
    SInt32 GetIntRaw() const { return Int; }
    bool GetBoolRaw() const { return Bool; }
    GASStringNode* GetStringNodeRaw() const { return pString; }
    GASObject* GetObjectRaw() const { return Type == OBJECT ? pObject : nullptr; }
    // The text of a STRING value (no conversion); the empty text otherwise.
    const char* GetStringText() const { return Type == STRING ? pString->pData : ""; }
    GASString GetStringRaw() const { return GASString(pString); }

    __attribute__((always_inline)) double ToNumber(const GASEnvironment* env) const
    {
        if (Type == NUMBER)
            return Number;
        if (Type == INTEGER)
            return double(Int);
        return ConvertedNumber(env);
    }
    SInt32 ToInt32(const GASEnvironment* env) const;
    UInt32 ToUInt32(const GASEnvironment* env) const;
    bool ToBool(const GASEnvironment* env) const
    {
        if (Type == BOOLEAN)
            return Bool;
        return ConvertedBool(env);
    }
    // precision < 0: "%.14g"; otherwise that many significant digits.
    GASString ToString(const GASEnvironment* env, int precision = -1) const
    {
        if (Type == STRING)
            return GASString(pString);
        return ConvertedString(env, precision);
    }
    GASString ToDebugString(const GASEnvironment* env) const;
    // Undefined is the empty text for SWF versions 1 to 6.
    GASString ToStringVersioned(const GASEnvironment* env, unsigned version) const;
    GASValue ToPrimitive(const GASEnvironment* env) const;
    // The object without a reference added, or null.
    GASObject* ToObject(const GASEnvironment* env) const
    {
        if (Type == OBJECT)
            return pObject;
        return ConvertedObject(env);
    }
    GASObjectInterface* ToObjectInterface(const GASEnvironment* env) const;
    GASFunctionRef ToFunction(const GASEnvironment* env) const;
    GASFunctionRef ToResolveHandler() const;
    // The live character of a CHARACTER value, or null.
    GMvASCharacter* ToASCharacter(const GASEnvironment* env) const;
    // The full path when the character can be found, else the empty string.
    GASString GetCharacterNamePath(const GASEnvironment* env) const;

    // Getter and setter of a PROPERTY value.
    bool GetPropertyValue(GASEnvironment* env, GASObjectInterface* thisObject, GASValue* out) const;
    void SetPropertyValue(GASEnvironment* env, GASObjectInterface* thisObject, const GASValue& value) const;

    void ConvertToNumber(const GASEnvironment* env) { SetNumber(ToNumber(env)); }
    void ConvertToStringVersioned(const GASEnvironment* env, unsigned version) { SetString(ToStringVersioned(env, version)); }
    void StringConcat(const GASEnvironment* env, const GASString& text) { SetString(ToString(env) + text); }

    // Each replaces this value; operands convert in the order the interpreter relies on.
    void Add(const GASEnvironment* env, const GASValue& other);
    // Numbers on both sides are worked inline; anything else converts.
    __attribute__((always_inline)) void Sub(const GASEnvironment* env, const GASValue& other)
    {
        if (IsNumber() && other.IsNumber())
            SetNumber(PlainNumber() - other.PlainNumber());
        else
            SubConverted(env, other);
    }
    __attribute__((always_inline)) void Mul(const GASEnvironment* env, const GASValue& other)
    {
        if (IsNumber() && other.IsNumber())
            SetNumber(PlainNumber() * other.PlainNumber());
        else
            MulConverted(env, other);
    }
    __attribute__((always_inline)) void Div(const GASEnvironment* env, const GASValue& other)
    {
        if (IsNumber() && other.IsNumber())
            SetNumber(PlainNumber() / other.PlainNumber());
        else
            DivConverted(env, other);
    }
    void And(const GASEnvironment* env, const GASValue& other);
    void Or(const GASEnvironment* env, const GASValue& other);
    void Xor(const GASEnvironment* env, const GASValue& other);
    void Shl(const GASEnvironment* env, const GASValue& other);
    void Asr(const GASEnvironment* env, const GASValue& other);
    void Lsr(const GASEnvironment* env, const GASValue& other);

    // Loose equality (==).
    bool IsEqual(const GASEnvironment* env, const GASValue& other) const;
    // order 0: BOOLEAN of IsEqual; -1: this < other; +1: this > other
    // (BOOLEAN, or UNDEFINED when the relation is undecided).
    GASValue Compare(const GASEnvironment* env, const GASValue& other, int order) const;

    static bool StringToNumber(const char* text, double* result) { return GASNumberUtil::StringToNumber(text, result); }

private:
    enum { DebugPrecision = -1000 };  // ToString mode that never runs script code
    bool HoldsReference() const { return Type >= STRING; }
    bool IsObjectLike() const { return Type == OBJECT || Type == FUNCTION || Type == FUNCTIONNAME; }
    static bool ComparePrimitiveOf(const GASEnvironment* env, const GASValue& objectValue, const GASValue& primitive,
                                   bool objectFirst);
    void DropRefs();
    __attribute__((noinline)) void DropListeningObject();
    __attribute__((noinline)) void DropOtherRefs();
    void AddObjectRef();
    void ClearSelfListener();
    // The value of a NUMBER or INTEGER.
    double PlainNumber() const { return Type == NUMBER ? Number : double(Int); }
    void SubConverted(const GASEnvironment* env, const GASValue& other);
    void MulConverted(const GASEnvironment* env, const GASValue& other);
    void DivConverted(const GASEnvironment* env, const GASValue& other);
    void CopyFrom(const GASValue& other);
    GASValue& AssignCounted(const GASValue& other);
    double ConvertedNumber(const GASEnvironment* env) const;
    bool ConvertedBool(const GASEnvironment* env) const;
    GASString ConvertedString(const GASEnvironment* env, int precision) const;
    GASObject* ConvertedObject(const GASEnvironment* env) const;
    __attribute__((always_inline)) void SetSimple(type t)
    {
        if (Type >= STRING)
            ReleaseHeld();
        Type = t;
    }
    // What a STRING or a counted kind holds goes (the kind byte stays;
    // a borrowed value only stops borrowing).
    void ReleaseHeld();
    // valueOf / toString of an object; false when it has no such member.
    bool CallObjectMethod(const GASEnvironment* env, GASObjectInterface* obj, GASBuiltinType name, GASValue* result) const;
    static const GASString& Builtin(const GASEnvironment* env, GASBuiltinType index) { return env->GetBuiltin(index); }

    struct FunctionPayload
    {
        GASFunctionObject* Function;
        GASLocalFrame* pLocalFrame;
    };

    UByte Type;
    UByte MemberFlags = 0;
    // FUNCTION: RefFrameLocal when the value is one of its closure frame's
    // own references to the function (see GASFunctionObject.h).
    UByte RefFlags = 0;
    enum : UByte { RefFrameLocal = 0x01 };
    union
    {
        bool Bool;
        double Number;
        SInt32 Int;
        GASStringNode* pString;
        GASObject* pObject;
        GASValueProperty* pProperty;
        GMvCharacterHandle* pHandle;
        FunctionPayload Fn;
    };
};

// The environment's hot accessors need the complete value type.
inline GASValue* GASEnvironment::LocalRegisterPtr(unsigned n)
{
    unsigned top = LocalRegisterTop;
    if (n >= top - LocalRegisterBase)
        return InvalidLocalRegister(n);
    return &LocalRegisters[top - 1 - n];
}

inline GASValue* GASEnvironment::OpenedRegister(unsigned n) { return &LocalRegisters[LocalRegisterTop - 1 - n]; }

inline bool GASEnvironment::IsThrowing() const { return !pThrowingValue->IsUnset(); }
