/*
 * Keeps a text field's characters as an owned array of paragraphs and edits it in place.
 * Appending, inserting and removing text split or join paragraphs at CR and LF and store each
 * break as the text's own end character. RenumberFrom then rewrites the start positions, and
 * EnsureTerminator restores the last paragraph's closing NUL. Formats are interned through a
 * shared allocator, and the text and paragraph defaults are used whenever none is given. The
 * virtual On hooks run before the changes they announce, so an overriding view can react.
 */
#include "Gmv/Text/GMvStyledText.h"

#include "Gmv/Text/GMvTextDecode.h"

#include <cstring>

namespace {

// Both CR and LF end a paragraph on input; what is stored afterwards is the end character.
bool IsBreak(wchar16 c) { return c == 13 || c == 10; }

// Null gives 0, a non-negative length is taken as given, and a negative one counts up to the
// terminating 0.
UPInt WideLength(const wchar16* text, SPInt length)
{
    if (!text)
        return 0;
    if (length >= 0)
        return (UPInt)length;
    UPInt n = 0;
    while (text[n])
        ++n;
    return n;
}

} // namespace

GMvStyledText::GMvStyledText(GMvTextAllocator* allocator) : pAllocator(allocator)
{
    // Without an allocator the text makes its own; the defaults are interned so paragraphs can
    // point at them.
    if (!pAllocator)
        pAllocator = GPtr<GMvTextAllocator>::Adopt(new GMvTextAllocator());
    pDefaultParagraphFormat = pAllocator->AllocateParagraphFormat(GMvTextParagraphFormat());
    pDefaultTextFormat = pAllocator->AllocateTextFormat(GMvTextFormat());
}

GMvStyledText::~GMvStyledText()
{
    // Paragraphs are owned and freed here.
    for (GMvTextParagraph* p : Paragraphs)
        delete p;
}

GMvTextAllocator* GMvStyledText::GetAllocator()
{
    return pAllocator;
}

// ---- paragraphs ---------------------------------------------------------------------

GMvTextParagraphFormat* GMvStyledText::InternParagraphFormat(const GMvTextParagraphFormat* format)
{
    // Null means the default paragraph format; anything else is interned through the allocator.
    if (!format)
        return pDefaultParagraphFormat;
    return pAllocator->AllocateParagraphFormat(*format);
}

GMvTextParagraph* GMvStyledText::InsertNewParagraph(UPInt index, GMvTextParagraphFormat* interned)
{
    // The start position is left for the caller to set, usually through RenumberFrom; if the
    // insert fails, the paragraph is freed and null returned.
    auto* p = new GMvTextParagraph(pAllocator);
    p->SetFormatPtr(interned ? interned : pDefaultParagraphFormat.GetPtr());
    if (!Paragraphs.InsertAt(index, p)) {
        delete p;
        return nullptr;
    }
    return p;
}

GMvTextParagraph* GMvStyledText::AppendNewParagraph(const GMvTextParagraphFormat* format)
{
    GMvTextParagraph* last = GetLastParagraph();
    GMvTextParagraph* p = InsertNewParagraph(Paragraphs.GetSize(), InternParagraphFormat(format));
    // Placing it right after the old last paragraph keeps StartPos valid without a renumber.
    if (p && last)
        p->SetStartPos(last->GetStartPos() + last->GetLength());
    return p;
}

void GMvStyledText::DeleteParagraph(UPInt index)
{
    // Start positions after index are not updated here; callers renumber afterwards.
    delete Paragraphs[index];
    Paragraphs.RemoveAt(index);
}

void GMvStyledText::RenumberFrom(UPInt index)
{
    // Continues from the end of the paragraph before index: lengths 5, 3 and 0 from index 0 give
    // starts 0, 5 and 8.
    UPInt pos = 0;
    if (index > 0 && index <= Paragraphs.GetSize())
        pos = Paragraphs[index - 1]->GetStartPos() + Paragraphs[index - 1]->GetLength();
    for (UPInt i = index; i < Paragraphs.GetSize(); ++i) {
        Paragraphs[i]->SetStartPos((UInt32)pos);
        pos += Paragraphs[i]->GetLength();
    }
}

void GMvStyledText::EnsureTerminator(const GMvTextFormat* format)
{
    if (GMvTextParagraph* last = GetLastParagraph())
        last->EnsureTerminator(format);
}

SPInt GMvStyledText::FindParagraph(UPInt pos, UPInt* offset) const
{
    // Binary search over start positions, which never decrease.
    UPInt lo = 0, hi = Paragraphs.GetSize();
    while (lo < hi) {
        UPInt mid = (lo + hi) / 2;
        const GMvTextParagraph* p = Paragraphs[mid];
        UPInt start = p->GetStartPos();
        if (pos < start) {
            hi = mid;
        } else if (pos == start || pos < start + p->GetLength()) {
            // An empty paragraph at pos matches; a non-empty one before it wins.
            if (pos == start && p->GetLength() == 0 && mid > 0 && Paragraphs[mid - 1]->GetStartPos() == start) {
                hi = mid;
                continue;
            }
            if (offset)
                *offset = pos - start;
            return (SPInt)mid;
        } else {
            lo = mid + 1;
        }
    }
    // Reached for pos at or past the end of a non-empty last paragraph, e.g. pos 5 in "ab\ncd".
    return -1;
}

SPInt GMvStyledText::FindParagraphForInsert(UPInt pos, UPInt* offset) const
{
    if (Paragraphs.IsEmpty())
        return -1;
    SPInt i = FindParagraph(pos, offset);
    if (i >= 0)
        return i;
    // A position at or past the last paragraph's start lands on it, with the offset at its end,
    // ready for appending.
    const GMvTextParagraph* last = Paragraphs.Back();
    if (pos >= last->GetStartPos()) {
        if (offset)
            *offset = last->GetLength();
        return (SPInt)Paragraphs.GetSize() - 1;
    }
    return -1;
}

// ---- content ------------------------------------------------------------------------

UPInt GMvStyledText::GetLength() const
{
    const GMvTextParagraph* last = GetLastParagraph();
    // Relies on the StartPos invariant: the last paragraph's start plus its length.
    return last ? last->GetStartPos() + last->GetLength() : 0;
}

void GMvStyledText::GetText(GString* out) const
{
    out->Clear();
    // GetLength leaves out the last paragraph's NUL, so it is not appended.
    for (const GMvTextParagraph* p : Paragraphs)
        out->AppendString(p->GetText(), (SPInt)p->GetLength());
}

void GMvStyledText::GetText(garray<wchar16>* out, UPInt start, SPInt end) const
{
    UPInt total = GetLength();
    // A negative or too large end clamps to the length; a start past the end gives an empty
    // result.
    UPInt e = (end < 0 || (UPInt)end > total) ? total : (UPInt)end;
    if (start > e)
        start = e;
    // One extra element for the closing 0.
    if (!out->Resize(e - start + 1))
        return;
    UPInt n = 0;
    for (const GMvTextParagraph* p : Paragraphs) {
        UPInt ps = p->GetStartPos(), pe = ps + p->GetLength();
        // Paragraphs "ab\n" at 0 and "cd" at 3 with range [1, 4) give "b\n" from the first and "c"
        // from the second.
        if (pe <= start || ps >= e)
            continue;
        UPInt from = start > ps ? start - ps : 0;
        UPInt to = (e < pe ? e : pe) - ps;
        std::memcpy(out->GetDataPtr() + n, p->GetText() + from, (to - from) * sizeof(wchar16));
        n += to - from;
    }
    (*out)[n] = 0;
}

void GMvStyledText::Clear()
{
    for (GMvTextParagraph* p : Paragraphs)
        delete p;
    Paragraphs.Clear();
    // The CR end-character flag survives; only the URL mark is reset.
    TextFlags &= ~Flag_UrlSeen;
}

void GMvStyledText::SetText(const char* utf8, SPInt byteLength)
{
    Clear();
    // With separateCRLF true, CR LF makes two breaks with an empty paragraph between them.
    AppendText(utf8, byteLength, true, pDefaultTextFormat, pDefaultParagraphFormat);
}

void GMvStyledText::SetText(const wchar16* text, SPInt length)
{
    Clear();
    AppendText(text, length, true, pDefaultTextFormat, pDefaultParagraphFormat);
}

UPInt GMvStyledText::AppendText(const char* utf8, SPInt byteLength, bool separateCRLF, const GMvTextFormat* format,
                                const GMvTextParagraphFormat* paraFormat)
{
    const GMvTextParagraph* last = GetLastParagraph();
    // The hook gets the last paragraph's start and the UTF-8 byte count, which is strlen when
    // byteLength is negative.
    OnInsertingText(last ? last->GetStartPos() : 0, byteLength < 0 ? (utf8 ? std::strlen(utf8) : 0) : (UPInt)byteLength,
                    utf8);
    garray<wchar16> wide;
    if (!GMv_DecodeUtf8Text(&wide, utf8, byteLength))
        return 0;
    // Leaves out the decoded array's last element, its closing 0; a failed decode returns 0 after
    // the hook has already run.
    return AppendWide(wide.GetDataPtr(), wide.GetSize() - 1, separateCRLF, format, paraFormat);
}

UPInt GMvStyledText::AppendText(const wchar16* text, SPInt length, bool separateCRLF, const GMvTextFormat* format,
                                const GMvTextParagraphFormat* paraFormat)
{
    UPInt n = WideLength(text, length);
    const GMvTextParagraph* last = GetLastParagraph();
    // Unlike the UTF-8 overload, the hook gets the length in characters.
    OnInsertingString(last ? last->GetStartPos() : 0, n, text);
    return AppendWide(text, n, separateCRLF, format, paraFormat);
}

UPInt GMvStyledText::AppendWide(const wchar16* text, UPInt length, bool separateCRLF, const GMvTextFormat* format,
                                const GMvTextParagraphFormat* paraFormat)
{
    if (!format)
        format = pDefaultTextFormat;
    GMvTextParagraphFormat* interned = InternParagraphFormat(paraFormat);
    GMvTextParagraph* p = GetLastParagraph();
    if (!p)
        p = AppendNewParagraph(interned);
    if (!p)
        return 0;
    // The old NUL is dropped so new characters follow the text; EnsureTerminator at the end puts
    // one back.
    p->RemoveTerminator();
    // Renumbering from the paragraph appended to also covers every paragraph added after it.
    const UPInt firstIndex = Paragraphs.GetSize() - 1;
    const wchar16 endChar = GetEndChar();
    UPInt added = 0;
    bool lastWasCR = false;
    UPInt i = 0;
    // Stops at length or at the first 0 in text, whichever comes first.
    while (i < length && text[i]) {
        if (!separateCRLF && lastWasCR && text[i] == 10) {
            lastWasCR = false;
            ++i;
            continue;  // CR LF make one break
        }
        // Each pass takes one run up to a break. With separateCRLF false, "a\r\nb" gives "a" plus
        // the end character, then "b", adding 3. With it true, the LF also makes an empty
        // paragraph, adding 4.
        UPInt segEnd = i;
        while (segEnd < length && text[segEnd] && !IsBreak(text[segEnd]))
            ++segEnd;
        bool ended = segEnd < length && IsBreak(text[segEnd]);
        UInt32 at = p->GetSize();
        p->InsertText(text + i, at, (SPInt)(segEnd - i));
        // The break character itself is not stored; the end character replaces it, so CR and LF
        // input both follow the text's convention.
        if (ended)
            p->InsertText(&endChar, p->GetSize(), 1);
        // The format covers the new run from at to the paragraph's end.
        p->ApplyTextFormat(*format, at, -1);
        added += segEnd - i + (ended ? 1 : 0);
        // A run without a break is the last one; a break as the final character leaves a new empty
        // paragraph last.
        if (!ended)
            break;
        lastWasCR = text[segEnd] == 13;
        i = segEnd + 1;
        GMvTextParagraph* next = InsertNewParagraph(Paragraphs.GetSize(), interned);
        if (!next)
            break;
        p = next;
    }
    RenumberFrom(firstIndex);
    // The NUL goes back on whichever paragraph is now last, under the given format.
    p->EnsureTerminator(format);
    if (format->HasUrl())
        SetUrlSeen();
    return added;
}

UPInt GMvStyledText::InsertText(const wchar16* text, UPInt pos, SPInt length, bool separateCRLF,
                                GMvTextFormat* format, GMvTextParagraphFormat* paraFormat)
{
    UPInt n = WideLength(text, length);
    // An empty or null text changes nothing and fires no hook.
    if (n == 0)
        return 0;
    UPInt total = GetLength();
    if (pos > total)
        pos = total;
    OnInsertingString(pos, n, text);
    // A text with no paragraphs gets one first, with paraFormat or the default.
    if (Paragraphs.IsEmpty() && !AppendNewParagraph(paraFormat))
        return 0;
    UPInt offset = 0;
    // A position at the end falls back to the last paragraph, with the offset at its end.
    SPInt index = FindParagraphForInsert(pos, &offset);
    GMvTextParagraph* p = Paragraphs[(UPInt)index];
    // Only an empty paragraph takes the new paragraph format.
    if (p->GetLength() == 0 && paraFormat)
        p->SetFormat(*paraFormat);
    const UPInt firstIndex = (UPInt)index;
    const wchar16 endChar = GetEndChar();
    UPInt inserted = 0;
    bool lastWasCR = false;
    UPInt i = 0;
    while (i < n && text[i]) {
        if (!separateCRLF && lastWasCR && text[i] == 10) {
            lastWasCR = false;
            ++i;
            continue;
        }
        UPInt segEnd = i;
        while (segEnd < n && text[segEnd] && !IsBreak(text[segEnd]))
            ++segEnd;
        bool ended = segEnd < n && IsBreak(text[segEnd]);
        if (!ended) {
            p->InsertText(text + i, (UInt32)offset, (SPInt)(segEnd - i), format);
            inserted += segEnd - i;
            break;
        }
        // Split: the tail after the insertion point moves to a new paragraph.
        GMvTextParagraph* tail = InsertNewParagraph((UPInt)index + 1, p->GetFormat());
        if (!tail)
            break;
        // The tail is copied before inserting, while offset still marks the split. With "hello\n",
        // offset 2 and text "X\nY", the tail gets "llo\n" and the paragraph becomes "heX\nllo\n".
        // Dropping its last 4 characters leaves "heX\n", and "Y" then goes to the front of the
        // tail.
        tail->Copy(*p, (UInt32)offset, 0, p->GetSize() - (UInt32)offset);
        UInt32 tailSize = p->GetSize() - (UInt32)offset;
        p->InsertText(text + i, (UInt32)offset, (SPInt)(segEnd - i), format);
        p->InsertText(&endChar, (UInt32)offset + (UInt32)(segEnd - i), 1, format);
        // Counted from the end because the inserted text pushed the old tail to the right.
        p->Remove(p->GetSize() - tailSize, -1);
        inserted += segEnd - i + 1;
        lastWasCR = text[segEnd] == 13;
        i = segEnd + 1;
        ++index;
        p = tail;
        offset = 0;
    }
    RenumberFrom(firstIndex);
    // The defaults, not format, cover a restored NUL.
    EnsureTerminator(pDefaultTextFormat);
    if (format && format->HasUrl())
        SetUrlSeen();
    return inserted;
}

void GMvStyledText::Remove(UPInt pos, SPInt length)
{
    UPInt total = GetLength();
    // A position at or past the end removes nothing; a negative or too large length runs to the
    // end.
    if (pos >= total)
        return;
    UPInt remaining = (length < 0 || (UPInt)length > total - pos) ? total - pos : (UPInt)length;
    if (remaining == 0)
        return;
    OnRemovingText(pos, remaining);
    UPInt offset = 0;
    SPInt found = FindParagraph(pos, &offset);
    if (found < 0)
        return;
    UPInt index = (UPInt)found;
    GMvTextParagraph* first = Paragraphs[index];
    UPInt len = first->GetLength();
    // take is what the first paragraph can give from offset to its end, end character included.
    UPInt take = remaining < len - offset ? remaining : len - offset;
    // Removing the first paragraph's end character means the rest of the following text has to
    // join it.
    bool joining = take > 0 && offset + take == len && index + 1 < Paragraphs.GetSize();
    // Remove takes a start and an end index, not a count.
    first->Remove((UInt32)offset, (SPInt)(offset + take));
    remaining -= take;
    UPInt next = index + 1;
    bool joined = false;
    while (remaining > 0 && next < Paragraphs.GetSize()) {
        GMvTextParagraph* q = Paragraphs[next];
        UPInt qlen = q->GetLength();
        // Paragraphs covered whole are deleted outright.
        if (remaining >= qlen) {
            OnRemovingParagraph(q);
            remaining -= qlen;
            DeleteParagraph(next);
            continue;
        }
        if (joining) {
            // The part of q after the removed characters is appended to first: "ab\n","cd\n","ef"
            // with Remove(1, 3) leaves "ad\n","ef".
            first->Copy(*q, (UInt32)remaining, first->GetSize(), q->GetSize() - (UInt32)remaining);
            OnRemovingParagraph(q);
            DeleteParagraph(next);
            joined = true;
        }
        remaining = 0;
        break;
    }
    // Reached when the removal ends exactly at a paragraph boundary: Remove(1, 5) on that text
    // deletes "cd\n" whole and then joins "ef", giving "aef".
    if (joining && !joined && next < Paragraphs.GetSize()) {
        GMvTextParagraph* q = Paragraphs[next];
        if (q->GetSize() > 0)
            first->Copy(*q, 0, first->GetSize(), q->GetSize());
        OnRemovingParagraph(q);
        DeleteParagraph(next);
    }
    RenumberFrom(index);
    EnsureTerminator(nullptr);
}

UPInt GMvStyledText::InsertStyled(const GMvStyledText& source, UPInt pos, SPInt length)
{
    UPInt srcLength = source.GetLength();
    // A negative or too large length copies the whole source.
    UPInt n = (length < 0 || (UPInt)length > srcLength) ? srcLength : (UPInt)length;
    if (n == 0 || source.Paragraphs.IsEmpty())
        return 0;
    UPInt total = GetLength();
    if (pos > total)
        pos = total;
    OnInsertingStyled(pos, n, &source);
    // Both hooks fire, the second with an empty text.
    OnInsertingText(pos, 0, "");
    if (Paragraphs.IsEmpty() && !AppendNewParagraph(nullptr))
        return 0;
    UPInt offset = 0;
    UPInt index = (UPInt)FindParagraphForInsert(pos, &offset);
    const UPInt firstIndex = index;
    GMvTextParagraph* target = Paragraphs[index];
    const wchar16 endChar = GetEndChar();
    auto internPara = [&](const GMvTextParagraph* sp) -> GMvTextParagraphFormat* {
        if (!sp->GetFormat())
            return pDefaultParagraphFormat;
        // Formats are shared by pointer when both texts use one allocator; otherwise they are
        // interned into this one.
        return source.pAllocator == pAllocator ? sp->GetFormat() : pAllocator->AllocateParagraphFormat(*sp->GetFormat());
    };
    auto fixEndChar = [&](GMvTextParagraph* p, UInt32 at) {
        // Replaces a CR or LF that differs from this text's end character, keeping the format of
        // the character before it, or none at offset 0.
        wchar16 c = p->GetCharAt(at);
        if (IsBreak(c) && c != endChar) {
            p->Remove(at, at + 1);
            GMvTextFormat* f = at > 0 ? p->GetTextFormatPtr(at - 1) : nullptr;
            p->InsertText(&endChar, at, 1, f);
        }
    };

    const GMvTextParagraph* first = source.Paragraphs[0];
    // No split is needed when the count stops short of the first source paragraph's end, when the
    // source has a single paragraph, or when the last counted character is not a break.
    if (n <= first->GetLength() && (n < first->GetLength() || source.Paragraphs.GetSize() == 1 ||
                                     !IsBreak(first->GetCharAt((UInt32)n - 1)))) {
        // Within one source paragraph.
        target->Copy(*first, 0, (UInt32)offset, (UInt32)n);
        // Inserting at a paragraph's start hands it the source paragraph's format.
        if (offset == 0)
            target->SetFormatPtr(internPara(first));
    } else {
        // Otherwise the target splits. Its rest from offset moves to tail, and the first source
        // paragraph with its break fills the target. Whole middle paragraphs go in between, and a
        // final partial piece goes to the front of tail.
        GMvTextParagraph* tail = InsertNewParagraph(index + 1, target->GetFormat());
        if (!tail)
            return 0;
        tail->Copy(*target, (UInt32)offset, 0, target->GetSize() - (UInt32)offset);
        target->Remove((UInt32)offset, -1);
        target->Copy(*first, 0, (UInt32)offset, first->GetLength());
        fixEndChar(target, target->GetSize() - 1);
        if (offset == 0 && first->GetFormat())
            target->SetFormat(*first->GetFormat());
        UPInt left = n - first->GetLength();
        UPInt at = index + 1;
        for (UPInt s = 1; s < source.Paragraphs.GetSize() && left > 0; ++s) {
            const GMvTextParagraph* sp = source.Paragraphs[s];
            UPInt slen = sp->GetLength();
            // The source's last paragraph is never copied whole; any part of it merges into tail.
            bool whole = left >= slen && s + 1 < source.Paragraphs.GetSize();
            if (whole) {
                GMvTextParagraph* copy = InsertNewParagraph(at++, internPara(sp));
                if (!copy)
                    break;
                copy->Copy(*sp, 0, 0, (UInt32)slen);
                fixEndChar(copy, copy->GetSize() - 1);
                left -= slen;
                continue;
            }
            UPInt part = left < slen ? left : slen;
            tail->Copy(*sp, 0, 0, (UInt32)part);
            // tail takes the format of the source paragraph whose piece now starts it.
            if (sp->GetFormat())
                tail->SetFormat(*sp->GetFormat());
            left = 0;
        }
    }
    RenumberFrom(firstIndex);
    EnsureTerminator(pDefaultTextFormat);
    if (source.IsUrlSeen())
        SetUrlSeen();
    return n;
}

void GMvStyledText::CopyRangeTo(GMvStyledText* dest, UPInt start, SPInt end) const
{
    // dest's content is discarded first, and its own end character is used for copied breaks.
    dest->Clear();
    dest->OnInsertingText(0, 0, "");
    UPInt total = GetLength();
    UPInt e = (end < 0 || (UPInt)end > total) ? total : (UPInt)end;
    if (start > e)
        start = e;
    const wchar16 destEnd = dest->GetEndChar();
    GMvTextParagraph* lastCopy = nullptr;
    bool endedWithBreak = false;
    UPInt offset = 0;
    SPInt first = FindParagraphForInsert(start, &offset);
    // When no paragraph is found for start, no paragraph is created.
    for (UPInt k = first < 0 ? Paragraphs.GetSize() : (UPInt)first; k < Paragraphs.GetSize(); ++k) {
        const GMvTextParagraph* p = Paragraphs[k];
        UPInt ps = p->GetStartPos(), len = p->GetLength();
        // Only the first paragraph starts at offset; each one is cut at e.
        UPInt from = k == (UPInt)first ? offset : 0;
        UPInt to = e - ps < len ? e - ps : len;
        GMvTextParagraphFormat* pf = p->GetFormat();
        // Formats are interned again only when dest uses a different allocator.
        if (pf && dest->pAllocator != pAllocator)
            pf = dest->pAllocator->AllocateParagraphFormat(*pf);
        lastCopy = dest->InsertNewParagraph(dest->Paragraphs.GetSize(), pf);
        if (!lastCopy)
            return;
        lastCopy->Copy(*p, (UInt32)from, 0, (UInt32)(to - from));
        endedWithBreak = to > from && IsBreak(p->GetCharAt((UInt32)to - 1));
        // A copied break is swapped for dest's end character, keeping the format it had.
        if (endedWithBreak && p->GetCharAt((UInt32)to - 1) != destEnd) {
            UInt32 at = lastCopy->GetSize() - 1;
            GMvTextFormat* f = lastCopy->GetTextFormatPtr(at);
            lastCopy->Remove(at, at + 1);
            lastCopy->InsertText(&destEnd, at, 1, f);
        }
        // Stops after the paragraph holding e.
        if (ps + len >= e)
            break;
    }
    // A range ending right after a break gets an empty last paragraph, so the break stays a
    // separator.
    if (lastCopy && endedWithBreak)
        dest->InsertNewParagraph(dest->Paragraphs.GetSize(), lastCopy->GetFormat());
    dest->RenumberFrom(0);
    dest->EnsureTerminator(dest->pDefaultTextFormat);
    if (IsUrlSeen())
        dest->SetUrlSeen();
}

GPtr<GMvStyledText> GMvStyledText::CopyRange(UPInt start, SPInt end) const
{
    // The copy shares this allocator, so formats are shared by pointer; the end-character flag is
    // set before copying so breaks keep this text's convention.
    GPtr<GMvStyledText> copy = GPtr<GMvStyledText>::Adopt(new GMvStyledText(pAllocator));
    copy->SetCREndChar(IsCREndChar());
    CopyRangeTo(copy, start, end);
    return copy;
}

// ---- formats ------------------------------------------------------------------------

void GMvStyledText::SetTextFormat(const GMvTextFormat& format, UPInt start, SPInt end)
{
    UPInt total = GetLength();
    UPInt e = (end < 0 || (UPInt)end > total) ? total : (UPInt)end;
    // A start past the end changes nothing; an empty range still reaches the paragraph holding
    // start.
    if (start > e)
        return;
    UPInt offset = 0;
    SPInt i = FindParagraphForInsert(start, &offset);
    if (i < 0)
        return;
    for (UPInt k = (UPInt)i; k < Paragraphs.GetSize(); ++k) {
        GMvTextParagraph* p = Paragraphs[k];
        UPInt ps = p->GetStartPos(), len = p->GetLength();
        // The first paragraph is always processed; later ones only while they start before e.
        if (k != (UPInt)i && ps >= e)
            break;
        UPInt from = k == (UPInt)i ? offset : 0;
        UPInt to = e - ps < len ? e - ps : len;
        // A range that reaches the paragraph's length takes its NUL along.
        p->ApplyTextFormat(format, (UInt32)from, to == len ? -1 : (SPInt)to);
    }
    if (format.HasUrl())
        SetUrlSeen();
}

void GMvStyledText::SetParagraphFormat(const GMvTextParagraphFormat& format, UPInt start, SPInt end)
{
    UPInt total = GetLength();
    UPInt e = (end < 0 || (UPInt)end > total) ? total : (UPInt)end;
    if (start > e)
        return;
    SPInt i = FindParagraphForInsert(start);
    if (i < 0)
        return;
    // Every paragraph the range touches (an empty range: the one holding start).
    for (UPInt k = (UPInt)i; k < Paragraphs.GetSize(); ++k) {
        GMvTextParagraph* p = Paragraphs[k];
        if (k != (UPInt)i && p->GetStartPos() >= e)
            break;
        p->SetFormat(format);
    }
}

void GMvStyledText::GetFormats(GMvTextFormat* format, GMvTextParagraphFormat* paraFormat, UPInt start,
                               SPInt end) const
{
    UPInt total = GetLength();
    UPInt e = (end < 0 || (UPInt)end > total) ? total : (UPInt)end;
    bool anyText = false, anyPara = false;
    for (const GMvTextParagraph* p : Paragraphs) {
        UPInt ps = p->GetStartPos(), pe = ps + p->GetLength();
        // Only paragraphs overlapping [start, e) contribute, so an empty range leaves both outputs
        // unwritten.
        if (pe <= start || ps >= e)
            continue;
        UPInt from = start > ps ? start - ps : 0;
        UPInt to = (e < pe ? e : pe) - ps;
        if (format) {
            GMvTextFormat part;
            // Each contribution is intersected with the earlier ones, so only attributes shared
            // across the range survive.
            if (p->GetTextFormat(&part, (UInt32)from, (UInt32)to)) {
                *format = anyText ? format->Intersection(part) : part;
                anyText = true;
            }
        }
        // A paragraph format counts only for paragraphs starting inside the range.
        if (paraFormat && from == 0 && p->GetFormat()) {
            *paraFormat = anyPara ? paraFormat->Intersection(*p->GetFormat()) : *p->GetFormat();
            anyPara = true;
        }
    }
}

bool GMvStyledText::GetFormatPtrs(GMvTextFormat** format, GMvTextParagraphFormat** paraFormat, UPInt pos) const
{
    UPInt offset = 0;
    // pos at the end of a non-empty last paragraph finds nothing, giving the defaults and false.
    SPInt i = FindParagraph(pos, &offset);
    GMvTextFormat* f = nullptr;
    GMvTextParagraphFormat* pf = nullptr;
    if (i >= 0) {
        f = Paragraphs[(UPInt)i]->GetTextFormatPtr((UInt32)offset);
        pf = Paragraphs[(UPInt)i]->GetFormat();
    }
    if (format)
        *format = f ? f : pDefaultTextFormat.GetPtr();
    if (paraFormat)
        *paraFormat = pf ? pf : pDefaultParagraphFormat.GetPtr();
    return i >= 0;
}

void GMvStyledText::SetDefaultTextFormat(const GMvTextFormat& format)
{
    // The default never keeps an image; a copy without one is interned instead.
    if (format.GetImageDesc()) {
        GMvTextFormat copy(format);
        copy.SetImageDesc(nullptr);
        pDefaultTextFormat = pAllocator->AllocateTextFormat(copy);
    } else {
        pDefaultTextFormat = pAllocator->AllocateTextFormat(format);
    }
}

void GMvStyledText::SetDefaultTextFormatPtr(GMvTextFormat* interned)
{
    // An interned format with an image goes through the copying path; null is ignored.
    if (interned && interned->GetImageDesc())
        SetDefaultTextFormat(*interned);
    else if (interned)
        pDefaultTextFormat = interned;
}

void GMvStyledText::SetDefaultParagraphFormat(const GMvTextParagraphFormat& format)
{
    pDefaultParagraphFormat = pAllocator->AllocateParagraphFormat(format);
}

void GMvStyledText::SetDefaultParagraphFormatPtr(GMvTextParagraphFormat* interned)
{
    // Null leaves the default unchanged.
    if (interned)
        pDefaultParagraphFormat = interned;
}
