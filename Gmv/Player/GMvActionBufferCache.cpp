/*
 * Builds the views of action byte code, shared or per run. Make fills one slot of the cache's
 * table, and HasFixedPool decides whether that slot may keep the view for sharing. A slot holds
 * one byte code at a time. Another byte code whose address maps to the same slot replaces it, so
 * the earlier byte code gets a new view on its next Get.
 */
#include "Gmv/Player/GMvActionBufferCache.h"

#include <algorithm>

bool GMvActionBufferCache::HasFixedPool(const GASActionBufferData* data)
{
    const UByte* bytes = data->GetBufferPtr();
    unsigned size = data->GetLength();
    int pools = 0;
    // Walks the records. A code below 0x80 is one byte; any other code is followed by a 16-bit
    // little-endian length and its payload. The walk stops after two pools, or at a record whose
    // length bytes would run past the end.
    for (unsigned pc = 0; pc < size && pools < 2;)
    {
        UByte code = bytes[pc];
        if (code == 0x88)
            ++pools;
        if (code < 0x80)
            pc += 1;
        else if (pc + 3 <= size)
            pc += 3 + unsigned(bytes[pc + 1] | (bytes[pc + 2] << 8));
        else
            break;
    }
    if (pools == 0)
        return true;
    // bytes[0] can be read here because a pool was counted, so size is at least 1.
    if (pools > 1 || bytes[0] != 0x88)
        return false;
    // A pool whose strings run past its record is reported by each run,
    // so each run needs a view of its own.
    const unsigned end = size >= 3 ? std::min(size, 3 + unsigned(bytes[1] | (bytes[2] << 8))) : size;
    const unsigned count = end >= 5 ? unsigned(bytes[3] | (bytes[4] << 8)) : 0;
    unsigned p = 5;
    // Each of the count strings must end with a zero inside the record. Example: a record length
    // of 5 gives end 8. With count 1 and bytes 'a','b',0 at 5 to 7, p stops at 7, inside the
    // record. Without that zero p reaches 8 and the result is false.
    for (unsigned i = 0; i < count; ++i, ++p)
    {
        while (p < end && bytes[p])
            ++p;
        if (p >= end)
            return false;
    }
    return true;
}

GPtr<GASActionBuffer> GMvActionBufferCache::Make(const GASStringContext* sc, GASActionBufferData* data)
{
    if (!data || data->IsNull())
        return nullptr;
    Slot& slot = SlotOf(data);
    // This is the same byte code with no Buffer, so its pool is not fixed: each run gets a new
    // view and the slot stays as it is.
    if (slot.Data.GetPtr() == data)
    {
        if (slot.Buffer)
            return slot.Buffer;
        return GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(sc, data));
    }
    GPtr<GASActionBuffer> buffer = GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(sc, data));
    slot.Data = data;
    // The slot records data even when the pool is not fixed, so later calls for it skip the pool
    // check.
    slot.Buffer = HasFixedPool(data) ? buffer : nullptr;
    return buffer;
}

void GMvActionBufferCache::Clear()
{
    for (Slot& slot : Table)
    {
        slot.Buffer = nullptr;
        slot.Data = nullptr;
    }
}
