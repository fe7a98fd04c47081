/*
 * Implements the script Array object: a vector of values in which Unset marks a hole and stored
 * values are never Unset. Numeric member names read and write that vector, and "length" reports or
 * resizes it. Everything that grows an array first asks CanHold, which enforces MaxLength and a
 * byte budget shared by all arrays. When growth is refused, it is logged through LogLengthLimit
 * and the array is left as it was. The script methods are plain functions registered on the
 * prototype by GASArrayProto. The constructor function also carries the sort option constants and
 * builds array literals.
 */
#include "Gmv/Script/GASArrayObject.h"

#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASNumberUtil.h"
#include "Gmv/Script/GASReferenceVisitor.h"
#include "Gmv/Script/GASValueStack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Integer conversion of the Array methods: truncation toward zero; NaN,
// the infinities and numbers outside 32 bits give -2147483648.
int ArgToInt(const GASFnCall& fn, int n) { return GASNumberUtil::TruncateToInt32(fn.Arg(n).ToNumber(fn.Env)); }

// When this is not an array, logs the error and returns null. Every method then returns at once,
// leaving its result untouched.
GASArrayObject* ThisArray(const GASFnCall& fn)
{
    if (!fn.CheckThisPtr(GASObjectInterface::ObjectType_Array))
    {
        fn.ThisPtrError("Array");
        return nullptr;
    }
    return static_cast<GASArrayObject*>(fn.ThisPtr->ToGASObject());
}

// A new array through the current global constructor.
GPtr<GASArrayObject> NewArray(const GASFnCall& fn)
{
    // Returns null when the constructor produces no object or an object that is not an array.
    GPtr<GASObject> obj = fn.Env->OperatorNewByName(GASBuiltin_Array, 0, -1);
    if (!obj || obj->GetObjectType() != GASObjectInterface::ObjectType_Array)
        return nullptr;
    return static_cast<GASArrayObject*>(obj.GetPtr());
}

}  // namespace

// ---- object ----

GASArrayObject::GASArrayObject(GASEnvironment* env) : GASObject(env->GetSC()), pLog(env->GetLog())
{
    // Keeps the environment's log for the recursion message in ToStringNested.
    Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_Array));
}

GASArrayObject::GASArrayObject(const GASStringContext* sc) : GASObject(sc) {}

GASArrayObject* GASArrayObject::Create(const GASStringContext* sc)
{
    GASArrayObject* a = new GASArrayObject(sc);
    // Without a global context, the new array has no Array prototype.
    if (sc->pContext)
        a->Set__proto__(sc, sc->pContext->GetPrototype(GASBuiltin_Array));
    return a;
}

GASArrayObject::GASArrayObject(const GASStringContext* sc, GASObject* proto) : GASObject(sc, proto) {}

GASArrayObject::~GASArrayObject() {}

void GASArrayObject::ClearReferences()
{
    GASObject::ClearReferences();
    // The elements are moved out before they are destroyed, so any code run by their release that
    // reaches this array finds it already empty.
    Slots elements;
    elements.swap(Elements);
}

void GASArrayObject::VisitReferences(GASReferenceVisitor& visitor) const
{
    GASObject::VisitReferences(visitor);
    for (const GASValue& v : Elements)
        visitor.HeldValue(v);
}

bool GASArrayObject::ParseIndex(const GASString& name, int* index)
{
    const char* p = name.ToCStr();
    UPInt n = name.GetSize();
    // Only plain decimal digits are accepted, at most ten of them, up to 2147483647. "007" gives
    // 7, while "-1", "1.5" and "2147483648" are refused and stay ordinary member names.
    if (n > 10)
        return false;
    long long v = 0;
    for (UPInt i = 0; i < n; ++i)
    {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
    }
    if (v > 0x7FFFFFFF)
        return false;
    *index = int(v);
    return true;
}

void GASArrayObject::SetElement(int index, const GASValue& value)
{
    // Positions outside the current length are ignored; growing is SetElementSafe's job.
    if (index < 0 || UPInt(index) >= Elements.size())
        return;
    Elements[UPInt(index)] = value;
    // Stored values are never Unset, because Unset is kept to mark holes.
    if (Elements[UPInt(index)].IsUnset())
        Elements[UPInt(index)].SetUndefined();
}

bool GASArrayObject::SetElementSafe(int index, const GASValue& value)
{
    if (index < 0)
        return false;
    if (UPInt(index) >= Elements.size())
    {
        if (!CanHold(UPInt(index) + 1))
            return false;
        // Fills the gap with holes. For example, length 2 and index 5 gives length 6, with slots 2
        // to 4 as holes and slot 5 set.
        Elements.resize(UPInt(index) + 1, GASValue::Unset());
    }
    SetElement(index, value);
    return true;
}

bool GASArrayObject::Resize(int newLength)
{
    // A negative length becomes 0. Shrinking always passes CanHold, so it never fails.
    if (newLength < 0)
        newLength = 0;
    if (!CanHold(UPInt(newLength)))
        return false;
    Elements.resize(UPInt(newLength), GASValue::Unset());
    return true;
}

void GASArrayObject::PushBack(const GASValue& value)
{
    if (!CanHold(Elements.size() + 1))
        return;
    Elements.push_back(value);
    if (Elements.back().IsUnset())
        Elements.back().SetUndefined();
}

void GASArrayObject::PushBackEmpty()
{
    if (CanHold(Elements.size() + 1))
        Elements.push_back(GASValue::Unset());
}

void GASArrayObject::RemoveElements(int start, int count)
{
    if (start < 0 || count <= 0 || UPInt(start) >= Elements.size())
        return;
    // The range is clamped to the end. With size 5, start 3 and count 10, only slots 3 and 4 are
    // removed.
    UPInt end = std::min(Elements.size(), UPInt(start) + UPInt(count));
    Elements.erase(Elements.begin() + SPInt(start), Elements.begin() + SPInt(end));
}

void GASArrayObject::InsertEmpty(int index, int count)
{
    if (count <= 0)
        return;
    // The position is clamped to between 0 and the length. The new slots are holes that callers
    // fill with SetElement.
    if (index < 0)
        index = 0;
    if (UPInt(index) > Elements.size())
        index = int(Elements.size());
    if (!CanHold(Elements.size() + UPInt(count)))
        return;
    Elements.insert(Elements.begin() + SPInt(index), UPInt(count), GASValue::Unset());
}

void GASArrayObject::DeepCopyFrom(const GASArrayObject* other)
{
    if (other == this)
        return;
    Elements = other->Elements;
}

void GASArrayObject::Reverse() { std::reverse(Elements.begin(), Elements.end()); }

void GASArrayObject::ClearFirstReferenceTo(GASObject* obj)
{
    for (GASValue& v : Elements)
    {
        if (v.GetType() == GASValue::OBJECT && v.GetObjectRaw() == obj)
        {
            // The slot lets go before the reference drops: dropping it asks
            // this array again whether it still lists the object.
            GASValue held(std::move(v));
            v.SetObject(nullptr);
            return;
        }
    }
}

namespace {
// Shared by all arrays in the process and changed only through SetSlotBudget.
std::atomic<UPInt> SlotBudget{GASArrayObject::DefaultSlotBudget};
}

void GASArrayObject::SetSlotBudget(UPInt bytes) { SlotBudget.store(bytes); }

bool GASArrayObject::CanHold(UPInt length) const
{
    // The element count may never pass MaxLength, whatever the budget.
    if (length > UPInt(MaxLength))
        return false;
    // Keeping or shrinking the length costs nothing and always succeeds.
    if (length <= Elements.size())
        return true;
    // Growth is measured in bytes of new slots, for example 10 more slots cost 10 *
    // sizeof(GASValue). That amount plus the slot bytes already held by all arrays must stay
    // within the shared budget.
    const UPInt added = (length - Elements.size()) * sizeof(GASValue);
    return GAS_ArraySlotBytes().load(std::memory_order_relaxed) + added <= SlotBudget.load();
}

void GASArrayObject::LogLengthLimit(GASEnvironment* env, double requested) const
{
    if (!env || !env->WantsScriptErrors())
        return;
    // Chooses the message by cause: a length past MaxLength, or otherwise the shared byte budget.
    if (requested > double(MaxLength))
        env->LogScriptError("Error: array length %.0f exceeds the limit of %d elements; not changed\n", requested,
                            int(MaxLength));
    else
        env->LogScriptError("Error: array length %.0f would take the elements of all arrays past %llu bytes; not "
                            "changed\n",
                            requested, static_cast<unsigned long long>(SlotBudget.load()));
}

// ---- members ----

bool GASArrayObject::GetMemberRaw(const GASStringContext* sc, const GASString& name, GASValue* out)
{
    int index;
    // Index names never fall through to ordinary members. A missing element reads as undefined and
    // still counts as found.
    if (ParseIndex(name, &index))
    {
        const GASValue* v = GetElementPtr(index);
        if (v)
            *out = *v;
        else
            out->SetUndefined();
        return true;
    }
    if (sc->CompareConstString_CaseCheck(name, GASBuiltin_length))
    {
        // An empty array reports an own "length" member if one was stored, as ArrayCtor stores
        // one. Otherwise the element count is returned.
        if (Elements.empty())
        {
            GASMember own;
            if (FindMember(sc, name, &own))
            {
                *out = own;
                return true;
            }
        }
        out->SetInt(SInt32(Elements.size()));
        return true;
    }
    return GASObject::GetMemberRaw(sc, name, out);
}

bool GASArrayObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags)
{
    const GASStringContext* sc = env->GetSC();
    if (sc->CompareConstString_CaseCheck(name, GASBuiltin_length))
    {
        // Truncates the value to a whole number and treats a negative result as 0, so 3.7 gives
        // three elements. The value itself is stored as an ordinary member only after the resize
        // succeeds.
        double d = value.ToNumber(env);
        int n = GASNumberUtil::TruncateToInt32(d);
        if (!Resize(n < 0 ? 0 : n))
        {
            LogLengthLimit(env, d);
            return false;
        }
        return GASObject::SetMember(env, name, value, flags);
    }
    int index;
    if (ParseIndex(name, &index))
    {
        // A refused growth is logged but still reported as handled, and the element is not stored.
        if (!SetElementSafe(index, value))
            LogLengthLimit(env, double(index) + 1);
        return true;
    }
    return GASObject::SetMember(env, name, value, flags);
}

bool GASArrayObject::DeleteMember(const GASStringContext* sc, const GASString& name)
{
    const char* text = name.ToCStr();
    // Any name that starts with a digit but is not a valid index, such as "1a", makes the delete
    // fail without looking at ordinary members.
    if (*text >= '0' && *text <= '9')
    {
        int index;
        if (!ParseIndex(name, &index))
            return false;
        // Clears the slot without shortening the array. Out-of-range indexes are ignored but still
        // count as deleted.
        SetElement(index, GASValue());
        return true;
    }
    return GASObject::DeleteMember(sc, name);
}

bool GASArrayObject::HasMember(const GASStringContext* sc, const GASString& name, bool includePrototypes)
{
    int index;
    if (ParseIndex(name, &index))
    {
        const GASValue* v = GetElementPtr(index);
        // A slot holding undefined or null is reported as absent.
        return v && !v->IsUndefined() && !v->IsNull();
    }
    return GASObject::HasMember(sc, name, includePrototypes);
}

void GASArrayObject::VisitMembers(const GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags) const
{
    // Ordinary members are visited first, then the elements in order, skipping holes. Indexes 0 to
    // 7 use prebuilt name strings, and the rest are formatted.
    GASObject::VisitMembers(sc, visitor, visitFlags);
    for (UPInt i = 0; i < Elements.size(); ++i)
    {
        if (Elements[i].IsUnset())
            continue;
        if (i < 8)
            visitor->Visit(sc->GetBuiltin(GASBuiltinType(GASBuiltin_0_ + int(i))), Elements[i], 0);
        else
        {
            char text[16];
            std::snprintf(text, sizeof(text), "%d", int(i));
            visitor->Visit(sc->CreateString(text), Elements[i], 0);
        }
    }
}

// ---- text ----

GASString GASArrayObject::Join(GASEnvironment* env, const char* separator)
{
    // Elements may convert through script code that changes this array.
    GPtr<GASArrayObject> hold(this);
    GString text;
    UPInt sepSize = std::strlen(separator);
    for (UPInt i = 0; i < Elements.size(); ++i)
    {
        if (i > 0)
            text.AppendString(separator, SPInt(sepSize));
        // Holes are converted as a default value rather than as Unset.
        GASValue v = Elements[i].IsUnset() ? GASValue() : Elements[i];
        GASString s = v.ToString(env);
        text.AppendString(s.ToCStr(), SPInt(s.GetSize()));
        if (env->GetGC()->IsTooLong(text.GetSize()))
            break;  // refused by CreateString, with its message
    }
    GASString result = env->CreateString(text);
    // A copy is kept in StringBuffer, which GetTextValue also writes.
    StringBuffer = GString(result.ToCStr(), result.GetSize());
    return result;
}

GASString GASArrayObject::ToStringNested(GASEnvironment* env)
{
    // The array's own count stops an array nested in itself; the context's
    // count stops a chain of distinct arrays nested deeper than the native
    // stack could follow.
    GASGlobalContext* gc = env->GetGC();
    ++RecursionCount;
    // RecursionCount is raised before the test, so the check counts this call. Both counters are
    // restored on every path, and the limit returns the empty string.
    if (RecursionCount >= NestingLimit || (gc && gc->ArrayTextNesting + 1 >= unsigned(NestingLimit)))
    {
        if (pLog)
            pLog->LogMessage(GMvLog::Log_ScriptError, "256 levels of recursion is reached\n");
        --RecursionCount;
        return env->GetBuiltin(GASBuiltin_empty_);
    }
    if (gc)
        ++gc->ArrayTextNesting;
    GASString s = Join(env, ",");
    if (gc)
        --gc->ArrayTextNesting;
    --RecursionCount;
    return s;
}

const char* GASArrayObject::GetTextValue(GASEnvironment* env) const
{
    if (!env)
        return "";
    GASArrayObject* self = const_cast<GASArrayObject*>(this);
    GASString s = self->ToStringNested(env);
    // The returned pointer stays valid only until this array's StringBuffer is next rewritten.
    StringBuffer = GString(s.ToCStr(), s.GetSize());
    return StringBuffer.ToCStr();
}

// ---- methods ----

namespace {

void ArrayConcat(const GASFnCall& fn)
{
    GASArrayObject* self = ThisArray(fn);
    if (!self)
        return;
    GPtr<GASArrayObject> r = NewArray(fn);
    if (!r)
    {
        fn.Result->SetObject(nullptr);
        return;
    }
    // Copies holes as holes. Elements past CanHold are silently dropped by PushBack.
    auto append = [&](const GASArrayObject* a) {
        for (int i = 0; i < int(a->GetSize()); ++i)
        {
            const GASValue* e = a->GetElementPtr(i);
            if (e)
                r->PushBack(*e);
            else
                r->PushBackEmpty();
        }
    };
    append(self);
    for (int i = 0; i < fn.NArgs; ++i)
    {
        const GASValue& arg = fn.Arg(i);
        GASObject* o = arg.ToObject(fn.Env);
        // Only arguments that are array objects themselves are flattened, one level deep. Every
        // other argument becomes a single element.
        if (o && o->GetObjectType() == GASObjectInterface::ObjectType_Array && arg.IsObject())
        {
            GASArrayObject* a = static_cast<GASArrayObject*>(o);
            ++r->RecursionCount;
            if (r->RecursionCount < GASArrayObject::NestingLimit)
                append(a);
            --r->RecursionCount;
        }
        else
            r->PushBack(arg);
    }
    fn.Result->SetObject(r);
}

void ArrayJoin(const GASFnCall& fn)
{
    GASArrayObject* self = ThisArray(fn);
    if (!self)
        return;
    // With no argument the separator is ",". Join measures it with strlen, so a separator is cut
    // at its first zero character.
    GASString sep = fn.NArgs > 0 ? fn.Arg(0).ToString(fn.Env) : fn.Env->CreateConstString(",");
    fn.Result->SetString(self->Join(fn.Env, sep.ToCStr()));
}

void ArrayPop(const GASFnCall& fn)
{
    GASArrayObject* self = ThisArray(fn);
    // For an empty array, Result is left as it was.
    if (!self || self->GetSize() == 0)
        return;
    int last = int(self->GetSize()) - 1;
    const GASValue* v = self->GetElementPtr(last);
    if (v)
        *fn.Result = *v;
    self->RemoveElements(last, 1);
}

void ArrayPush(const GASFnCall& fn)
{
    GASArrayObject* self = ThisArray(fn);
    if (!self)
        return;
    // All or nothing: if the new values do not all fit, none is pushed. The length is returned
    // either way.
    if (!self->CanHold(self->GetSize() + UPInt(fn.NArgs)))
        self->LogLengthLimit(fn.Env, double(self->GetSize()) + fn.NArgs);
    else
        for (int i = 0; i < fn.NArgs; ++i)
            self->PushBack(fn.Arg(i));
    fn.Result->SetInt(SInt32(self->GetSize()));
}

void ArrayReverse(const GASFnCall& fn)
{
    GASArrayObject* self = ThisArray(fn);
    if (!self)
        return;
    self->Reverse();
    fn.Result->SetObject(self);
}

void ArrayShift(const GASFnCall& fn)
{
    GASArrayObject* self = ThisArray(fn);
    if (!self || self->GetSize() == 0)
        return;
    const GASValue* v = self->GetElementPtr(0);
    if (v)
        *fn.Result = *v;
    self->RemoveElements(0, 1);
}

void ArrayUnshift(const GASFnCall& fn)
{
    GASArrayObject* self = ThisArray(fn);
    if (!self)
        return;
    if (fn.NArgs > 0)
    {
        if (!self->CanHold(self->GetSize() + UPInt(fn.NArgs)))
            self->LogLengthLimit(fn.Env, double(self->GetSize()) + fn.NArgs);
        else
        {
            // Opens all the slots first, then fills them in argument order, so unshift(a, b) on
            // [c] gives [a, b, c].
            self->InsertEmpty(0, fn.NArgs);
            for (int i = 0; i < fn.NArgs; ++i)
                self->SetElement(i, fn.Arg(i));
        }
    }
    fn.Result->SetInt(SInt32(self->GetSize()));
}

// The range rule of slice and splice: negative counts from the end.
int ClampPosition(int pos, int length)
{
    // For length 5: -2 gives 3, -9 gives 0, and 7 gives 5. INT32_MIN, which ArgToInt also gives
    // for NaN, maps straight to 0 so that adding the length cannot misbehave.
    if (pos < 0)
    {
        pos = pos == INT32_MIN ? 0 : pos + length;
        if (pos < 0)
            pos = 0;
    }
    if (pos > length)
        pos = length;
    return pos;
}

void ArraySlice(const GASFnCall& fn)
{
    GASArrayObject* self = ThisArray(fn);
    if (!self)
        return;
    int length = int(self->GetSize());
    int start = fn.NArgs < 1 ? 0 : ClampPosition(ArgToInt(fn, 0), length);
    int end = fn.NArgs < 2 ? length : ClampPosition(ArgToInt(fn, 1), length);
    GPtr<GASArrayObject> r = NewArray(fn);
    if (!r)
    {
        fn.Result->SetObject(nullptr);
        return;
    }
    // An end at or before start gives an empty array. For example, slice(1, -1) on five elements
    // copies indexes 1 to 3.
    for (int i = start; i < end; ++i)
    {
        const GASValue* e = self->GetElementPtr(i);
        if (e)
            r->PushBack(*e);
        else
            r->PushBackEmpty();
    }
    fn.Result->SetObject(r);
}

void ArraySplice(const GASFnCall& fn)
{
    GASArrayObject* self = ThisArray(fn);
    if (!self || fn.NArgs == 0)
        return;
    GPtr<GASArrayObject> hold(self);
    int length = int(self->GetSize());
    int start = ClampPosition(ArgToInt(fn, 0), length);
    int count = length - start;
    if (fn.NArgs >= 2)
    {
        count = ArgToInt(fn, 1);
        if (count < 0)
            count = 0;
        // Done in 64 bits so that a huge count cannot overflow start + count.
        if ((long long)start + count >= length)
            count = length - start;
    }
    GPtr<GASArrayObject> r = NewArray(fn);
    if (!r)
        return;
    length = int(self->GetSize());  // the constructor may be a script
    if (start > length)
        start = length;
    if (start + count > length)
        count = length - start;
    for (int i = start; i < start + count; ++i)
    {
        const GASValue* e = self->GetElementPtr(i);
        if (e)
            r->PushBack(*e);
        else
            r->PushBackEmpty();
    }
    // The removed elements are copied out before they are removed. For example, splice(1, 2, "x")
    // on [a, b, c, d] returns [b, c] and leaves [a, "x", d].
    fn.Result->SetObject(r);
    if (count > 0)
        self->RemoveElements(start, count);
    if (fn.NArgs >= 3)
    {
        int n = fn.NArgs - 2;
        // If the inserted values do not fit, the removal above still stands and only the insertion
        // is refused.
        if (!self->CanHold(self->GetSize() + UPInt(n)))
        {
            self->LogLengthLimit(fn.Env, double(self->GetSize()) + n);
            return;
        }
        self->InsertEmpty(start, n);
        for (int i = 0; i < n; ++i)
            self->SetElement(start + i, fn.Arg(i + 2));
    }
}

void ArrayToString(const GASFnCall& fn)
{
    GASArrayObject* self = ThisArray(fn);
    if (!self)
        return;
    fn.Result->SetString(self->ToStringNested(fn.Env));
}

void ArrayCtor(const GASFnCall& fn)
{
    GPtr<GASArrayObject> array;
    // An array passed as this, such as one made by new on a subclass, is filled in place. The
    // Array prototype itself is never reused.
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObjectInterface::ObjectType_Array &&
        !fn.ThisPtr->IsBuiltinPrototype())
        array = static_cast<GASArrayObject*>(fn.ThisPtr->ToGASObject());
    else
        array = GPtr<GASArrayObject>::Adopt(new GASArrayObject(fn.Env));
    array->SetMember(fn.Env, fn.Env->GetBuiltin(GASBuiltin_length), GASValue(0), GASPropFlags::PropFlag_DontEnum);
    // A single numeric argument sets the length, so new Array(3) has three holes. Any other
    // arguments become the elements, so new Array("3") holds "3".
    if (fn.NArgs == 1 && fn.Arg(0).IsNumber())
    {
        double d = fn.Arg(0).ToNumber(fn.Env);
        int n = GASNumberUtil::TruncateToInt32(d);
        if (!array->Resize(n < 0 ? 0 : n))
            array->LogLengthLimit(fn.Env, d);
    }
    else
    {
        for (int i = 0; i < fn.NArgs; ++i)
            array->SetElementSafe(i, fn.Arg(i));
    }
    fn.Result->SetObject(array);
}

const GASObject::NameFunction ArrayMethods[] = {
    {"concat", ArrayConcat},   {"join", ArrayJoin},         {"pop", ArrayPop},       {"push", ArrayPush},
    {"reverse", ArrayReverse}, {"shift", ArrayShift},       {"slice", ArraySlice},   {"sort", GAS_ArraySort},
    {"sortOn", GAS_ArraySortOn}, {"splice", ArraySplice},   {"toString", ArrayToString},
    {"unshift", ArrayUnshift}, {"valueOf", ArrayToString},  {nullptr, nullptr}};

}  // namespace

GASArrayProto::GASArrayProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASArrayObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, ArrayMethods);
}

GASArrayCtorFunction::GASArrayCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, ArrayCtor)
{
    static const struct
    {
        const char* Name;
        int Value;
    } options[] = {{"CASEINSENSITIVE", 1}, {"DESCENDING", 2}, {"NUMERIC", 16}, {"RETURNINDEXEDARRAY", 8},
                   {"UNIQUESORT", 4}};
    // The sort option constants sit on the constructor and can be neither enumerated nor deleted.
    for (const auto& o : options)
        SetMemberRaw(sc, sc->CreateConstString(o.Name), GASValue(o.Value),
                     GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
}

void GASArrayCtorFunction::CreateArrayLiteral(const GASFnCall& fn)
{
    GPtr<GASArrayObject> array = GPtr<GASArrayObject>::Adopt(new GASArrayObject(fn.Env));
    const GASStringContext* sc = fn.Env->GetSC();
    array->SetMember(fn.Env, fn.Env->GetBuiltin(GASBuiltin_length), GASValue(0), GASPropFlags::PropFlag_DontEnum);
    // Whatever `_global.Array` holds now; the lazy class stub becomes the class.
    GASValue ctor;
    GASObject* global = fn.Env->GetGlobal();
    if (!global || !global->GetMemberRaw(sc, fn.Env->GetBuiltin(GASBuiltin_Array), &ctor))
        ctor.SetUndefined();
    // A value that converts to a function is stored as that function. Any other value, including
    // undefined, is stored as it stands.
    GASFunctionRef f = ctor.ToFunction(fn.Env);
    if (!f.IsNull())
        ctor.SetFunction(f);
    array->SetMemberRaw(sc, fn.Env->GetBuiltin(GASBuiltin_constructor), ctor,
                        GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
    // Arguments past MaxLength are ignored.
    int n = fn.NArgs < GASArrayObject::MaxLength ? fn.NArgs : GASArrayObject::MaxLength;
    for (int i = 0; i < n; ++i)
        array->SetElementSafe(i, fn.Arg(i));
    fn.Result->SetObject(array);
}

GASFunctionRef GAS_RegisterArrayClass(GASGlobalContext* gc)
{
    return gc->RegisterBuiltinClass<GASArrayCtorFunction, GASArrayProto>(GASBuiltin_Array);
}
