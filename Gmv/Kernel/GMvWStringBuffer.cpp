/*
 * Implements the UTF-16 text buffer. Text stays in the caller's reserve while it fits with its
 * terminator, and otherwise moves to an exactly sized heap block. Resize is the only place storage
 * changes; both SetString forms size the text through it and then fill it.
 */
#include "Gmv/Kernel/GMvWStringBuffer.h"
#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GStd.h"
#include "Gmv/Kernel/GUTF8Util.h"

#include <cstring>

const wchar16 GMvWStringBuffer::kEmpty[1] = {0};

GMvWStringBuffer::GMvWStringBuffer(wchar16* reserve, UPInt reserveSize)
    : pText(reserveSize ? reserve : nullptr), pReserve(reserve), ReserveSize(reserve ? reserveSize : 0)
{
    if (pText)
        pText[0] = 0;
}

GMvWStringBuffer::~GMvWStringBuffer()
{
    if (pText && pText != pReserve)
        GMemory::Free(pText);
}

bool GMvWStringBuffer::Resize(UPInt length)
{
    // A length fits when it leaves room for the terminator: with a reserve of 8, lengths up to 7
    // stay in place.
    UPInt room = pText == pReserve ? ReserveSize : HeapCapacity;
    if (pText && length < room) {
        pText[length] = 0;
        Length = length;
        return true;
    }
    if (length >= ((UPInt)1 << 30))
        return false;
    wchar16* fresh = static_cast<wchar16*>(GMemory::Alloc((length + 1) * sizeof(wchar16)));
    if (!fresh)
        return false;
    // The old text up to the new length is kept and terminated both at its end and at the new
    // length; the reserve is never freed.
    UPInt keep = Length < length ? Length : length;
    if (pText)
        std::memcpy(fresh, pText, keep * sizeof(wchar16));
    fresh[keep] = 0;
    fresh[length] = 0;
    if (pText && pText != pReserve)
        GMemory::Free(pText);
    pText = fresh;
    HeapCapacity = length + 1;
    Length = length;
    return true;
}

bool GMvWStringBuffer::SetString(const wchar16* text, SPInt length)
{
    if (!text)
        return Resize(0);
    // A negative length means the text is zero-terminated.
    UPInt n = length < 0 ? G_wcslen(text) : (UPInt)length;
    if (text >= pText && pText && text < pText + Length + 1) {
        // Source inside our own text: shrinking in place is always safe.
        std::memmove(pText, text, n * sizeof(wchar16));
        return Resize(n);
    }
    if (!Resize(n))
        return false;
    std::memcpy(pText, text, n * sizeof(wchar16));
    pText[n] = 0;
    return true;
}

bool GMvWStringBuffer::SetString(const char* utf8, SPInt byteLength)
{
    if (!utf8)
        return Resize(0);
    SPInt n = GUTF8Util::GetLength(utf8, byteLength);
    if (!Resize((UPInt)n))
        return false;
    GUTF8Util::DecodeString(pText, utf8, n);
    return true;
}

void GMvWStringBuffer::StripTrailingNewLines()
{
    if (!pText)
        return;
    UPInt n = Length;
    // For 'ab' CR LF, length 4, the loop zeroes both and leaves length 2.
    if (n > 0 && pText[n - 1] == 0)
        --n;
    while (n > 0 && (pText[n - 1] == 10 || pText[n - 1] == 13)) {
        pText[--n] = 0;
    }
    Length = n;
}
