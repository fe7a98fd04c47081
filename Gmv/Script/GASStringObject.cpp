/*
 * Implements the ActionScript String class. A wrapper object holds a GASString Value, and each
 * prototype method reaches it through ThisString, which reports a non-String this and returns
 * null. Positions and lengths count UTF-8 characters, so searches build a byte offset for each
 * character with CharOffsets and compare bytes only at those offsets. Numeric arguments pass
 * through IntArg, each method clamps them into the text, and ExtractRange cuts the piece.
 * Registration installs the prototype's methods and the constructor's static fromCharCode.
 */
#include "Gmv/Script/GASStringObject.h"

#include "Gmv/Kernel/GUTF8Util.h"
#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASNumberUtil.h"

#include <cstring>

GASStringObject::GASStringObject(const GASStringContext* sc)
    : GASObject(sc), Value(sc->GetBuiltin(GASBuiltin_empty_))
{}

GASStringObject::GASStringObject(GASEnvironment* env)
    : GASObject(env->GetSC()), Value(env->GetBuiltin(GASBuiltin_empty_))
{
    // Only this constructor links the object to the String prototype.
    Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_String));
}

// An own length member wins once it is set. CreateNewObject stores an Unset placeholder, so an
// unassigned length reports the character count: "héllo" gives 5, not its 6 bytes.
bool GASStringObject::GetMemberRaw(const GASStringContext* sc, const GASString& name, GASValue* out)
{
    if (sc->CompareConstString_CaseCheck(name, GASBuiltin_length))
    {
        GASMember own;
        if (FindMember(sc, name, &own) && !own.IsUnset())
            *out = own;
        else
            out->SetInt(SInt32(Value.GetLength()));
        return true;
    }
    return GASObject::GetMemberRaw(sc, name, out);
}

// Count 0 gives empty, and a negative start becomes 0. A start at or past the end gives empty. A
// negative count, or one that runs past the end, takes the rest of the text. The 64-bit sum avoids
// overflow when count is large. For example, "hello" with start 1 and count 10 gives "ello".
GASString GASStringObject::ExtractRange(const GASString& s, int start, int count)
{
    GASStringManager* sm = s.GetManager();
    if (count == 0)
        return sm->CreateEmptyString();
    if (start < 0)
        start = 0;
    int length = int(s.GetLength());
    if (start >= length)
        return sm->CreateEmptyString();
    if (count < 0 || (long long)start + count > length)
        count = length - start;
    return s.Substring(UPInt(start), UPInt(start + count));
}

namespace {

// Index and count arguments: truncation toward zero; NaN and values
// outside 32 bits give -2147483648.
int IntArg(const GASFnCall& fn, int n)
{
    return GASNumberUtil::TruncateToInt32(fn.ArgOrUndefined(n).ToNumber(fn.Env));
}

// Returns null after reporting the error, and every caller then leaves the result untouched.
GASStringObject* ThisString(const GASFnCall& fn)
{
    if (fn.CheckThisPtr(GASObjectInterface::ObjectType_String))
        return static_cast<GASStringObject*>(fn.ThisPtr->ToGASObject());
    fn.ThisPtrError("String");
    return nullptr;
}

void StringCharAt(const GASFnCall& fn)
{
    GASStringObject* self = ThisString(fn);
    if (!self)
        return;
    const GASString& s = self->GetString();
    int index = IntArg(fn, 0);
    // An index outside the text, including the INT32_MIN of NaN, gives the empty string.
    if (index < 0 || index >= int(s.GetLength()))
        fn.Result->SetString(fn.Env->GetBuiltin(GASBuiltin_empty_));
    else
        fn.Result->SetString(s.Substring(UPInt(index), UPInt(index) + 1));
}

void StringCharCodeAt(const GASFnCall& fn)
{
    GASStringObject* self = ThisString(fn);
    if (!self)
        return;
    const GASString& s = self->GetString();
    // A call without an argument gives NaN.
    if (fn.NArgs == 0)
    {
        fn.Result->SetNumber(GASNumberUtil::NaN());
        return;
    }
    int index = IntArg(fn, 0);
    if (index < 0 || index >= int(s.GetLength()))
        fn.Result->SetNumber(GASNumberUtil::NaN());
    else
        fn.Result->SetNumber(double(s.GetCharAt(UPInt(index))));
}

void StringConcat(const GASFnCall& fn)
{
    GASStringObject* self = ThisString(fn);
    if (!self)
        return;
    // Builds the text in one GString and interns only the final result.
    GString text(self->GetString().ToCStr(), self->GetString().GetSize());
    for (int i = 0; i < fn.NArgs; ++i)
    {
        GASString a = fn.Arg(i).ToString(fn.Env);
        text.AppendString(a.ToCStr(), SPInt(a.GetSize()));
        // Stops converting further arguments once the text is too long; the final CreateString
        // then refuses it and gives the empty string.
        if (fn.Env->GetGC()->IsTooLong(text.GetSize()))
            break;  // refused by CreateString, with its message
    }
    fn.Result->SetString(fn.Env->CreateString(text));
}

// Character positions of a text, for searching by characters.
std::vector<UPInt> CharOffsets(const GASString& s)
{
    std::vector<UPInt> offsets;
    const char* start = s.ToCStr();
    const char* p = start;
    const char* end = start + s.GetSize();
    while (p < end)
    {
        offsets.push_back(UPInt(p - start));
        GUTF8Util::DecodeNextChar(&p);
    }
    offsets.push_back(s.GetSize());
    return offsets;
}

// The bounds check comes first, so memcmp never reads past the end of s.
bool MatchAt(const GASString& s, UPInt byteOffset, const GASString& search)
{
    return byteOffset + search.GetSize() <= s.GetSize() &&
           std::memcmp(s.ToCStr() + byteOffset, search.ToCStr(), search.GetSize()) == 0;
}

// A missing argument gives -1, and an empty search gives 0 whatever the start. Matches are tried
// only at character starts, in order, and the result is a character index. A negative from,
// including NaN's INT32_MIN, lets the search start at 0.
void StringIndexOf(const GASFnCall& fn)
{
    GASStringObject* self = ThisString(fn);
    if (!self)
        return;
    if (fn.NArgs < 1)
    {
        fn.Result->SetNumber(-1);
        return;
    }
    GASString search = fn.Arg(0).ToString(fn.Env);
    if (search.IsEmpty())
    {
        fn.Result->SetNumber(0);
        return;
    }
    int from = fn.NArgs > 1 ? IntArg(fn, 1) : 0;
    const GASString& s = self->GetString();
    std::vector<UPInt> offsets = CharOffsets(s);
    for (UPInt i = 0; i + 1 < offsets.size(); ++i)
        if (int(i) >= from && MatchAt(s, offsets[i], search))
        {
            fn.Result->SetInt(SInt32(i));
            return;
        }
    fn.Result->SetInt(-1);
}

// An empty search gives the length. Without a second argument, every position is a candidate. For
// example, "abab".lastIndexOf("b", 2) gives 1.
void StringLastIndexOf(const GASFnCall& fn)
{
    GASStringObject* self = ThisString(fn);
    if (!self)
        return;
    if (fn.NArgs < 1)
    {
        fn.Result->SetNumber(-1);
        return;
    }
    const GASString& s = self->GetString();
    GASString search = fn.Arg(0).ToString(fn.Env);
    if (search.IsEmpty())
    {
        fn.Result->SetNumber(double(s.GetLength()));
        return;
    }
    int limit = fn.NArgs > 1 ? IntArg(fn, 1) : 0x7FFFFFF;
    std::vector<UPInt> offsets = CharOffsets(s);
    // The i-- > 0 test starts at the last character and skips the closing entry that holds the
    // size.
    for (UPInt i = offsets.size() - 1; i-- > 0;)
        if (int(i) <= limit && MatchAt(s, offsets[i], search))
        {
            fn.Result->SetInt(SInt32(i));
            return;
        }
    fn.Result->SetInt(-1);
}

// A negative start counts from the end, and NaN or an out-of-range value (INT32_MIN) becomes 0.
// For example, "hello".slice(-3) gives "llo", and slice(1, -1) makes end 4 and gives "ell". An
// INT32_MIN end stays below start, so the result is empty.
void StringSlice(const GASFnCall& fn)
{
    GASStringObject* self = ThisString(fn);
    if (!self)
        return;
    const GASString& s = self->GetString();
    int length = int(s.GetLength());
    int start = fn.NArgs > 0 ? IntArg(fn, 0) : 0;
    if (start < 0)
    {
        start = start == INT32_MIN ? 0 : start + length;
        if (start < 0)
            start = 0;
    }
    if (fn.NArgs > 1)
    {
        int end = IntArg(fn, 1);
        if (end < 0 && end != INT32_MIN)
            end += length;
        if (end < start)
        {
            fn.Result->SetString(fn.Env->GetBuiltin(GASBuiltin_empty_));
            return;
        }
        fn.Result->SetString(GASStringObject::ExtractRange(s, start, end - start));
        return;
    }
    fn.Result->SetString(GASStringObject::ExtractRange(s, start, -1));
}

// A negative start counts from the end, and ExtractRange clamps what is still negative. A negative
// count becomes 0 and gives the empty string. For example, "hello".substr(-3, 2) gives "ll".
void StringSubstr(const GASFnCall& fn)
{
    GASStringObject* self = ThisString(fn);
    if (!self)
        return;
    const GASString& s = self->GetString();
    int start = fn.NArgs > 0 ? IntArg(fn, 0) : 0;
    if (start < 0 && start != INT32_MIN)
        start += int(s.GetLength());
    int count = -1;
    if (fn.NArgs > 1)
    {
        count = IntArg(fn, 1);
        if (count < 0)
            count = 0;
    }
    fn.Result->SetString(GASStringObject::ExtractRange(s, start, count));
}

// Ends given in reverse order are swapped, except that a start at or past the length gives the
// empty string. A negative start then becomes 0. For example, "hello".substring(4, 1) gives "ell",
// and substring(7, 2) gives "".
void StringSubstring(const GASFnCall& fn)
{
    GASStringObject* self = ThisString(fn);
    if (!self)
        return;
    const GASString& s = self->GetString();
    int start = fn.NArgs > 0 ? IntArg(fn, 0) : 0;
    if (fn.NArgs > 1)
    {
        int end = IntArg(fn, 1);
        if (end < start)
        {
            if (start >= int(s.GetLength()))
            {
                fn.Result->SetString(fn.Env->GetBuiltin(GASBuiltin_empty_));
                return;
            }
            int t = start;
            start = end;
            end = t;
        }
        if (start < 0)
            start = 0;
        fn.Result->SetString(GASStringObject::ExtractRange(s, start, end - start));
        return;
    }
    fn.Result->SetString(GASStringObject::ExtractRange(s, start, -1));
}

// The GPtr holds this for the whole call. A limit below 0 becomes 0 and gives an empty array.
// Without arguments, the result has the whole text as one element. An empty delimiter gives one
// element per character, and no limit applies to it. Otherwise a match is tried at each character
// start. For example, "a,b,,c".split(",") gives a, b, "" and c, while a limit of 2 stops at a and
// b.
void StringSplit(const GASFnCall& fn)
{
    GASStringObject* self = ThisString(fn);
    if (!self)
        return;
    GPtr<GASStringObject> hold(self);
    GPtr<GASObject> obj = fn.Env->OperatorNewByName(GASBuiltin_Array, 0);
    if (!obj || obj->GetObjectType() != GASObjectInterface::ObjectType_Array)
        return;
    GASArrayObject* array = static_cast<GASArrayObject*>(obj.GetPtr());
    fn.Result->SetObject(array);
    const GASString& s = self->GetString();
    int limit = 0x3FFFFFFF;
    if (fn.NArgs > 1)
    {
        limit = IntArg(fn, 1);
        if (limit < 0)
            limit = 0;
    }
    if (fn.NArgs < 1)
    {
        array->PushBack(GASValue(s));
        return;
    }
    GASString delimiter = fn.Arg(0).ToString(fn.Env);
    if (delimiter.IsEmpty())
    {
        std::vector<UPInt> offsets = CharOffsets(s);
        for (UPInt i = 0; i + 1 < offsets.size(); ++i)
            array->PushBack(GASValue(fn.Env->CreateString(s.ToCStr() + offsets[i], offsets[i + 1] - offsets[i])));
        return;
    }
    const char* text = s.ToCStr();
    UPInt size = s.GetSize();
    UPInt pieceStart = 0;
    UPInt pos = 0;
    while (pos < size)
    {
        if (MatchAt(s, pos, delimiter))
        {
            if (int(array->GetSize()) == limit)
                return;
            array->PushBack(GASValue(fn.Env->CreateString(text + pieceStart, pos - pieceStart)));
            pos += delimiter.GetSize();
            pieceStart = pos;
            continue;
        }
        const char* p = text + pos;
        GUTF8Util::DecodeNextChar(&p);
        pos = UPInt(p - text);
    }
    // The piece after the last delimiter is added while the limit allows, so "a," splits into "a"
    // and "".
    if (int(array->GetSize()) < limit)
        array->PushBack(GASValue(fn.Env->CreateString(text + pieceStart, size - pieceStart)));
}

void StringToLowerCase(const GASFnCall& fn)
{
    if (GASStringObject* self = ThisString(fn))
        fn.Result->SetString(self->GetString().ToLower());
}

void StringToUpperCase(const GASFnCall& fn)
{
    if (GASStringObject* self = ThisString(fn))
        fn.Result->SetString(self->GetString().ToUpper());
}

void StringValueOf(const GASFnCall& fn)
{
    if (GASStringObject* self = ThisString(fn))
        fn.Result->SetString(self->GetString());
}

void StringFromCharCode(const GASFnCall& fn)
{
    GString text;
    for (int i = 0; i < fn.NArgs; ++i)
    {
        double d = fn.Arg(i).ToNumber(fn.Env);
        // NaN and magnitudes past the 64-bit range become 0 before the cast; the UInt32 conversion
        // then keeps the low 32 bits.
        long long code = (d != d || d > 9.2e18 || d < -9.2e18) ? 0 : (long long)d;
        text.AppendChar(UInt32(code));
    }
    fn.Result->SetString(fn.Env->CreateString(text));
}

void StringCtor(const GASFnCall& fn)
{
    // When called as a constructor on a new String object, the argument is stored unconverted and
    // also returned. A plain call returns the argument converted to a string.
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObjectInterface::ObjectType_String &&
        !fn.ThisPtr->IsBuiltinPrototype())
    {
        GASValue arg = fn.NArgs > 0 ? fn.Arg(0) : GASValue(fn.Env->GetBuiltin(GASBuiltin_empty_));
        fn.ThisPtr->ToGASObject()->SetValue(fn.Env, arg);
        *fn.Result = arg;
        return;
    }
    fn.Result->SetString(fn.NArgs > 0 ? fn.Arg(0).ToString(fn.Env) : fn.Env->GetBuiltin(GASBuiltin_empty_));
}

}  // namespace

GASStringProto::GASStringProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASStringObject>(sc, prototype, constructor)
{
    // toString and valueOf share one function. The null pair ends the table.
    static const NameFunction methods[] = {
        {"charAt", StringCharAt},         {"charCodeAt", StringCharCodeAt},   {"concat", StringConcat},
        {"indexOf", StringIndexOf},       {"lastIndexOf", StringLastIndexOf}, {"slice", StringSlice},
        {"split", StringSplit},           {"substr", StringSubstr},           {"substring", StringSubstring},
        {"toLowerCase", StringToLowerCase}, {"toString", StringValueOf},      {"toUpperCase", StringToUpperCase},
        {"valueOf", StringValueOf},       {nullptr, nullptr}};
    InitFunctionMembers(sc, methods);
}

GASStringCtorFunction::GASStringCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, StringCtor)
{
    static const NameFunction statics[] = {{"fromCharCode", StringFromCharCode}, {nullptr, nullptr}};
    InitFunctionMembers(sc, statics, GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                                         GASPropFlags::PropFlag_ReadOnly);
}

GASObject* GASStringCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASStringObject* s = new GASStringObject(env);
    // The Unset placeholder lets GetMemberRaw give the computed length until a script assigns
    // length.
    s->SetMemberRaw(env->GetSC(), env->GetBuiltin(GASBuiltin_length), GASValue::Unset(), 0);
    return s;
}

GASFunctionRef GAS_RegisterStringClass(GASGlobalContext* gc)
{
    return gc->RegisterBuiltinClass<GASStringCtorFunction, GASStringProto>(GASBuiltin_String);
}
