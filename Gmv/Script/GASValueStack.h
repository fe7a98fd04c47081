// The value stack of an environment: pages of 32 values that never move, so
// that a pointer to an entry stays valid while others are pushed. Entry 0 is
// a permanent undefined sentinel; index n counts from the bottom. Released
// pages are kept for reuse. Reading below the bottom gives undefined; the
// entries above the top are never read (a push writes its entry whole).
// An entry may borrow what a register or a constant pool holds (see
// GASValue::IsBorrowed and the floor below).
#pragma once

#include "Gmv/Script/GASValue.h"

#include <climits>
#include <vector>

class GASValueStack
{
public:
    enum { PageSize = 32 };

    GASValueStack();
    ~GASValueStack();
    GASValueStack(const GASValueStack&) = delete;
    GASValueStack& operator=(const GASValueStack&) = delete;

    // Index of the top entry (0: only the sentinel).
    int GetTopIndex() const { return TopIndex; }

    GASValue& Push()
    {
        if (++pTop == pPageEnd)
            NextPage();
        ++TopIndex;
        return *pTop;
    }
    void Push(const GASValue& v) { Push() = v; }

    // The entry n below the top, or a fresh undefined scratch entry beyond
    // the bottom.
    // Inline: nearly every action reads the top entries.
    // Within the top page (the sentinel included: page 0 starts with it).
    __attribute__((always_inline)) GASValue& Top(int n = 0)
    {
        if (unsigned(n) <= unsigned(pTop - pPageStart))
            return pTop[-n];
        return At(TopIndex - n);
    }
    GASValue& At(int index)
    {
        if (index <= 0 || index > TopIndex)
        {
            Scratch.SetUndefined();
            return index == 0 ? Pages[0][0] : Scratch;
        }
        return Entry(index);
    }
    // The entry at index, known to stand on the stack (1 to the top index).
    GASValue& Entry(int index) { return Pages[unsigned(index) / PageSize][unsigned(index) % PageSize]; }

    void Drop1()
    {
        if (TopIndex == 0)
        {
            Pages[0][0].SetUndefined();
            return;
        }
        Release(*pTop);
        --TopIndex;
        if (pTop == pPageStart)
            PreviousPage();
        else
            --pTop;
    }
    __attribute__((always_inline)) void Drop(int n)
    {
        // Within the top page, down to the sentinel at most: no page change.
        // (The top page holds at most TopIndex entries below the top.)
        // (Compared in bytes: no division by the entry's size.)
        if (n > 0 && size_t(n) * sizeof(GASValue) <=
                         size_t(reinterpret_cast<char*>(pTop) - reinterpret_cast<char*>(pPageStart)))
        {
            // A pointer runs down: a count known only at run time (a call's)
            // keeps it in a register; a small constant count unrolls.
            GASValue* v = pTop;
#pragma GCC unroll 2
            for (int i = n; i > 0; --i, --v)
                Release(*v);
            pTop = v;
            TopIndex -= n;
            return;
        }
        DropAcrossPages(n);
    }
    // Drops entries until the top index is at most index.
    void DropTo(int index)
    {
        if (index < 0)
            index = 0;
        while (TopIndex > index)
            Drop1();
    }
    // ---- borrowed entries (see GASValue::IsBorrowed) ----
    // The running DefineFunction2 call's floor: the height it opened at
    // (INT_MAX outside a call). Its entries above the floor go when it ends,
    // before its registers are cleared; only they may borrow the strings and
    // objects its registers and its constant pool hold.
    int GetBorrowFloor() const { return BorrowFloor; }
    void SetBorrowFloor(int index) { BorrowFloor = index; }
    // The top entry stands above the floor.
    bool MayBorrowTop() const { return TopIndex > BorrowFloor; }
    // Before one of the call's registers is written: the borrowed entries
    // above the floor take their own references.
    void OwnBorrowedAboveFloor();

    // Pushes undefined until at least n entries stand above the sentinel.
    void EnsureDepth(int n)
    {
        while (TopIndex < n)
            Push().SetUndefined();
    }

private:
    // A dropped entry lets go of what it holds; a plain value may stay, as
    // every push writes its entry whole.
    __attribute__((always_inline)) static void Release(GASValue& v)
    {
        if (v.GetType() >= GASValue::STRING)
            v.DropStackEntry();
    }
    void DropAcrossPages(int n);
    void NextPage();
    void PreviousPage();

    std::vector<GASValue*> Pages;  // each PageSize values; released pages stay for reuse
    unsigned CurrentPage = 0;
    GASValue* pTop;
    GASValue* pPageStart;
    GASValue* pPageEnd;
    int TopIndex = 0;
    int BorrowFloor = INT_MAX;
    GASValue Scratch;
};
