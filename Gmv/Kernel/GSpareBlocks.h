// GSpareBlocks: a thread's few spare blocks of one class whose objects are
// made and dropped in great numbers (a script's closures, one per turn of a
// loop): a dropped object's block waits here for the next one made, instead
// of going back through the allocator and out again.
//
// The owner class keeps one in a thread_local of its own (zero-initialised,
// so its reads need no initialisation check) and calls Take and Give from its
// operator new and delete; every block given must be of the owner's size.
// A thread's spare blocks go back to the allocator when the thread ends
// (blocks given after that go back at once). While they wait, the allocator
// counts them as in use. Under AddressSanitizer no block waits: the
// sanitizer sees each object's block come and go.
#pragma once

#include "Gmv/Kernel/GMemory.h"

struct GSpareBlocks
{
    enum { Capacity = 8 };

    void* Take(UPInt size)
    {
        if (Count)
            return Blocks[--Count];
        return GMemory::Alloc(size);
    }
    void Give(void* p)
    {
        if (Count < Capacity && Armed)
        {
            Blocks[Count++] = p;
            return;
        }
        GiveSlow(p);
    }

    // The thread ends: the waiting blocks go back, and later ones at once.
    void Release();

    void* Blocks[Capacity];
    unsigned Count;
    bool Armed;             // listed for the thread's end
    bool Ended;             // the thread's end passed
    GSpareBlocks* pNext;    // the thread's other armed ones

private:
    void GiveSlow(void* p);
};
