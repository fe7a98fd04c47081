// The quicksort of the glyph rasteriser's cells, of the rectangle packer
// and of the font compactor's kerning pairs: median of three with the middle element moved to the front,
// Hoare partitioning around the first element, pending ranges on an explicit
// stack and insertion sort for ranges of 9 or fewer. It is not stable, and
// the order it leaves equal elements in is part of its result: the packer
// lays glyph textures out in that order, the compactor writes pairs so.
#pragma once

#include "Gmv/Kernel/GTypes.h"

#include <utility>

// Sorts elements 0 to count - 1 of anything indexable with [] (an array, a
// paged vector) so that no element is less than the one before it.
template <class Indexable, class Less>
void GMvQuickSort(Indexable& a, UPInt count, const Less& less)
{
    if (count < 2)
        return;
    enum { InsertionLimit = 9, StackSize = 64 };
    SPInt stack[StackSize * 2];
    int top = 0;
    SPInt lo = 0, hi = SPInt(count) - 1;
    for (;;) {
        while (hi - lo + 1 > InsertionLimit) {
            using std::swap;
            swap(a[lo], a[lo + (hi - lo) / 2]);
            SPInt i = lo + 1, j = hi;
            if (less(a[j], a[i]))
                swap(a[j], a[i]);
            if (less(a[lo], a[i]))
                swap(a[lo], a[i]);
            if (less(a[j], a[lo]))
                swap(a[j], a[lo]);
            // a[lo + 1] <= pivot <= a[hi] stops the first runs, but once i
            // and j met on an element equal to the pivot (the last one, all
            // before it less) the swap leaves i past the range: each run
            // stops at its end of the range as well.
            for (;;) {
                while (i <= hi && less(a[i], a[lo]))
                    ++i;
                while (j > lo && less(a[lo], a[j]))
                    --j;
                if (i > j)
                    break;
                swap(a[i], a[j]);
                ++i;
                --j;
            }
            swap(a[lo], a[j]);
            // The larger side waits on the stack, the smaller goes on, so
            // the stack never holds more than log2(count) ranges.
            if (j - lo > hi - j) {
                stack[top++] = lo;
                stack[top++] = j - 1;
                lo = j + 1;
            } else {
                stack[top++] = j + 1;
                stack[top++] = hi;
                hi = j - 1;
            }
        }
        for (SPInt k = lo + 1; k <= hi; ++k)
            for (SPInt m = k; m > lo && less(a[m], a[m - 1]); --m) {
                using std::swap;
                swap(a[m], a[m - 1]);
            }
        if (top == 0)
            return;
        hi = stack[--top];
        lo = stack[--top];
    }
}
