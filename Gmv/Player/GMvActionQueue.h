// The movie root's queue of pending script work, in seven priority levels
// run in ascending order. Entries of one level run in the order queued; a
// level's insertion point lets a parent sprite put its own actions after
// the ones its children queue in the same frame.
//
// Every frame queues an entry per scripted clip, so entries never come from
// the heap one by one: the queue makes them in blocks it keeps until it
// goes. Up to MaxFreeEntries returned entries stay as spares, cleared; the
// rest are destroyed as far as memory goes (what they own, such as an
// argument array, is freed) and wait idle in their block for the next entry.
// A queue that runs about as many entries each frame allocates nothing once
// it has seen its largest frame. Every frame queues and runs an entry per
// scripted clip, so queueing, taking and returning an entry are inline.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GTypes.h"
#include "Gmv/Player/GMvCharacterHandle.h"
#include "Gmv/Player/GMvEventId.h"
#include "Gmv/Script/GASActionBuffer.h"
#include "Gmv/Script/GASValue.h"

#include <memory>
#include <vector>

class GMvASCharacter;

class GASActionBuffer;
class GMvCharacterHandle;

struct GMvActionPriority
{
    enum Level
    {
        AP_ImportedInitActions = 0,
        AP_Initialize = 1,
        AP_InitActions = 2,
        AP_Construct = 3,
        AP_Frame = 4,
        AP_HighLoad = 5,
        AP_Load = 6,
        AP_Count = 7,
    };
};

class GMvASCharacter;

struct GMvActionEntry
{
    enum EntryType { Entry_None = 0, Entry_Buffer = 1, Entry_Event = 2, Entry_Function = 3, Entry_CFunction = 4,
                     // the class, construct event and constructor of a clip the timeline placed
                     Entry_Construct = 5 };
    // A native call on the entry's target character with the entry's
    // arguments (Entry_CFunction).
    typedef void (*NativeCall)(GMvASCharacter* target, const GASValue* args, unsigned argCount);

    GMvActionEntry* pNext = nullptr;
    EntryType Type = Entry_None;
    GMvCharacterHandle* pTarget = nullptr;  // counted
    // Held while queued (counted): a clip's unload handlers run after the
    // display list has let it go.
    GMvASCharacter* pKeptCharacter = nullptr;
    GPtr<GASActionBuffer> pActionBuffer;
    GMvEventId Event;
    NativeCall pNativeCall = nullptr;
    // A script function the target calls with the arguments (Entry_Function).
    GASFunctionRef Function;
    std::vector<GASValue> Arguments;
    UInt32 BatchId = 0;

    void SetTarget(GMvCharacterHandle* h);
    void KeepCharacter(GMvASCharacter* ch);
    // Back to a new entry's state; fields already clear cost a test each.
    void Clear()
    {
        if (pTarget) {
            pTarget->Release();
            pTarget = nullptr;
        }
        if (pKeptCharacter)
            KeepCharacter(nullptr);
        pNext = nullptr;
        Type = Entry_None;
        if (pActionBuffer)
            pActionBuffer = nullptr;
        Event = GMvEventId();
        pNativeCall = nullptr;
        if (!Function.IsNull() || Function.GetLocalFrame())
            Function = GASFunctionRef();
        // The array keeps its room for the next entry's arguments.
        if (!Arguments.empty())
            Arguments.clear();
        BatchId = 0;
    }
};

class GMvActionQueue
{
public:
    enum { MaxFreeEntries = 50 };

    GMvActionQueue();
    ~GMvActionQueue();

    // Links a new entry after the level's insertion point; null for a bad level.
    GMvActionEntry* InsertEntry(int level)
    {
        if (unsigned(level) >= unsigned(GMvActionPriority::AP_Count))
            return nullptr;
        GMvActionEntry* e = pFreeList;
        if (e) {
            pFreeList = e->pNext;
            --FreeCount;
        } else if ((e = pIdleList) != nullptr) {
            pIdleList = e->pNext;
        } else if (!(e = TakeIdleEntry())) {
            return nullptr;
        }
        LevelList& l = Levels[level];
        if (l.pInsert) {
            e->pNext = l.pInsert->pNext;
            l.pInsert->pNext = e;
        } else {
            e->pNext = l.pHead;
            l.pHead = e;
        }
        l.pInsert = e;
        if (!e->pNext)
            l.pTail = e;
        NonEmptyLevels |= 1u << level;
        e->BatchId = CurrentBatchId;
        ++ModId;
        return e;
    }
    // Takes the first entry of the lowest non-empty level (only those with
    // batchId when it is not 0); null when there is none.
    GMvActionEntry* TakeNext(UInt32 batchId = 0)
    {
        if (!NonEmptyLevels)
            return nullptr;
        if (batchId == 0)
        {
            int level = __builtin_ctz(NonEmptyLevels);
            return Unlink(level, nullptr, Levels[level].pHead);
        }
        return TakeNextOfBatch(batchId);
    }
    void ReturnEntry(GMvActionEntry* e)
    {
        e->Clear();
        if (FreeCount >= MaxFreeEntries) {
            if (e->Arguments.capacity())
                FreeArguments(e);
            e->pNext = pIdleList;
            pIdleList = e;
            return;
        }
        e->pNext = pFreeList;
        pFreeList = e;
        ++FreeCount;
    }
    void MoveLevels5And6To4();
    UInt32 StartNewBatch(UInt32* previous);
    void SetCurrentBatch(UInt32 id) { CurrentBatchId = id; }
    void ClearActionQueue();

    // Insertion points are saved and restored around a child's advance.
    GMvActionEntry* GetInsertionPoint(int level) const { return Levels[level].pInsert; }
    void SetInsertionPoint(int level, GMvActionEntry* e) { Levels[level].pInsert = e; }

    // The first pending entry of the level equal to the given one: the same
    // type, target, action buffer, native call, script function and event
    // (and key code for a key press); null when there is none.
    GMvActionEntry* FindEntry(int level, const GMvActionEntry& like) const;
    // Queues the native call on the target unless an equal one is pending
    // at the level (several requests in one frame make one call).
    void QueueNativeCallOnce(int level, GMvCharacterHandle* target, GMvActionEntry::NativeCall call);

    UInt32 GetModId() const { return ModId; }
    unsigned GetEntryCount(int level) const;
    unsigned GetFreeEntryCount() const { return FreeCount; }
    // Entries the queue's blocks have room for, in use or not.
    unsigned GetEntryCapacity() const { return unsigned(Blocks.size()) * EntriesPerBlock; }

private:
    struct LevelList
    {
        GMvActionEntry* pHead = nullptr;
        GMvActionEntry* pInsert = nullptr;
        GMvActionEntry* pTail = nullptr;
    };
    enum { EntriesPerBlock = 64 };
    struct Block
    {
        GMvActionEntry Entries[EntriesPerBlock];
    };

    GMvActionEntry* Unlink(int level, GMvActionEntry* prev, GMvActionEntry* e)
    {
        LevelList& l = Levels[level];
        if (prev)
            prev->pNext = e->pNext;
        else
            l.pHead = e->pNext;
        if (l.pTail == e)
            l.pTail = prev;
        // The insertion point moves on to the successor when its entry is taken.
        if (l.pInsert == e)
            l.pInsert = e->pNext ? e->pNext : prev;
        if (!l.pHead) {
            l.pInsert = nullptr;
            l.pTail = nullptr;
            NonEmptyLevels &= ~(1u << level);
        }
        e->pNext = nullptr;
        return e;
    }
    // The argument array of a returned entry beyond the spares.
    static void FreeArguments(GMvActionEntry* e);
    GMvActionEntry* TakeNextOfBatch(UInt32 batchId);
    // An idle entry, from a new block when there is none; null when no
    // block can be had.
    GMvActionEntry* TakeIdleEntry();

    LevelList Levels[GMvActionPriority::AP_Count];
    unsigned NonEmptyLevels = 0;  // bit n: level n holds entries
    UInt32 ModId = 1;
    GMvActionEntry* pFreeList = nullptr;  // spares, cleared
    unsigned FreeCount = 0;
    GMvActionEntry* pIdleList = nullptr;  // destroyed spares: cleared, owning nothing
    std::vector<std::unique_ptr<Block>> Blocks;
    UInt32 CurrentBatchId = 1;
    UInt32 BatchCounter = 1;
};
