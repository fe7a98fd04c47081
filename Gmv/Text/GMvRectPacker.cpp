/*
 * Packs rectangles into as many bins of one size as needed. AddRect screens and queues each
 * rectangle. Pack sorts them tallest first and fills one bin after another, calling Place, which
 * puts a rectangle in a free node's corner and splits what is left into a strip to its right and a
 * strip below it. Results are read from Packs, each naming a run of DstRects, and from
 * FailedRects, the ids rejected on entry.
 */
#include "Gmv/Text/GMvRectPacker.h"

#include "Gmv/Text/GMvQuickSort.h"

void GMvRectPacker::Clear()
{
    SrcRects.Clear();
    DstRects.Clear();
    Packs.Clear();
    Nodes.Clear();
    FailedRects.Clear();
    NumPacked = 0;
}

void GMvRectPacker::AddRect(UInt32 width, UInt32 height, UInt32 id)
{
    // Checked against the bin size in force at the call, so SetBinSize has to come first;
    // rectangles with no area are rejected by id as well.
    if (width && height && width <= Width && height <= Height)
        SrcRects.PushBack(SrcRect{width, height, id});
    else
        FailedRects.PushBack(id);
}

void GMvRectPacker::Pack()
{
    DstRects.Clear();
    Packs.Clear();
    Nodes.Clear();
    const UPInt n = SrcRects.GetSize();
    if (n == 0)
        return;
    // Taller first; at equal height wider first; equal rectangles in the
    // order the quicksort leaves them.
    GMvQuickSort(SrcRects, n, [](const SrcRect& a, const SrcRect& b) {
        return b.Height < a.Height || (a.Height == b.Height && b.Width < a.Width);
    });
    // After the sort the last rectangle is the lowest, and the narrowest of the lowest; Place
    // gives up on free nodes smaller than it.
    MinWidth = SrcRects[n - 1].Width;
    MinHeight = SrcRects[n - 1].Height;
    NumPacked = 0;
    while (NumPacked < n) {
        const UInt32 before = NumPacked;
        Nodes.Clear();
        // Each bin starts as one free node covering it; Place marks used rectangles by setting bit
        // 31 of their Id, so later bins only see what is left.
        Nodes.PushBack(PackNode{0, 0, Width, Height, -1, -1, -1});
        Place(0, 0);
        if (NumPacked == before)
            break;  // nothing fits an empty bin (cannot happen for accepted rectangles)
        UInt32 first = (UInt32)DstRects.GetSize();
        for (UPInt i = 0; i < Nodes.GetSize(); ++i)
            if (Nodes[i].Id != -1)
                DstRects.PushBack(DstRect{(UInt32)Nodes[i].X, (UInt32)Nodes[i].Y, (UInt32)Nodes[i].Id});
        Packs.PushBack(PackEntry{first, (UInt32)DstRects.GetSize() - first});
    }
}

void GMvRectPacker::Place(SInt32 node, UPInt rect)
{
    const UPInt n = SrcRects.GetSize();
    for (;;) {
        PackNode nd = Nodes[(UPInt)node];
        if (nd.Width < MinWidth || nd.Height < MinHeight)
            return;
        UPInt i = rect;
        for (; i < n; ++i) {
            const SrcRect& r = SrcRects[i];
            // Takes the first unmarked rectangle that fits, which in sorted order is the tallest,
            // then the widest.
            if (!(r.Id & 0x80000000u) && r.Width <= nd.Width && r.Height <= nd.Height)
                break;
        }
        if (i >= n)
            return;
        SrcRect& r = SrcRects[i];
        const UInt32 w = r.Width, h = r.Height;
        SInt32 node1 = (SInt32)Nodes.GetSize();
        // For a 100x50 rectangle in a free 1024x1024 node at (0,0), node1 is 924x50 at (100,0) and
        // node2 is 1024x974 at (0,50).
        Nodes.PushBack(PackNode{nd.X + (SInt32)w, nd.Y, nd.Width - w, h, -1, -1, -1});
        SInt32 node2 = (SInt32)Nodes.GetSize();
        Nodes.PushBack(PackNode{nd.X, nd.Y + (SInt32)h, nd.Width, nd.Height - h, -1, -1, -1});
        Nodes[(UPInt)node] = PackNode{nd.X, nd.Y, w, h, (SInt32)(r.Id & 0x7FFFFFFFu), node1, node2};
        r.Id |= 0x80000000u;
        ++NumPacked;
        // Fills the right strip recursively, then loops on the lower strip instead of recursing
        // again.
        Place(node1, rect);
        node = node2;
    }
}
