/*
 * Implements the less frequent queue operations: counted references of an entry, lookup of an
 * equal pending entry, block allocation of idle entries, batch scans, and the splice of the load
 * levels into the frame level. An entry passes from the spare or idle list through a level's list
 * and back through ReturnEntry. NonEmptyLevels follows every link and unlink, and ModId rises with
 * each insertion or splice.
 */
#include "Gmv/Player/GMvActionQueue.h"

#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvCharacterHandle.h"
#include "Gmv/Script/GASActionBuffer.h"

#include <initializer_list>
#include <new>

// Counts the new handle before releasing the old one (KeepCharacter does the same). Setting the
// handle an entry already holds therefore never drops its count to zero in between.
void GMvActionEntry::SetTarget(GMvCharacterHandle* h)
{
    if (h)
        h->AddRef();
    if (pTarget)
        pTarget->Release();
    pTarget = h;
}

void GMvActionEntry::KeepCharacter(GMvASCharacter* ch)
{
    if (ch)
        ch->AddRef();
    if (pKeptCharacter)
        pKeptCharacter->Release();
    pKeptCharacter = ch;
}

GMvActionEntry* GMvActionQueue::FindEntry(int level, const GMvActionEntry& like) const
{
    if (level < 0 || level >= GMvActionPriority::AP_Count)
        return nullptr;
    for (GMvActionEntry* e = Levels[level].pHead; e; e = e->pNext) {
        if (e->Type != like.Type || e->pTarget != like.pTarget || e->pActionBuffer != like.pActionBuffer ||
            e->pNativeCall != like.pNativeCall || e->Function != like.Function || e->Event.Id != like.Event.Id)
            continue;
        // The key code counts only for key presses; entries for other events are equal whatever
        // their key code.
        if (e->Event.Id == GMvEventId::Event_KeyPress && e->Event.KeyCode != like.Event.KeyCode)
            continue;
        return e;
    }
    return nullptr;
}

void GMvActionQueue::QueueNativeCallOnce(int level, GMvCharacterHandle* target, GMvActionEntry::NativeCall call)
{
    GMvActionEntry like;
    like.Type = GMvActionEntry::Entry_CFunction;
    like.pTarget = target;  // not counted: the probe is never cleared
    like.pNativeCall = call;
    if (FindEntry(level, like))
        return;
    // InsertEntry returns null for a bad level or when no block can be had, and the request is
    // then dropped.
    if (GMvActionEntry* e = InsertEntry(level)) {
        e->Type = GMvActionEntry::Entry_CFunction;
        e->SetTarget(target);
        e->pNativeCall = call;
    }
}

GMvActionQueue::GMvActionQueue() {}

GMvActionQueue::~GMvActionQueue()
{
    // The blocks destroy every entry, spare, idle or still taken.
    ClearActionQueue();
}

GMvActionEntry* GMvActionQueue::TakeIdleEntry()
{
    if (!pIdleList) {
        // With nothrow, a failed allocation gives a null entry rather than an exception. Blocks
        // owns the block before its entries are linked.
        std::unique_ptr<Block> block(new (std::nothrow) Block);
        if (!block)
            return nullptr;
        Block* b = block.get();
        Blocks.push_back(std::move(block));
        // Links from the last entry down, so the idle list gives out Entries[0] first and the rest
        // in address order.
        for (int i = EntriesPerBlock - 1; i >= 0; --i) {
            b->Entries[i].pNext = pIdleList;
            pIdleList = &b->Entries[i];
        }
    }
    GMvActionEntry* e = pIdleList;
    pIdleList = e->pNext;
    e->pNext = nullptr;
    return e;
}

GMvActionEntry* GMvActionQueue::TakeNextOfBatch(UInt32 batchId)
{
    // Scans the levels in ascending order and each level from its head, so the batch's entry from
    // the lowest level comes first. The cost grows with the length of the queue.
    for (int level = 0; level < GMvActionPriority::AP_Count; ++level) {
        GMvActionEntry* prev = nullptr;
        for (GMvActionEntry* e = Levels[level].pHead; e; prev = e, e = e->pNext) {
            if (e->BatchId == batchId)
                return Unlink(level, prev, e);
        }
    }
    return nullptr;
}

// Swapping with an empty vector gives up the array's storage, which clear() would keep.
void GMvActionQueue::FreeArguments(GMvActionEntry* e) { std::vector<GASValue>().swap(e->Arguments); }

void GMvActionQueue::MoveLevels5And6To4()
{
    LevelList& dst = Levels[GMvActionPriority::AP_Frame];
    // Splices level 5 and then level 6 after level 4's insertion point, and moves the point to
    // each spliced tail. Example: level 4 holds A B with the point at A, level 5 holds X Y, level
    // 6 holds Z; the result is A X Y Z B with the point at Z. With no point set, the entries go to
    // the head.
    for (int level : {GMvActionPriority::AP_HighLoad, GMvActionPriority::AP_Load}) {
        LevelList& src = Levels[level];
        if (!src.pHead)
            continue;
        if (dst.pInsert) {
            src.pTail->pNext = dst.pInsert->pNext;
            dst.pInsert->pNext = src.pHead;
        } else {
            src.pTail->pNext = dst.pHead;
            dst.pHead = src.pHead;
        }
        // The tail moves only when the spliced run ends the list.
        if (!src.pTail->pNext)
            dst.pTail = src.pTail;
        dst.pInsert = src.pTail;
        src = LevelList();
        NonEmptyLevels = (NonEmptyLevels & ~(1u << level)) | (1u << GMvActionPriority::AP_Frame);
        ++ModId;
    }
}

UInt32 GMvActionQueue::StartNewBatch(UInt32* previous)
{
    if (previous)
        *previous = CurrentBatchId;
    // The counter only rises and starts at the initial current id of 1, so the first new batch
    // gets id 2.
    CurrentBatchId = ++BatchCounter;
    return CurrentBatchId;
}

void GMvActionQueue::ClearActionQueue()
{
    // TakeNext with no batch id takes from every level. Returned entries refill the spare and idle
    // lists rather than going back to the heap.
    while (GMvActionEntry* e = TakeNext())
        ReturnEntry(e);
}

unsigned GMvActionQueue::GetEntryCount(int level) const
{
    unsigned n = 0;
    if (level >= 0 && level < GMvActionPriority::AP_Count)
        for (GMvActionEntry* e = Levels[level].pHead; e; e = e->pNext)
            ++n;
    return n;
}
