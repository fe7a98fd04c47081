// Array.prototype.sort and sortOn: a quicksort over the slots of a new
// array sharing the element values (the compare function's this), so the
// array itself changes only when the sort has ended. A comparator that lies
// (inconsistent answers, answers at random, throws) cannot take the sort
// outside those slots: every index stays inside [base, limit), and the stack
// of ranges is bounded. One that changes the number of those slots ends the
// sort there; the values it compares are its own copies meanwhile.
#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASInvoke.h"
#include "Gmv/Script/GASNumberUtil.h"
#include "Gmv/Script/GASValueStack.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

namespace {

// The comparison of one sort key.
struct SortFunctor
{
    // The object passed as this to the compare function. sort sets it to the sorted copy; sortOn
    // leaves it null, and its fields never have a compare function.
    GASObjectInterface* ThisPtr;
    // SortFlags bits, already cut to the low byte by the callers.
    int Flags;
    GASFunctionRef CompareFunction;
    GASEnvironment* Env;

    // Numbers pass through as they are. Other values pass only when their text starts with a sign,
    // a dot or a digit and ParseDecimal accepts it. "abc" gives false, so the pair falls back to
    // text comparison.
    static bool NumericValue(GASEnvironment* env, const GASValue& v, double* out)
    {
        if (v.IsNumber())
        {
            *out = v.ToNumber(env);
            return true;
        }
        GASString s = v.ToString(env);
        const char* t = s.ToCStr();
        if (!(*t == '+' || *t == '-' || *t == '.' || (*t >= '0' && *t <= '9')))
            return false;
        return GASNumberUtil::ParseDecimal(t, out);
    }

    // Negative, zero or positive, as a before, equal to, or after b. The Descending flag is
    // applied last, whichever kind of comparison produced the result.
    int Compare(const GASValue& a, const GASValue& b) const
    {
        int r;
        if (!CompareFunction.IsNull())
        {
            GASValueStack& stack = Env->GetStack();
            // b is pushed before a, so a lies at the top index the call is built on. Both are
            // dropped again after the call.
            stack.Push(b);
            stack.Push(a);
            GASValue result;
            GASFnCall call(&result, ThisPtr, Env, 2, stack.GetTopIndex());
            CompareFunction.Invoke(call, nullptr);
            stack.Drop(2);
            // A fractional result truncates toward zero. 0.7 becomes 0, so the two values count as
            // equal.
            r = GASNumberUtil::TruncateToInt32(result.ToNumber(Env));
        }
        else
        {
            double x, y;
            // Numeric order is used only when both values parse. If either fails, the pair is
            // compared as text.
            if ((Flags & GASArrayObject::Sort_Numeric) && NumericValue(Env, a, &x) && NumericValue(Env, b, &y))
                r = x < y ? -1 : (x > y ? 1 : 0);
            else
            {
                GASString sa = a.ToString(Env), sb = b.ToString(Env);
                const UByte* p = reinterpret_cast<const UByte*>(sa.ToCStr());
                const UByte* q = reinterpret_cast<const UByte*>(sb.ToCStr());
                bool nocase = (Flags & GASArrayObject::Sort_CaseInsensitive) != 0;
                r = 0;
                // Compares byte by byte, with case folding only for ASCII A to Z. A prefix sorts
                // first because its terminating 0 is smaller: for "ab" against "abc", 0 meets 'c'
                // and the result is -1.
                for (;; ++p, ++q)
                {
                    int c1 = *p, c2 = *q;
                    if (nocase)
                    {
                        if (c1 >= 'A' && c1 <= 'Z')
                            c1 += 'a' - 'A';
                        if (c2 >= 'A' && c2 <= 'Z')
                            c2 += 'a' - 'A';
                    }
                    if (c1 != c2)
                    {
                        r = c1 < c2 ? -1 : 1;
                        break;
                    }
                    if (!c1)
                        break;
                }
            }
        }
        if (Flags & GASArrayObject::Sort_Descending)
            r = r == INT32_MIN ? 1 : -r;
        return r;
    }
};

typedef std::function<int(const GASValue&, const GASValue&)> CompareFn;

// Empty slots take part in comparisons as undefined.
const GASValue& SlotValue(const GASArrayObject::Slots& slots, int i)
{
    static const GASValue undefined;
    return slots[size_t(i)].IsUnset() ? undefined : slots[size_t(i)];
}

// The recursion is iterative: ranges of 10 or more slots are partitioned around a median of three,
// and shorter ones get an insertion sort. The abort flag and the resize check are tested before
// each range.
void QuickSort(GASArrayObject::Slots& slots, const CompareFn& cmp, GASGlobalContext* gc)
{
    const int length = int(slots.size());
    if (length < 2)
        return;
    bool resized = false;
    // Copies the two values before calling script, so references into slots that the script
    // reallocates are never used. Once the slot count differs from length, every later comparison
    // is false and every swap is skipped.
    auto less = [&](int i, int j) {
        if (resized)
            return false;
        const GASValue a = SlotValue(slots, i), b = SlotValue(slots, j);
        const bool result = cmp(a, b) < 0;
        resized = int(slots.size()) != length;
        return result && !resized;
    };
    auto swap = [&](int i, int j) {
        if (!resized)
            std::swap(slots[size_t(i)], slots[size_t(j)]);
    };
    struct Range
    {
        int Base, Limit;
    };
    // The larger part is always pushed and the smaller one processed next. With a consistent
    // comparator the depth stays near log2 of the length, far under 64.
    Range stack[64];
    int depth = 0;
    int base = 0, limit = length;
    for (;;)
    {
        if ((gc && gc->AbortingScripts) || resized)
            return;
        if (limit - base > 9)
        {
            // Moves the middle element to base, then orders base+1, base and limit-1, so that base
            // holds the median pivot.
            int mid = base + (limit - base) / 2;
            swap(base, mid);
            int i = base + 1, j = limit - 1;
            if (less(j, i))
                swap(i, j);
            if (less(base, i))
                swap(base, i);
            if (less(j, base))
                swap(j, base);
            for (;;)
            {
                // Explicit bounds keep i below limit and j above base even when the comparator
                // breaks the sentinels.
                do
                    ++i;
                while (i < limit && less(i, base));
                do
                    --j;
                while (j > base && less(base, j));
                if (i > j)
                    break;
                swap(i, j);
            }
            // Puts the pivot at j. Slots before j compare no greater than it, and slots from i on
            // no less.
            swap(base, j);
            if (depth == 64)
            {
                // A comparator that lies can make the ranges unbalanced;
                // the rest is left as it is.
                return;
            }
            // Pushes the longer side and continues with the shorter one.
            if (j - base > limit - i)
            {
                stack[depth++] = Range{base, j};
                base = i;
            }
            else
            {
                stack[depth++] = Range{i, limit};
                limit = j;
            }
        }
        else
        {
            for (int i = base + 1; i < limit; ++i)
                for (int j = i - 1; j >= base && less(j + 1, j); --j)
                    swap(j, j + 1);
            // An empty range stack means every range has been sorted.
            if (depth == 0)
                return;
            --depth;
            base = stack[depth].Base;
            limit = stack[depth].Limit;
        }
    }
}

GPtr<GASArrayObject> NewArray(const GASFnCall& fn)
{
    // Builds the result through the constructor registered as Array. Anything other than an array
    // ends the call without setting a result.
    GPtr<GASObject> obj = fn.Env->OperatorNewByName(GASBuiltin_Array, 0, -1);
    if (!obj || obj->GetObjectType() != GASObjectInterface::ObjectType_Array)
        return nullptr;
    return static_cast<GASArrayObject*>(obj.GetPtr());
}

// Steps 5 to 7 shared by sort and sortOn.
void FinishSort(const GASFnCall& fn, GASArrayObject* self, GASArrayObject* sorted, int flags, const CompareFn& cmp)
{
    // With Unique, the first pair of adjacent equal elements in the sorted copy returns 0, and the
    // array itself stays unchanged.
    GASArrayObject::Slots& slots = sorted->GetSlots();
    if (flags & GASArrayObject::Sort_Unique)
    {
        for (size_t i = 1; i < slots.size(); ++i)
        {
            // Copies: the comparison may run script that changes the slots.
            const GASValue a = SlotValue(slots, int(i) - 1), b = SlotValue(slots, int(i));
            if (cmp(a, b) == 0)
            {
                fn.Result->SetInt(0);
                return;
            }
        }
    }
    // Returns the sorted copy itself. The original array keeps its order.
    if (flags & GASArrayObject::Sort_ReturnIndexedArray)
    {
        fn.Result->SetObject(sorted);
        return;
    }
    // The array takes the sorted slots in one swap. The copy receives the old slots and frees
    // them.
    self->GetSlots().swap(slots);
    slots.clear();
    fn.Result->SetObject(self);
}

}  // namespace

void GAS_ArraySort(const GASFnCall& fn)
{
    if (!fn.CheckThisPtr(GASObjectInterface::ObjectType_Array))
    {
        fn.ThisPtrError("Array");
        return;
    }
    GPtr<GASArrayObject> self = static_cast<GASArrayObject*>(fn.ThisPtr->ToGASObject());
    SortFunctor functor{nullptr, 0, GASFunctionRef(), fn.Env};
    // Accepts sort(compareFunction, flags) or sort(flags). A flags argument after anything that is
    // not a function is not read.
    if (fn.NArgs >= 1)
    {
        if (fn.Arg(0).IsFunction())
        {
            functor.CompareFunction = fn.Arg(0).ToFunction(fn.Env);
            if (fn.NArgs >= 2)
                functor.Flags = GASNumberUtil::TruncateToInt32(fn.Arg(1).ToNumber(fn.Env));
        }
        else
            functor.Flags = GASNumberUtil::TruncateToInt32(fn.Arg(0).ToNumber(fn.Env));
    }
    // Only the low byte counts: 0x112 gives 0x12, which is Descending with Numeric.
    functor.Flags &= 0xFF;
    GPtr<GASArrayObject> sorted = NewArray(fn);
    if (!sorted)
        return;
    functor.ThisPtr = sorted;
    // The sort works on a copy, so the compare function never sees a half-sorted original.
    sorted->GetSlots() = self->GetSlots();
    CompareFn cmp = [&](const GASValue& a, const GASValue& b) { return functor.Compare(a, b); };
    QuickSort(sorted->GetSlots(), cmp, fn.Env->GetGC());
    FinishSort(fn, self, sorted, functor.Flags, cmp);
}

void GAS_ArraySortOn(const GASFnCall& fn)
{
    if (!fn.CheckThisPtr(GASObjectInterface::ObjectType_Array))
    {
        fn.ThisPtrError("Array");
        return;
    }
    // Without arguments the call returns with no result set.
    if (fn.NArgs == 0)
        return;
    GPtr<GASArrayObject> self = static_cast<GASArrayObject*>(fn.ThisPtr->ToGASObject());
    std::vector<GASString> names;
    // The first argument is either an array of names, where empty slots become the text of
    // undefined, or a single name.
    GASObject* namesObj = fn.Arg(0).ToObject(fn.Env);
    if (namesObj && namesObj->GetObjectType() == GASObjectInterface::ObjectType_Array)
    {
        GASArrayObject* a = static_cast<GASArrayObject*>(namesObj);
        for (int i = 0; i < int(a->GetSize()); ++i)
        {
            const GASValue* e = a->GetElementPtr(i);
            names.push_back(e ? e->ToString(fn.Env) : fn.Env->GetBuiltin(GASBuiltin_undefined_));
        }
    }
    else
        names.push_back(fn.Arg(0).ToString(fn.Env));
    std::vector<SortFunctor> fields(names.size(), SortFunctor{nullptr, 0, GASFunctionRef(), fn.Env});
    int flags = 0;
    // A flags array sets one field each, and entries past the last name are ignored. In that case
    // flags stays 0, so Unique and ReturnIndexedArray take effect here only when flags is a single
    // number.
    if (fn.NArgs >= 2)
    {
        GASObject* flagsObj = fn.Arg(1).ToObject(fn.Env);
        if (flagsObj && flagsObj->GetObjectType() == GASObjectInterface::ObjectType_Array)
        {
            GASArrayObject* a = static_cast<GASArrayObject*>(flagsObj);
            for (int i = 0; i < int(a->GetSize()) && size_t(i) < fields.size(); ++i)
                if (const GASValue* e = a->GetElementPtr(i))
                    fields[size_t(i)].Flags = GASNumberUtil::TruncateToInt32(e->ToNumber(fn.Env)) & 0xFF;
        }
        else
        {
            flags = GASNumberUtil::TruncateToInt32(fn.Arg(1).ToNumber(fn.Env)) & 0xFF;
            for (SortFunctor& f : fields)
                f.Flags = flags;
        }
    }
    GPtr<GASArrayObject> sorted = NewArray(fn);
    if (!sorted)
        return;
    sorted->GetSlots() = self->GetSlots();
    GASEnvironment* env = fn.Env;
    // Two values count as equal when either is not an object. A field is skipped when either
    // object lacks it, and the first field that differs decides the order. The holds keep both
    // objects alive during the lookups.
    CompareFn cmp = [&](const GASValue& a, const GASValue& b) {
        GASObjectInterface* oa = a.ToObjectInterface(env);
        GASObjectInterface* ob = b.ToObjectInterface(env);
        if (!oa || !ob)
            return 0;
        GASObjectHold ha(oa), hb(ob);
        for (size_t i = 0; i < names.size(); ++i)
        {
            GASValue va, vb;
            if (!oa->GetMemberRaw(env->GetSC(), names[i], &va) || !ob->GetMemberRaw(env->GetSC(), names[i], &vb))
                continue;
            int r = fields[i].Compare(va, vb);
            if (r)
                return r;
        }
        return 0;
    };
    QuickSort(sorted->GetSlots(), cmp, fn.Env->GetGC());
    FinishSort(fn, self, sorted, flags, cmp);
}
