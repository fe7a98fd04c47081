/*
 * Keeps highlight records in an array sorted by id. Insertion and removal find their place by
 * binary search, while GetHighlight scans the array. Every change calls Invalidate, which clears
 * Valid and the underline cache. Both iterators read only AdjStart and AdjLength, so
 * UpdateAdjustedPositions must run after the records or the composition change. The position
 * iterator merges the styles covering one position; the range iterator splits the text where
 * covering records start or end.
 */
#include "Gmv/Text/GMvTextHighlighter.h"

#include <algorithm>

// ---- style ----------------------------------------------------------------------------

void GMvTextHighlightStyle::Merge(const GMvTextHighlightStyle& other)
{
    // Underline style 0 means none, so it never overwrites. Each colour is taken only when its
    // flag is set.
    if (other.GetUnderlineStyle())
        SetUnderlineStyle(other.GetUnderlineStyle());
    if (other.HasBackground())
        SetBackground(other.BackgroundColor);
    if (other.HasTextColor())
        SetTextColor(other.TextColor);
    if (other.HasUnderlineColor())
        SetUnderlineColor(other.UnderlineColor);
}

bool GMvTextHighlightStyle::operator==(const GMvTextHighlightStyle& o) const
{
    // Colours whose bit is clear have no meaning.
    return Flags == o.Flags && (!HasBackground() || BackgroundColor == o.BackgroundColor) &&
           (!HasTextColor() || TextColor == o.TextColor) && (!HasUnderlineColor() || UnderlineColor == o.UnderlineColor);
}

// ---- records --------------------------------------------------------------------------

GMvTextHighlightRecord* GMvTextHighlighter::GetHighlight(SInt32 id)
{
    // A linear scan; ids stay unique because AddHighlight refuses duplicates and
    // CreateNewHighlight skips used ids.
    for (UPInt i = 0; i < Records.GetSize(); ++i)
        if (Records[i].Id == id)
            return &Records[i];
    return nullptr;
}

UPInt GMvTextHighlighter::FindInsertIndex(SInt32 id) const
{
    // Lower bound, the first index whose id is not below id. With ids 2, 5, 9: id 5 gives 1, and
    // id 6 gives 2.
    UPInt lo = 0, hi = Records.GetSize();
    while (lo < hi) {
        const UPInt mid = (lo + hi) / 2;
        if (Records[mid].Id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

GMvTextHighlightRecord* GMvTextHighlighter::InsertAt(UPInt index, const GMvTextHighlightRecord& record)
{
    // Null when the array cannot insert.
    if (!Records.InsertAt(index, record))
        return nullptr;
    return &Records[index];
}

GMvTextHighlightRecord* GMvTextHighlighter::AddHighlight(const GMvTextHighlightRecord& record)
{
    // Runs even when the insertion is then refused.
    Invalidate();
    const UPInt index = FindInsertIndex(record.Id);
    if (index < Records.GetSize() && Records[index].Id == record.Id)
        return nullptr;
    return InsertAt(index, record);
}

GMvTextHighlightRecord* GMvTextHighlighter::CreateNewHighlight(const GMvTextHighlightRecord& record)
{
    Invalidate();
    // Skips ids already taken through AddHighlight: LastId 3 with records 4 and 5 yields 6.
    do {
        ++LastId;
    } while (GetHighlight(LastId));
    GMvTextHighlightRecord r = record;
    r.Id = LastId;
    return InsertAt(FindInsertIndex(r.Id), r);
}

bool GMvTextHighlighter::FreeHighlight(SInt32 id)
{
    const UPInt index = FindInsertIndex(id);
    if (index >= Records.GetSize() || Records[index].Id != id)
        return false;
    // Removing the last record clears the array so its storage is given back.
    if (Records.GetSize() == 1)
        Records.Clear();  // frees the storage
    else
        Records.RemoveAt(index);
    Invalidate();
    return true;
}

bool GMvTextHighlighter::HasUnderlineHighlight() const
{
    // The scan runs once after each Invalidate and stores 1 or 0xFF.
    if (UnderlineCache == 0) {
        UnderlineCache = 0xFF;
        for (UPInt i = 0; i < Records.GetSize(); ++i)
            if (Records[i].Style.GetUnderlineStyle()) {
                UnderlineCache = 1;
                break;
            }
    }
    return UnderlineCache == 1;
}

void GMvTextHighlighter::UpdateAdjustedPositions(UInt32 compositionPos, UInt32 compositionLength)
{
    // With no composition, the correction position is 0 and every adjusted range equals the stored
    // one.
    CorrectionPos = compositionLength ? compositionPos : 0;
    CorrectionLength = compositionLength;
    Invalidate();
    for (UPInt i = 0; i < Records.GetSize(); ++i) {
        GMvTextHighlightRecord& r = Records[i];
        r.AdjStart = r.Start;
        r.AdjLength = r.Length;
        if (CorrectionLength == 0)
            continue;
        // Take a 3-character composition at 10. A record 8..11 with Offset -1 grows to length 7. A
        // clause at 10 with Offset 1 moves to 11. A record starting at 15 moves to 18. A record
        // ending at 9 is unchanged.
        if (r.Length != 0 && r.Start <= CorrectionPos && CorrectionPos < r.Start + r.Length) {
            if (r.Offset < 0)
                r.AdjLength = r.Length + CorrectionLength;  // the composition is shown inside the range
            else
                r.AdjStart = r.Start + (UInt32)r.Offset;  // a clause of the composition
        } else if (r.Start > CorrectionPos) {
            r.AdjStart = r.Start + CorrectionLength;
        }
    }
}

// ---- position iterator ----------------------------------------------------------------

GMvTextHighlightPosIterator::GMvTextHighlightPosIterator(const GMvTextHighlighter* h, UInt32 start, UInt32 end)
    : pHighlighter(h), CurPos(start), EndPos(end)
{
    Compute();
}

void GMvTextHighlightPosIterator::Compute()
{
    // Each position gets a fresh one-character record. Its style merges every covering record in
    // id order, so a higher id overrides a lower one.
    Current.Reset();
    if (IsFinished())
        return;
    Current.AdjStart = CurPos;
    Current.AdjLength = 1;
    // Without a highlighter, positions are reported unstyled.
    if (!pHighlighter)
        return;
    for (UPInt i = 0; i < pHighlighter->GetCount(); ++i) {
        const GMvTextHighlightRecord& r = pHighlighter->GetRecord(i);
        if (r.ContainsAdjusted(CurPos))
            Current.Style.Merge(r.Style);
    }
}

void GMvTextHighlightPosIterator::Advance(UInt32 n)
{
    if (IsFinished() || n == 0)
        return;
    // Clamped to EndPos; comparing with EndPos - CurPos keeps CurPos + n from overflowing.
    CurPos = (n > EndPos - CurPos) ? EndPos : CurPos + n;
    Compute();
}

// ---- range iterator -------------------------------------------------------------------

GMvTextHighlightRangeIterator::GMvTextHighlightRangeIterator(const GMvTextHighlighter* h, UInt32 start,
                                                             UByte styleMask)
    : pHighlighter(h), CurPos(start), Mask(styleMask)
{
    FindNext();
}

bool GMvTextHighlightRangeIterator::IsFinished() const
{
    // An adjusted length of 0 means FindNext found no further range.
    return !pHighlighter || pHighlighter->GetCount() == 0 || Current.AdjLength == 0;
}

void GMvTextHighlightRangeIterator::Next()
{
    if (!IsFinished())
        FindNext();
}

UInt32 GMvTextHighlightRangeIterator::FindNext()
{
    const UInt32 none = GMvTextHighlightRecord::NoPos;
    // Each pass looks at p = CurPos. The first covering record opens the range, and e shrinks to
    // the nearest record start beyond p.
    for (;;) {
        Current.Reset();
        Current.AdjStart = 0;
        UInt32 e = none;
        bool opened = false;
        const UInt32 p = CurPos;
        for (UPInt i = 0; pHighlighter && i < pHighlighter->GetCount(); ++i) {
            const GMvTextHighlightRecord& r = pHighlighter->GetRecord(i);
            if (!(r.Style.Flags & Mask))
                continue;
            if (r.ContainsAdjusted(p)) {
                if (!opened) {
                    opened = true;
                    Current.Start = r.Start;
                    Current.Length = r.Length;
                    Current.Offset = r.Offset;
                    Current.Id = r.Id;
                    Current.Style = r.Style;
                    Current.AdjStart = p;
                    // Ends at the record's end or at an earlier start already recorded in e.
                    Current.AdjLength = std::min(r.AdjEnd(), e) - p;
                } else if ((r.Style.Flags & Mask) != Mask) {
                    Current.Style.Merge(r.Style);
                    e = std::min(r.AdjEnd(), Current.AdjEnd());
                    Current.AdjLength = e - p;
                }
            }
            if (r.AdjStart > p && r.AdjStart < e) {
                e = r.AdjStart;
                if (opened && Current.AdjEnd() > e)
                    Current.AdjLength = e - p;
            }
        }
        // CurPos moves to e, the next point where coverage may change. If p was uncovered, the
        // loop retries there. With no start ahead, e stays NoPos and the result has length 0.
        CurPos = e;
        if (opened || e == none)
            break;
    }
    return Current.AdjLength;
}
