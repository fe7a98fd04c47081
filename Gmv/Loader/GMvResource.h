// Shareable products of a movie load, the keys under which the resource
// library files them, and the handle through which movie data refers to a
// resource either directly or by binding index.
#pragma once

#include "Gmv/Kernel/GNewOverrideBase.h"
#include "Gmv/Kernel/GString.h"

#include <atomic>

// Defines reference-counted resources, the keys the library files them under, and handles that
// point at them. A GMvResourceKey pairs an interface with an opaque data pointer. Every key
// construction and copy takes a reference on the data through that interface, every destruction
// releases one, and hashing, equality and the file name are delegated to the same interface.
// GMvResource keeps an atomic count that starts at 1 and records the library it is filed in.
// GMvResourceHandle holds either a counted resource pointer or a plain binding index in one union,
// chosen by its type tag.
class GMvResourceLibBase;

class GMvResourceKey
{
public:
    enum KeyType { Key_None = 0, Key_Unique = 1, Key_File = 2, Key_Gradient = 3 };

    class KeyInterface
    {
    public:
        virtual ~KeyInterface() {}
        virtual void AddRef(void* handle) = 0;
        virtual void Release(void* handle) = 0;
        virtual KeyType GetKeyType(void* handle) const = 0;
        virtual UPInt GetHashCode(void* handle) const = 0;
        virtual bool KeyEquals(void* handle, const GMvResourceKey& other) const = 0;
        virtual const char* GetFileName(void* handle) const { return nullptr; }
    };

    GMvResourceKey() : pKeyInterface(nullptr), hKeyData(nullptr) {}
    // Takes a new reference on the key data through the interface.
    GMvResourceKey(KeyInterface* keyIfc, void* keyData) : pKeyInterface(keyIfc), hKeyData(keyData)
    {
        if (pKeyInterface) pKeyInterface->AddRef(hKeyData);
    }
    GMvResourceKey(const GMvResourceKey& o) : GMvResourceKey(o.pKeyInterface, o.hKeyData) {}
    ~GMvResourceKey() { if (pKeyInterface) pKeyInterface->Release(hKeyData); }
    GMvResourceKey& operator=(const GMvResourceKey& o)
    {
        // The source is referenced before the old data is released, so assigning a key to itself
        // never drops the data's last reference in between.
        if (o.pKeyInterface) o.pKeyInterface->AddRef(o.hKeyData);
        if (pKeyInterface) pKeyInterface->Release(hKeyData);
        pKeyInterface = o.pKeyInterface;
        hKeyData = o.hKeyData;
        return *this;
    }

    KeyInterface* GetKeyInterface() const { return pKeyInterface; }
    void* GetKeyData() const { return hKeyData; }
    KeyType GetKeyType() const { return pKeyInterface ? pKeyInterface->GetKeyType(hKeyData) : Key_None; }
    const char* GetFileName() const { return pKeyInterface ? pKeyInterface->GetFileName(hKeyData) : nullptr; }
    UPInt GetHashCode() const { return pKeyInterface ? pKeyInterface->GetHashCode(hKeyData) : 0; }
    bool operator==(const GMvResourceKey& o) const
    {
        // A key without an interface matches nothing, not even itself. Such keys all hash to 0 but
        // can never be found in a table.
        return pKeyInterface && o.pKeyInterface && pKeyInterface->KeyEquals(hKeyData, o);
    }

    struct HashOp { UPInt operator()(const GMvResourceKey& k) const { return k.GetHashCode(); } };

private:
    KeyInterface* pKeyInterface;
    void* hKeyData;
};

// Count starts at 1 and changes only with interlocked operations; the last
// Release tells the owning library before the object is destroyed.
class GMvResource : public GNewOverrideBase
{
public:
    enum ResourceType
    {
        // IsCharacterDef tests only this bit. For example, RT_ShapeDef 0x8500 & 0x8000 is nonzero,
        // while RT_MovieDef 0x300 gives 0. RT_MovieDataDef has the same value as the bit itself.
        RT_CharacterDef_Bit = 0x8000,
        RT_None = 0,
        RT_Image = 0x100,
        RT_Font = 0x200,
        RT_MovieDef = 0x300,
        RT_MovieDataDef = 0x8000,
        RT_ButtonDef = 0x8100,
        RT_TextDef = 0x8200,
        RT_EditTextDef = 0x8300,
        RT_SpriteDef = 0x8400,
        RT_ShapeDef = 0x8500,
        RT_TypeCode_Mask = 0xFF00,
    };

    GMvResource() : RefCount(1), pLib(nullptr) {}
    virtual ~GMvResource() {}
    virtual GMvResourceKey GetKey() { return GMvResourceKey(); }
    virtual unsigned GetResourceTypeCode() const { return RT_None; }

    // An increment needs no ordering because the caller already holds a reference. Release's
    // fetch_sub uses the default sequentially consistent order.
    void AddRef() { RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Takes a reference unless the count has already reached 0.
    bool AddRefNotZero();
    void Release();
    SInt32 GetRefCount() const { return RefCount.load(); }

    void SetOwnerResourceLib(GMvResourceLibBase* lib) { pLib = lib; }
    GMvResourceLibBase* GetOwnerResourceLib() const { return pLib; }

    bool IsCharacterDef() const { return (GetResourceTypeCode() & RT_CharacterDef_Bit) != 0; }

private:
    std::atomic<SInt32> RefCount;
    GMvResourceLibBase* pLib;
};

// Either a resource with one reference (kind 0) or a binding index (kind 1).
class GMvResourceHandle
{
public:
    enum HandleType { RH_Pointer = 0, RH_Index = 1 };

    GMvResourceHandle() : HType(RH_Pointer), pResource(nullptr) {}
    explicit GMvResourceHandle(GMvResource* res) : HType(RH_Pointer), pResource(res)
    {
        if (pResource) pResource->AddRef();
    }
    // The first argument only selects this overload; the tag is always RH_Index.
    GMvResourceHandle(HandleType, unsigned index) : HType(RH_Index), BindIndex(index) {}
    GMvResourceHandle(const GMvResourceHandle& o) : HType(o.HType), pResource(o.pResource)
    {
        // Only pointer handles count references; copying pResource also carries an index handle's
        // value through the shared union storage.
        if (HType == RH_Pointer && pResource) pResource->AddRef();
    }
    ~GMvResourceHandle()
    {
        if (HType == RH_Pointer && pResource) pResource->Release();
    }
    GMvResourceHandle& operator=(const GMvResourceHandle& o)
    {
        // The new resource is referenced before the old one is released, so self-assignment keeps
        // the resource alive.
        if (o.HType == RH_Pointer && o.pResource) o.pResource->AddRef();
        if (HType == RH_Pointer && pResource) pResource->Release();
        HType = o.HType;
        pResource = o.pResource;
        return *this;
    }

    bool IsIndex() const { return HType == RH_Index; }
    // An index handle is never null, whatever its index, including 0.
    bool IsNull() const { return HType == RH_Pointer && !pResource; }
    GMvResource* GetResourcePtr() const { return HType == RH_Pointer ? pResource : nullptr; }
    // ~0u is the answer for a pointer handle, which has no index.
    unsigned GetBindIndex() const { return HType == RH_Index ? BindIndex : ~0u; }

private:
    HandleType HType;
    union {
        GMvResource* pResource;
        unsigned BindIndex;
    };
};
