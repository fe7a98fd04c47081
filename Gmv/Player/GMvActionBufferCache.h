// The per-run views (GASActionBuffer) of a movie root's frame-action byte
// code, made once and shared by every run instead of once per queued frame.
//
// A view's only state of its own is its constant pool, which keeps the first
// pool a run meets. Byte code without a pool, or whose one pool is its first
// record, has the same pool from the first action of every run on, so one view
// serves all runs, the queued and the running alike, and what a view decodes on
// its first run stays for the next. Other byte code gets a new view per run, as
// its runs may meet pools in another order, or use one before meeting it. The
// views hold the root's strings: the root clears the cache before its script
// state goes.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Script/GASActionBuffer.h"

class GMvActionBufferCache
{
public:
    enum { Slots = 256 };

    // The view of data for runs under sc; null for empty byte code. A view
    // already shared comes back inline (every queued frame asks).
    GPtr<GASActionBuffer> Get(const GASStringContext* sc, GASActionBufferData* data)
    {
        const Slot& slot = SlotOf(data);
        if (slot.Buffer && slot.Data.GetPtr() == data)
            return slot.Buffer;
        return Make(sc, data);
    }
    // The view shared by every run of data, not counted; null when there is
    // none yet or data's runs need views of their own (Get then decides).
    GASActionBuffer* FindShared(const GASActionBufferData* data) const
    {
        const Slot& slot = SlotOf(data);
        return slot.Data.GetPtr() == data ? slot.Buffer.GetPtr() : nullptr;
    }
    void Clear();

    // No pool record (code 0x88) in data, or only one, as its first record.
    static bool HasFixedPool(const GASActionBufferData* data);

private:
    struct Slot
    {
        GPtr<GASActionBufferData> Data;
        GPtr<GASActionBuffer> Buffer;  // null: data's pool is not fixed
    };
    static unsigned SlotIndex(const GASActionBufferData* data)
    {
        UPInt place = reinterpret_cast<UPInt>(data);
        return unsigned((place >> 4) ^ (place >> 12)) & (Slots - 1);
    }
    Slot& SlotOf(const GASActionBufferData* data) { return Table[SlotIndex(data)]; }
    const Slot& SlotOf(const GASActionBufferData* data) const { return Table[SlotIndex(data)]; }
    GPtr<GASActionBuffer> Make(const GASStringContext* sc, GASActionBufferData* data);
    Slot Table[Slots];
};
