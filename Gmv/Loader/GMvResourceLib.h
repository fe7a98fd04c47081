// The resource library: a weak table from keys to resources (or to loads in
// progress, "slots"), through which loads of the same key are shared and
// waited for, and a strong library that keeps pinned resources alive.
#pragma once

#include "Gmv/Loader/GMvResource.h"
#include "Gmv/Kernel/GEvent.h"
#include "Gmv/Kernel/GLock.h"
#include "Gmv/Kernel/GPtr.h"

#include <unordered_map>
#include <unordered_set>

class GMvResourceLib;
class GMvResourceWeakLib;

class GMvResourceLibBase
{
public:
    virtual ~GMvResourceLibBase() {}
    virtual void RemoveResource(GMvResource* res) = 0;
    virtual void PinResource(GMvResource* res) = 0;
    virtual void UnpinResource(GMvResource* res) = 0;
};

class GMvResourceLib : public GRefCountBase<GMvResourceLib>
{
public:
    // Placeholder of a resource being loaded; waiters block on its event.
    class ResourceSlot : public GRefCountBase<ResourceSlot>
    {
    public:
        enum SlotState { Slot_Loading = 0, Slot_Resolved = 1, Slot_Failed = 2 };

        ResourceSlot(GMvResourceWeakLib* lib, const GMvResourceKey& key);
        ~ResourceSlot() override;

        void Resolve(GMvResource* res);
        void CancelResolve(const char* message);
        GString GetError() const;
        const GMvResourceKey& GetKey() const { return Key; }
        SlotState GetState() const { return State; }

        // Blocks until Resolve or CancelResolve ran; the resource with a new
        // reference, or null.
        GMvResource* WaitForResource();

    private:
        friend class GMvResourceWeakLib;
        GPtr<GMvResourceWeakLib> pLib;
        SlotState State;
        GMvResource* pResource;  // counted once resolved
        GMvResourceKey Key;
        GString ErrorMessage;
        // The completion event: set once, wakes every waiter.
        GEvent Completed;
    };

    // A caller's record of one lookup.
    class BindHandle
    {
    public:
        enum BindStateType { RS_Unbound = 0, RS_Available = 1, RS_WaitingResolve = 2,
                             RS_NeedsResolve = 3, RS_Error = 4 };

        BindHandle() : State(RS_Unbound), pResource(nullptr), pSlot(nullptr) {}
        ~BindHandle();
        BindHandle(const BindHandle&) = delete;
        BindHandle& operator=(const BindHandle&) = delete;

        BindStateType GetState() const { return State; }
        ResourceSlot* GetResourceSlot() const { return pSlot; }
        GMvResource* GetResource() const { return State == RS_Available ? pResource : nullptr; }

        // The resource with one reference for the caller, or null.
        GMvResource* WaitForResolve();
        // Slot of a state-3 handle: the caller reports its outcome through it.
        void Resolve(GMvResource* res) { if (pSlot) pSlot->Resolve(res); }
        void CancelResolve(const char* message) { if (pSlot) pSlot->CancelResolve(message); }

    private:
        friend class GMvResourceWeakLib;
        BindStateType State;
        GMvResource* pResource;
        ResourceSlot* pSlot;
    };

    GMvResourceLib();
    ~GMvResourceLib() override;

    GMvResourceWeakLib* GetWeakLib() const { return pWeakLib; }
    BindHandle::BindStateType BindResourceKey(BindHandle* handle, const GMvResourceKey& key);

private:
    friend class GMvResourceWeakLib;
    GPtr<GMvResourceWeakLib> pWeakLib;
    std::unordered_set<GMvResource*> PinSet;  // each member counted once
};

class GMvResourceWeakLib : public GMvResourceLibBase, public GRefCountBase<GMvResourceWeakLib>
{
public:
    explicit GMvResourceWeakLib(GMvResourceLib* strongLib);
    ~GMvResourceWeakLib() override;

    GMvResourceLib::BindHandle::BindStateType BindResourceKey(GMvResourceLib::BindHandle* handle,
                                                              const GMvResourceKey& key);
    // The living resource of the key with a new reference, or null.
    GMvResource* GetResource(const GMvResourceKey& key);
    // The strong library with a new reference while it lives, or null.
    GMvResourceLib* GetStrongLibAddRef();

    void RemoveResource(GMvResource* res) override;
    void PinResource(GMvResource* res) override;
    void UnpinResource(GMvResource* res) override;
    void UnpinAll();

    GLock* GetResourceLock() { return &ResourceLock; }
    // Number of table entries (resources and slots); for diagnostics.
    unsigned GetEntryCount();

private:
    friend class GMvResourceLib;
    friend class GMvResourceLib::ResourceSlot;

    struct Node
    {
        enum NodeType { Node_Resource = 0, Node_Slot = 1 };
        NodeType Type;
        void* pPtr;
    };

    GMvResourceLib* pStrongLib;
    GLock ResourceLock;
    std::unordered_map<GMvResourceKey, Node, GMvResourceKey::HashOp> Resources;
};

// Index -> {resource, owning definition} table of a bound movie.
class GMvMovieDefImpl;
struct GMvResourceBindData
{
    GMvResource* pResource = nullptr;  // counted
    GMvMovieDefImpl* pBinding = nullptr;
};

class GMvResourceBinding
{
public:
    GMvResourceBinding() : ResourceCount(0), pResources(nullptr), Frozen(false), pOwnerDefImpl(nullptr) {}
    ~GMvResourceBinding() { Destroy(); }

    // Copies the pair at the index (null pair past the end).
    void GetResourceData(GMvResourceBindData* out, unsigned index);
    bool SetResourceData(unsigned index, const GMvResourceBindData& data);
    unsigned GetResourceCount() const { return ResourceCount; }

    void Freeze() { GLock::Locker l(&BindingLock); Frozen = true; }
    bool IsFrozen() const { return Frozen; }
    void SetOwnerDefImpl(GMvMovieDefImpl* def) { GLock::Locker l(&BindingLock); pOwnerDefImpl = def; }
    GMvMovieDefImpl* GetOwnerDefImpl() const { return pOwnerDefImpl; }
    void Destroy();

private:
    unsigned ResourceCount;
    GMvResourceBindData* pResources;
    GLock BindingLock;
    std::atomic<bool> Frozen;
    GMvMovieDefImpl* pOwnerDefImpl;
};
