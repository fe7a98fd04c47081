#include "Gmv/Kernel/GSpareBlocks.h"

namespace {

// Gives every armed spare-block stack of the thread back when it ends;
// made on a thread's first stack armed, so other threads pay nothing.
struct GSpareBlocksReaper
{
    GSpareBlocks* pFirst = nullptr;
    ~GSpareBlocksReaper()
    {
        for (GSpareBlocks* s = pFirst; s; s = s->pNext)
            s->Release();
    }
};
thread_local GSpareBlocksReaper tSpareBlocksReaper;

} // namespace

void GSpareBlocks::Release()
{
    Armed = false;
    Ended = true;
    while (Count)
        GMemory::Free(Blocks[--Count]);
}

void GSpareBlocks::GiveSlow(void* p)
{
#ifndef GMV_ADDRESS_SANITIZER
    if (!Armed && !Ended)
    {
        GSpareBlocksReaper& reaper = tSpareBlocksReaper;
        pNext = reaper.pFirst;
        reaper.pFirst = this;
        Armed = true;
        Blocks[Count++] = p;
        return;
    }
#endif
    GMemory::Free(p);
}
