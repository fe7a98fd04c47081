// The Array class (object type 7): numbered members live in a list of
// element slots (empty or holding a value) instead of the member table;
// "length" follows the list. Other parts build arrays through the element
// operations (arguments, listener lists, array literals, method results).
//
// Array lengths are capped (MaxLength), and so are the bytes the slots of
// all arrays take together (the slot budget, 512 MB unless set): a script
// that asks for more gets a logged error instead of an allocation failure.
#pragma once

#include "Gmv/Kernel/GString.h"
#include "Gmv/Script/GASArraySlotAllocator.h"
#include "Gmv/Script/GASPrototype.h"

#include <vector>

class GASArrayObject : public GASObject
{
public:
    enum { MaxLength = 0x400000, NestingLimit = 255 };
    typedef std::vector<GASValue, GASArraySlotAllocator<GASValue>> Slots;
    static constexpr UPInt DefaultSlotBudget = UPInt(512) << 20;
    enum SortFlags
    {
        Sort_CaseInsensitive = 0x01,
        Sort_Descending = 0x02,
        Sort_Unique = 0x04,
        Sort_ReturnIndexedArray = 0x08,
        Sort_Numeric = 0x10
    };

    explicit GASArrayObject(GASEnvironment* env);
    // Without prototype (the Array prototype itself).
    explicit GASArrayObject(const GASStringContext* sc);
    // A new array with the Array prototype and no log.
    static GASArrayObject* Create(const GASStringContext* sc);
    GASArrayObject(const GASStringContext* sc, GASObject* proto);
    ~GASArrayObject() override;

    int GetObjectType() const override { return ObjectType_Array; }
    const char* GetTextValue(GASEnvironment* env) const override;
    bool GetMemberRaw(const GASStringContext* sc, const GASString& name, GASValue* out) override;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags = 0) override;
    bool DeleteMember(const GASStringContext* sc, const GASString& name) override;
    bool HasMember(const GASStringContext* sc, const GASString& name, bool includePrototypes) override;
    void VisitMembers(const GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags) const override;
    void ClearReferences() override;
    void VisitReferences(GASReferenceVisitor& visitor) const override;

    // ---- element slots ----
    UPInt GetSize() const { return Elements.size(); }
    // The element's value; null for an empty slot or a position outside.
    const GASValue* GetElementPtr(int index) const
    {
        if (index < 0 || UPInt(index) >= Elements.size() || Elements[UPInt(index)].IsUnset())
            return nullptr;
        return &Elements[UPInt(index)];
    }
    bool IsEmptySlot(int index) const { return GetElementPtr(index) == nullptr; }
    // 0 <= index < length: the slot gets a copy; otherwise nothing.
    void SetElement(int index, const GASValue& value);
    // Grows the list to index + 1 when needed; false past the cap.
    bool SetElementSafe(int index, const GASValue& value);
    // A negative length counts as 0; new slots are empty; false past the cap.
    bool Resize(int newLength);
    void PushBack(const GASValue& value);
    void PushBackEmpty();
    void RemoveElements(int start, int count);
    // Inserts count empty slots before index.
    void InsertEmpty(int index, int count);
    void DeepCopyFrom(const GASArrayObject* other);
    void Reverse();
    Slots& GetSlots() { return Elements; }
    // Whether the array may have this length: under the cap, and its new
    // slots within the slot budget.
    bool CanHold(UPInt length) const;
    // The bytes all arrays' slots may take together (tests lower it).
    static void SetSlotBudget(UPInt bytes);
    // Drops the first element that holds exactly this object (self-listeners).
    void ClearFirstReferenceTo(GASObject* obj);

    // The elements joined with a separator (ToString of each).
    GASString Join(GASEnvironment* env, const char* separator);
    // The array's text under the nesting limit; the empty string past it.
    GASString ToStringNested(GASEnvironment* env);
    void LogLengthLimit(GASEnvironment* env, double requested) const;

    // A name of digits only (or empty): true with its index.
    static bool ParseIndex(const GASString& name, int* index);

    int RecursionCount = 0;

private:
    Slots Elements;  // UNSET marks an empty slot
    GPtr<GMvLog> pLog;
    mutable GString StringBuffer;
};

class GASArrayProto : public GASPrototype<GASArrayObject>
{
public:
    GASArrayProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

class GASArrayCtorFunction : public GASCFunctionObject
{
public:
    explicit GASArrayCtorFunction(const GASStringContext* sc);
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASArrayObject(env); }
    // The InitArray action: a new array from the call's arguments.
    static void CreateArrayLiteral(const GASFnCall& fn);
};

// Array.prototype.sort and sortOn.
void GAS_ArraySort(const GASFnCall& fn);
void GAS_ArraySortOn(const GASFnCall& fn);
