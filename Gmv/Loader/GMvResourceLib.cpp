/*
 * Implements resource reference counting, shared load slots, the weak and strong resource
 * libraries, and each movie's index table of bound resources. The first BindResourceKey for a key
 * files a slot and gives the caller a handle in RS_NeedsResolve. Later callers get
 * RS_WaitingResolve and block in WaitForResolve until the creator calls Resolve or CancelResolve.
 * After a resolve, the table entry holds the resource itself. A resource's last Release erases its
 * entry, so the weak table keeps nothing alive, while the strong library's pin set does. The weak
 * library's ResourceLock guards the table, slot states and pins.
 */
#include "Gmv/Loader/GMvResourceLib.h"

#include <cstring>

bool GMvResource::AddRefNotZero()
{
    SInt32 count = RefCount.load();
    do {
        // compare_exchange_weak reloads count when it fails, so each retry uses the fresh value.
        // Once it reads 0, destruction has begun and no reference may be taken.
        if (count == 0)
            return false;
    } while (!RefCount.compare_exchange_weak(count, count + 1));
    return true;
}

void GMvResource::Release()
{
    // fetch_sub returns the old value, so 1 means this call dropped the last reference.
    if (RefCount.fetch_sub(1) == 1) {
        if (pLib) {
            // The entry is erased before delete, so lookups cannot return freed memory.
            pLib->RemoveResource(this);
            pLib = nullptr;
        }
        delete this;
    }
}

// ---- slot -------------------------------------------------------------------

GMvResourceLib::ResourceSlot::ResourceSlot(GMvResourceWeakLib* lib, const GMvResourceKey& key)
    : pLib(lib), State(Slot_Loading), pResource(nullptr), Key(key)
{
    SetRefCountMode(1);
}

GMvResourceLib::ResourceSlot::~ResourceSlot()
{
    {
        GLock::Locker lock(&pLib->ResourceLock);
        // A slot still loading may still be in the table. It is erased only if the entry still
        // points at this slot, because a newer slot may have replaced it.
        if (State == Slot_Loading) {
            auto it = pLib->Resources.find(Key);
            if (it != pLib->Resources.end() && it->second.Type == GMvResourceWeakLib::Node::Node_Slot &&
                it->second.pPtr == this)
                pLib->Resources.erase(it);
        } else if (pResource) {
            // This releases the reference that Resolve took.
            pResource->Release();
            pResource = nullptr;
        }
    }
}

void GMvResourceLib::ResourceSlot::Resolve(GMvResource* res)
{
    GLock::Locker lock(&pLib->ResourceLock);
    // Only the first outcome counts. A slot already resolved or failed ignores later calls, and a
    // null resource leaves it loading, so waiters keep blocking.
    if (State != Slot_Loading || !res)
        return;
    res->AddRef();
    pResource = res;
    State = Slot_Resolved;
    auto it = pLib->Resources.find(Key);
    if (it != pLib->Resources.end()) {
        // The entry turns into a resource node in place under the same key.
        it->second.Type = GMvResourceWeakLib::Node::Node_Resource;
        it->second.pPtr = res;
    }
    // Recording the owner makes the resource's last Release erase this entry.
    res->SetOwnerResourceLib(pLib);
    // The event is set last, after pResource is published, so woken waiters find it.
    Completed.SetEvent();
}

void GMvResourceLib::ResourceSlot::CancelResolve(const char* message)
{
    GLock::Locker lock(&pLib->ResourceLock);
    if (State != Slot_Loading)
        return;
    State = Slot_Failed;
    ErrorMessage = message ? message : "";
    // Removing the failed slot lets the next BindResourceKey for the key create a fresh slot and
    // retry the load.
    auto it = pLib->Resources.find(Key);
    if (it != pLib->Resources.end() && it->second.Type == GMvResourceWeakLib::Node::Node_Slot &&
        it->second.pPtr == this)
        pLib->Resources.erase(it);
    Completed.SetEvent();
}

GString GMvResourceLib::ResourceSlot::GetError() const
{
    GLock::Locker lock(&pLib->ResourceLock);
    return ErrorMessage;
}

GMvResource* GMvResourceLib::ResourceSlot::WaitForResource()
{
    // The wait happens without the lock; the result is read under it. After a cancel, pResource
    // stays null, so null is returned.
    Completed.Wait(GWaitable::Infinite);
    GLock::Locker lock(&pLib->ResourceLock);
    if (pResource)
        pResource->AddRef();
    return pResource;
}

// ---- handle -----------------------------------------------------------------

GMvResourceLib::BindHandle::~BindHandle()
{
    if (State == RS_Available) {
        if (pResource)
            pResource->Release();
    } else if (pSlot) {
        // A creator that leaves without resolving or cancelling would leave
        // its waiters blocked for ever: give the slot up in its name.
        if (State == RS_NeedsResolve && pSlot->GetState() == ResourceSlot::Slot_Loading)
            pSlot->CancelResolve("Resource load was abandoned");
        // This drops the handle's slot reference, taken in BindResourceKey or held since the slot
        // was created.
        pSlot->Release();
    }
}

GMvResource* GMvResourceLib::BindHandle::WaitForResolve()
{
    if (State == RS_Available) {
        if (pResource)
            pResource->AddRef();
        return pResource;
    }
    // An RS_Unbound handle has no slot, so it also gets null.
    if (State == RS_Error || !pSlot)
        return nullptr;
    GMvResource* res = pSlot->WaitForResource();
    if (!res) {
        State = RS_Error;  // the slot stays held so its error text can be read
        return nullptr;
    }
    // The handle keeps the reference WaitForResource gave; the caller gets another.
    State = RS_Available;
    pResource = res;
    // Once the resource is in hand, the slot is no longer needed and its error text is never read.
    pSlot->Release();
    pSlot = nullptr;
    res->AddRef();
    return res;
}

// ---- strong library ---------------------------------------------------------

GMvResourceLib::GMvResourceLib()
{
    SetRefCountMode(1);
    pWeakLib = GPtr<GMvResourceWeakLib>::Adopt(new GMvResourceWeakLib(this));
}

GMvResourceLib::~GMvResourceLib()
{
    if (pWeakLib) {
        // Pins are released before the back-pointer is cleared, because UnpinAll reaches PinSet
        // through pStrongLib.
        pWeakLib->UnpinAll();
        GLock::Locker lock(&pWeakLib->ResourceLock);
        // Cleared under the lock, so GetStrongLibAddRef and the pin calls see null from now on,
        // even though slots may keep the weak library alive.
        pWeakLib->pStrongLib = nullptr;
    }
    pWeakLib.Clear();
}

GMvResourceLib::BindHandle::BindStateType GMvResourceLib::BindResourceKey(BindHandle* handle,
                                                                          const GMvResourceKey& key)
{
    return pWeakLib->BindResourceKey(handle, key);
}

// ---- weak library -----------------------------------------------------------

GMvResourceWeakLib::GMvResourceWeakLib(GMvResourceLib* strongLib) : pStrongLib(strongLib)
{
    SetRefCountMode(1);
}

GMvResourceLib* GMvResourceWeakLib::GetStrongLibAddRef()
{
    GLock::Locker lock(&ResourceLock);
    // The test and the increment happen under the lock, so the destructor cannot clear pStrongLib
    // between them.
    return pStrongLib && pStrongLib->AddRefNotZero() ? pStrongLib : nullptr;
}

GMvResourceWeakLib::~GMvResourceWeakLib()
{
    GLock::Locker lock(&ResourceLock);
    // Clearing the owner of each filed resource means its later last Release calls into no
    // library.
    for (auto& entry : Resources)
        if (entry.second.Type == Node::Node_Resource)
            static_cast<GMvResource*>(entry.second.pPtr)->SetOwnerResourceLib(nullptr);
    Resources.clear();
}

GMvResourceLib::BindHandle::BindStateType
GMvResourceWeakLib::BindResourceKey(GMvResourceLib::BindHandle* handle, const GMvResourceKey& key)
{
    using BH = GMvResourceLib::BindHandle;
    GLock::Locker lock(&ResourceLock);
    auto it = Resources.find(key);
    if (it != Resources.end()) {
        if (it->second.Type == Node::Node_Slot) {
            auto* slot = static_cast<GMvResourceLib::ResourceSlot*>(it->second.pPtr);
            // A waiter gets its own reference to the slot, so the slot outlives the creator's
            // handle.
            slot->AddRef();
            handle->State = BH::RS_WaitingResolve;
            handle->pSlot = slot;
            return BH::RS_WaitingResolve;
        }
        auto* res = static_cast<GMvResource*>(it->second.pPtr);
        if (res->AddRefNotZero()) {
            handle->State = BH::RS_Available;
            handle->pResource = res;
            return BH::RS_Available;
        }
        // Its last release is under way on another thread, which reads the
        // owner without this lock: only the entry goes, and its
        // RemoveResource then finds the new slot and leaves it.
        Resources.erase(it);
    }
    // If allocation fails, the handle is left unbound and RS_Error is returned.
    auto* slot = new (std::nothrow) GMvResourceLib::ResourceSlot(this, key);
    if (!slot)
        return BH::RS_Error;
    // The table holds the slot without a reference; the handle owns the slot's initial one.
    Resources[key] = Node{Node::Node_Slot, slot};
    handle->State = BH::RS_NeedsResolve;
    handle->pSlot = slot;
    return BH::RS_NeedsResolve;
}

GMvResource* GMvResourceWeakLib::GetResource(const GMvResourceKey& key)
{
    GLock::Locker lock(&ResourceLock);
    auto it = Resources.find(key);
    if (it == Resources.end() || it->second.Type != Node::Node_Resource)
        return nullptr;
    auto* res = static_cast<GMvResource*>(it->second.pPtr);
    return res->AddRefNotZero() ? res : nullptr;
}

void GMvResourceWeakLib::RemoveResource(GMvResource* res)
{
    GLock::Locker lock(&ResourceLock);
    // A resource using the default GetKey yields an empty key, which equals nothing, so find fails
    // and nothing is erased.
    GMvResourceKey key = res->GetKey();
    auto it = Resources.find(key);
    // The pointer check avoids erasing a slot or a different resource filed under the same key
    // since.
    if (it != Resources.end() && it->second.Type == Node::Node_Resource && it->second.pPtr == res)
        Resources.erase(it);
}

void GMvResourceWeakLib::PinResource(GMvResource* res)
{
    GLock::Locker lock(&ResourceLock);
    // insert().second is true only for a new member, so pinning twice takes one reference. After
    // the strong library is gone, pinning does nothing.
    if (pStrongLib && pStrongLib->PinSet.insert(res).second)
        res->AddRef();
}

void GMvResourceWeakLib::UnpinResource(GMvResource* res)
{
    GLock::Locker lock(&ResourceLock);
    // erase returns 1 only if the resource was pinned, which matches the single reference taken.
    if (pStrongLib && pStrongLib->PinSet.erase(res))
        res->Release();
}

void GMvResourceWeakLib::UnpinAll()
{
    std::unordered_set<GMvResource*> pinned;
    {
        GLock::Locker lock(&ResourceLock);
        if (!pStrongLib)
            return;
        // The swap empties PinSet under the lock.
        pinned.swap(pStrongLib->PinSet);
    }
    // Released outside the lock: a last release calls RemoveResource.
    for (GMvResource* res : pinned)
        res->Release();
}

unsigned GMvResourceWeakLib::GetEntryCount()
{
    GLock::Locker lock(&ResourceLock);
    return static_cast<unsigned>(Resources.size());
}

// ---- binding ----------------------------------------------------------------

void GMvResourceBinding::GetResourceData(GMvResourceBindData* out, unsigned index)
{
    // The reference is taken while the pair cannot be replaced: a
    // concurrent SetResourceData could otherwise free the resource first.
    GMvResourceBindData pair;
    if (Frozen.load()) {
        if (index < ResourceCount)
            pair = pResources[index];
        if (pair.pResource)
            pair.pResource->AddRef();
    } else {
        GLock::Locker lock(&BindingLock);
        if (index < ResourceCount)
            pair = pResources[index];
        if (pair.pResource)
            pair.pResource->AddRef();
    }
    // The old resource in *out is released after the new reference is taken, so an out that
    // already holds the same resource keeps it alive.
    if (out->pResource)
        out->pResource->Release();
    *out = pair;
}

bool GMvResourceBinding::SetResourceData(unsigned index, const GMvResourceBindData& data)
{
    GLock::Locker lock(&BindingLock);
    if (index >= ResourceCount) {
        // Growth rounds up to a multiple of 16 that exceeds index. Index 5 gives (21 & ~15) = 16,
        // and index 31 gives (47 & ~15) = 32.
        unsigned needed = (index + 16) & ~15u;
        auto* fresh = static_cast<GMvResourceBindData*>(GMemory::Alloc(sizeof(GMvResourceBindData) * needed));
        if (!fresh)
            return false;
        for (unsigned i = 0; i < needed; ++i)
            new (&fresh[i]) GMvResourceBindData();
        for (unsigned i = 0; i < ResourceCount; ++i)
            fresh[i] = pResources[i];  // moves the reference along
        if (pResources)
            GMemory::Free(pResources);
        pResources = fresh;
        ResourceCount = needed;
    }
    // The reference is taken before the old one is released, so storing the pair already at the
    // index keeps its resource alive.
    if (data.pResource)
        data.pResource->AddRef();
    if (pResources[index].pResource)
        pResources[index].pResource->Release();
    pResources[index] = data;
    return true;
}

void GMvResourceBinding::Destroy()
{
    GMvResourceBindData* old;
    unsigned count;
    {
        GLock::Locker lock(&BindingLock);
        old = pResources;
        count = ResourceCount;
        pResources = nullptr;
        ResourceCount = 0;
    }
    // The references are released outside BindingLock, because a last Release may enter a resource
    // library's lock.
    for (unsigned i = 0; i < count; ++i)
        if (old[i].pResource)
            old[i].pResource->Release();
    if (old)
        GMemory::Free(old);
}
