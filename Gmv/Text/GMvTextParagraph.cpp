/*
 * Keeps one paragraph's UTF-16 characters in a growable buffer alongside a sorted array of format
 * runs, and keeps the two in step. Every text edit first moves the characters, then calls
 * ExtendRuns or CutRuns to shift, grow or trim runs by the same count. Formatting goes through
 * PutRun, which splits runs at both ends of a range, replaces what lies between and merges equal
 * neighbours. Readers walk runs and the gaps between them with ForEachSegment, built on the binary
 * search FindRunAfter. InsertText, Remove, SetFormat, ApplyTextFormat and a changing SetFormatPtr
 * bump ChangeCount.
 */
#include "Gmv/Text/GMvTextParagraph.h"

#include "Gmv/Kernel/GStd.h"

#include <cstring>

GMvTextParagraph::GMvTextParagraph(GMvTextAllocator* allocator)
    : pAllocator(allocator), ParagraphId(allocator->AllocateParagraphId())
{
}

GMvTextParagraph::GMvTextParagraph(const GMvTextParagraph& source, GMvTextAllocator* allocator)
    : pAllocator(allocator), pFormat(source.pFormat), Runs(source.Runs), ParagraphId(allocator->AllocateParagraphId())
{
    // Runs are copied whole but kept only when the characters arrived; an empty source or a failed
    // reservation leaves an empty paragraph without runs.
    if (source.Size && Reserve(source.Size)) {
        std::memcpy(pText, source.pText, source.Size * sizeof(wchar16));
        Size = source.Size;
    } else {
        Runs.Clear();
    }
}

GMvTextParagraph::~GMvTextParagraph()
{
    GMemory::Free(pText);
}

bool GMvTextParagraph::Reserve(UInt32 size)
{
    if (size <= Capacity)
        return true;
    // Geometric growth: appending piece by piece (HTML, typing) stays linear.
    UInt32 capacity = Capacity + Capacity / 2;
    if (capacity < size)
        capacity = size;
    // Example: capacity 8 asked for 9 grows to 12; capacity 0 asked for 3 grows to the floor of 8.
    if (capacity < 8)
        capacity = 8;
    auto* fresh = static_cast<wchar16*>(GMemory::Realloc(pText, (UPInt)capacity * sizeof(wchar16)));
    // pText is replaced only on success, so a failed growth leaves the old buffer, Size and
    // Capacity as they were and returns false.
    if (!fresh)
        return false;
    pText = fresh;
    Capacity = capacity;
    return true;
}

void GMvTextParagraph::InsertText(const wchar16* text, UInt32 pos, SPInt n, GMvTextFormat* format)
{
    // With n below zero the text ends at its first 0, which is not inserted.
    if (n < 0) {
        n = 0;
        while (text[n])
            ++n;
    }
    if (n == 0)
        return;
    if (pos > Size)
        pos = Size;
    // Past 0x3FFFFFFF characters in all, or when memory runs out, the call changes nothing.
    if ((UInt64)Size + (UInt64)n > 0x3FFFFFFFu || !Reserve(Size + (UInt32)n))
        return;
    // Example: Size 5, pos 2, n 3 moves characters 2..4 to 5..7, then the new ones fill 2..4.
    std::memmove(pText + pos + n, pText + pos, (Size - pos) * sizeof(wchar16));
    std::memcpy(pText + pos, text, (UPInt)n * sizeof(wchar16));
    Size += (UInt32)n;
    // Runs shift before PutRun so its range lines up; without a format the new characters join the
    // run that held pos or ended at it.
    ExtendRuns(pos, (UInt32)n);
    if (format)
        PutRun(pos, (UInt32)n, format);
    ++ChangeCount;
}

void GMvTextParagraph::Remove(UInt32 start, SPInt end)
{
    // end below zero or past Size means the end, terminator included; a start at or past that end
    // does nothing.
    UInt32 e = (end < 0 || (UInt64)end > Size) ? Size : (UInt32)end;
    if (start >= e)
        return;
    std::memmove(pText + start, pText + e, (Size - e) * sizeof(wchar16));
    Size -= e - start;
    CutRuns(start, e - start);
    ++ChangeCount;
}

void GMvTextParagraph::Copy(const GMvTextParagraph& source, UInt32 sourcePos, UInt32 destPos, UInt32 n)
{
    if (sourcePos >= source.Size)
        return;
    if (n > source.Size - sourcePos)
        n = source.Size - sourcePos;
    if (n == 0)
        return;
    if (destPos > Size)
        destPos = Size;
    // The source may be this paragraph: copy the characters out first.
    garray<wchar16> chars;
    if (!chars.Resize(n))
        return;
    std::memcpy(chars.GetDataPtr(), source.pText + sourcePos, n * sizeof(wchar16));
    garray<Segment> segments;
    // Segments are taken before InsertText, which would shift the source's runs when the source is
    // this paragraph.
    source.ForEachSegment([&](const Segment& s) { segments.PushBack(s); }, sourcePos, sourcePos + n);
    garray<GPtr<GMvTextFormat>> keep;  // the source's formats stay alive while runs change
    for (const Segment& s : segments)
        keep.PushBack(GPtr<GMvTextFormat>(s.Format));
    // Inserting without a format grows the run at destPos over the new characters; source gaps are
    // skipped below, so they keep that grown run.
    InsertText(chars.GetDataPtr(), destPos, n);
    const bool sameAllocator = source.pAllocator == pAllocator;
    for (const Segment& s : segments) {
        if (!s.Format)
            continue;
        // Formats from another allocator are copied into this one. Offsets keep each segment's
        // place: sourcePos 4, a segment at 6 of length 2 and destPos 0 give PutRun(2, 2).
        GMvTextFormat* f = sameAllocator ? s.Format : pAllocator->AllocateTextFormat(*s.Format);
        if (f)
            PutRun(destPos + (s.Start - sourcePos), s.Length, f);
    }
}

void GMvTextParagraph::EnsureTerminator(const GMvTextFormat* format)
{
    if (!HasTerminator()) {
        const wchar16 nul = 0;
        // Appended at Size, the NUL joins a run ending there, so only a paragraph without runs
        // needs the run added below.
        InsertText(&nul, Size, 1);
    }
    if (Runs.IsEmpty() && format && Size > 0)
        PutRun(Size - 1, 1, pAllocator->AllocateTextFormat(*format));
}

void GMvTextParagraph::RemoveTerminator()
{
    if (HasTerminator())
        Remove(Size - 1, Size);
}

void GMvTextParagraph::SetFormat(const GMvTextParagraphFormat& format)
{
    // Fields present in the given format override the current ones; the result comes fresh from
    // the allocator instead of changing the shared format.
    if (pFormat)
        pFormat = pAllocator->AllocateParagraphFormat(pFormat->Merge(format));
    else
        pFormat = pAllocator->AllocateParagraphFormat(format);
    ++ChangeCount;
}

void GMvTextParagraph::SetFormatPtr(GMvTextParagraphFormat* interned)
{
    if (pFormat != interned) {
        pFormat = interned;
        ++ChangeCount;
    }
}

void GMvTextParagraph::ApplyTextFormat(const GMvTextFormat& format, UInt32 start, SPInt end)
{
    UInt32 e = (end < 0 || (UInt64)end > Size) ? Size : (UInt32)end;
    if (start >= e)
        return;
    garray<Segment> segments;
    // Segments are gathered first because PutRun rewrites Runs; keep holds every old format so
    // that replacing its last run cannot free it during the loop.
    ForEachSegment([&](const Segment& s) { segments.PushBack(s); }, start, e);
    GMvTextFormat* plain = nullptr;
    garray<GPtr<GMvTextFormat>> keep;
    for (const Segment& s : segments)
        keep.PushBack(GPtr<GMvTextFormat>(s.Format));
    for (const Segment& s : segments) {
        GMvTextFormat* f;
        if (s.Format) {
            f = pAllocator->AllocateTextFormat(s.Format->Merge(format));
        } else {
            // All gaps share one format allocated from the given format alone.
            if (!plain)
                plain = pAllocator->AllocateTextFormat(format);
            f = plain;
        }
        if (f)
            PutRun(s.Start, s.Length, f);
    }
    ++ChangeCount;
}

bool GMvTextParagraph::GetTextFormat(GMvTextFormat* out, UInt32 start, UInt32 end) const
{
    bool any = false;
    ForEachSegment([&](const Segment& s) {
        // Gaps are skipped, so out is written only when some run overlaps the range, and it keeps
        // what all those runs agree on.
        if (!s.Format)
            return;
        if (!any)
            *out = *s.Format;
        else
            *out = out->Intersection(*s.Format);
        any = true;
    }, start, end);
    return any;
}

GMvTextFormat* GMvTextParagraph::GetTextFormatPtr(UInt32 pos) const
{
    // The run found may start past pos, so the start check tells a run from a gap.
    UPInt i = FindRunAfter(pos);
    if (i < Runs.GetSize() && (UInt32)Runs[i].Start <= pos)
        return Runs[i].Format;
    return nullptr;
}

// ---- runs ---------------------------------------------------------------------------

UPInt GMvTextParagraph::FindRunAfter(UInt32 pos) const
{
    UPInt lo = 0, hi = Runs.GetSize();
    while (lo < hi) {
        UPInt mid = (lo + hi) / 2;
        // Lower bound on run ends: with runs [0,3) and [5,9), pos 3 and pos 4 both give index 1,
        // pos 9 gives 2.
        if ((UInt32)Runs[mid].End() <= pos)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void GMvTextParagraph::ExtendRuns(UInt32 pos, UInt32 n)
{
    UPInt i = FindRunAfter(pos);
    UPInt firstShifted = i;
    // A pos inside a run or at its start grows that run: runs [0,3),[3,6) with 2 inserted at 3
    // become [0,3),[3,8).
    if (i < Runs.GetSize() && (UInt32)Runs[i].Start <= pos) {
        Runs[i].Length += (SInt32)n;       // the run holding pos grows
        firstShifted = i + 1;
    } else if (i > 0 && (UInt32)Runs[i - 1].End() == pos) {
        Runs[i - 1].Length += (SInt32)n;   // text appended after a run joins it
    }
    for (UPInt k = firstShifted; k < Runs.GetSize(); ++k)
        Runs[k].Start += (SInt32)n;
}

void GMvTextParagraph::SplitRunAt(UInt32 pos)
{
    UPInt i = FindRunAfter(pos);
    if (i >= Runs.GetSize())
        return;
    Run& r = Runs[i];
    // Only a run strictly holding pos splits; a pos at a boundary or in a gap changes nothing.
    if ((UInt32)r.Start >= pos)
        return;
    Run tail{(SInt32)pos, r.End() - (SInt32)pos, r.Format};
    r.Length = (SInt32)pos - r.Start;
    Runs.InsertAt(i + 1, tail);
}

void GMvTextParagraph::MergeRunsAround(UPInt index)
{
    if (index + 1 < Runs.GetSize()) {
        Run& a = Runs[index];
        const Run& b = Runs[index + 1];
        // Runs join only when adjacent and sharing one format pointer; equal but separate formats
        // stay apart.
        if (a.End() == b.Start && a.Format == b.Format) {
            a.Length += b.Length;
            Runs.RemoveAt(index + 1);
        }
    }
    // Bounds are checked again because the first merge may have shortened Runs.
    if (index > 0 && index < Runs.GetSize()) {
        Run& a = Runs[index - 1];
        const Run& b = Runs[index];
        if (a.End() == b.Start && a.Format == b.Format) {
            a.Length += b.Length;
            Runs.RemoveAt(index);
        }
    }
}

void GMvTextParagraph::PutRun(UInt32 pos, UInt32 n, GMvTextFormat* format)
{
    if (n == 0)
        return;
    // format is held here because a run the removal below drops may be its only owner.
    GPtr<GMvTextFormat> keep(format);
    SplitRunAt(pos);
    SplitRunAt(pos + n);
    UPInt first = FindRunAfter(pos);
    UPInt last = first;
    // After both splits, every run from first that starts before pos + n lies wholly inside the
    // range.
    while (last < Runs.GetSize() && (UInt32)Runs[last].Start < pos + n)
        ++last;
    Runs.RemoveMultipleAt(first, last - first);
    Runs.InsertAt(first, Run{(SInt32)pos, (SInt32)n, keep});
    MergeRunsAround(first);
}

void GMvTextParagraph::CutRuns(UInt32 pos, UInt32 n)
{
    if (n == 0)
        return;
    UInt32 end = pos + n;
    UPInt i = FindRunAfter(pos);
    UPInt joinAt = i;
    while (i < Runs.GetSize()) {
        Run& r = Runs[i];
        UInt32 rs = (UInt32)r.Start, re = (UInt32)r.End();
        // Runs past the cut only shift: runs [2,10) and [12,15) cut at pos 4 with n 3 become [2,7)
        // and [9,12).
        if (rs >= end) {
            r.Start -= (SInt32)n;
            ++i;
            continue;
        }
        // The run overlaps [pos, end): keep what lies outside.
        UInt32 keepBefore = rs < pos ? pos - rs : 0;
        UInt32 keepAfter = re > end ? re - end : 0;
        if (keepBefore + keepAfter == 0) {
            Runs.RemoveAt(i);
            continue;
        }
        r.Start = (SInt32)(rs < pos ? rs : pos);
        r.Length = (SInt32)(keepBefore + keepAfter);
        ++i;
    }
    // The runs that now touch at pos join when they hold the same format.
    if (!Runs.IsEmpty())
        MergeRunsAround(joinAt < Runs.GetSize() ? joinAt : Runs.GetSize() - 1);
}
