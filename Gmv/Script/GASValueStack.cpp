/*
 * Out-of-line paging for the value stack: the constructor allocates page 0, whose first entry is
 * the sentinel, the destructor drops every entry before freeing the pages, and each page move
 * resets pTop, pPageStart and pPageEnd to the page CurrentPage names.
 */
#include "Gmv/Script/GASValueStack.h"

GASValueStack::GASValueStack()
{
    Pages.push_back(new GASValue[PageSize]);
    pPageStart = pTop = Pages[0];
    pPageEnd = pPageStart + PageSize;
}

GASValueStack::~GASValueStack()
{
    DropTo(0);
    for (GASValue* page : Pages)
        delete[] page;
}

void GASValueStack::DropAcrossPages(int n)
{
    while (n-- > 0 && TopIndex > 0)
        Drop1();
    if (TopIndex == 0)
        Pages[0][0].SetUndefined();
}

void GASValueStack::NextPage()
{
    ++CurrentPage;
    // A page released earlier is reused, not allocated again.
    if (CurrentPage == Pages.size())
        Pages.push_back(new GASValue[PageSize]);
    pPageStart = pTop = Pages[CurrentPage];
    pPageEnd = pPageStart + PageSize;
}

void GASValueStack::PreviousPage()
{
    --CurrentPage;
    pPageStart = Pages[CurrentPage];
    pPageEnd = pPageStart + PageSize;
    pTop = pPageEnd - 1;
}

void GASValueStack::OwnBorrowedAboveFloor()
{
    for (int i = TopIndex; i > BorrowFloor; --i)
        Pages[unsigned(i) / PageSize][unsigned(i) % PageSize].TakeOwnership();
}

