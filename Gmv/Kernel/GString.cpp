/*
 * Implements the copy-on-write UTF-8 string. pData points at the shared empty block, at the block
 * inside the object, or at a counted heap block from GMemory that starts with the cached hash
 * word. Writers go through PrepareWrite, SetLocal, SetData or Remove's private copy. These give
 * the string a block it alone writes, release what it held and clear the cached hash. GetLength
 * recounts any size without the one-byte flag and sets the flag when each character is one byte,
 * so later indices skip UTF-8 decoding.
 */
#include "Gmv/Kernel/GString.h"
#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GStd.h"
#include "Gmv/Kernel/GUTF8Util.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

// Constant-initialised: shared by every empty string, even in static
// constructors. Its hash word holds the hash of the empty text (the seed).
GString::BlockHead GString::EmptyHead(GString::HashSeed, GString::DataDesc::FullFlag);

// The shared empty block is never counted: every thread's empty strings
// would otherwise fight over its cache line.
void GString::DataDesc::Release()
{
    if (this == GString::EmptyData())
        return;
    // A sole owner frees at once: nobody else can add a reference meanwhile.
    if (RefCount.load(std::memory_order_acquire) == 1 || RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        GMemory::Free(&HashWord(this));
}


GString::DataDesc* GString::AllocData(UPInt capacity, UPInt size, SInt32 refCount)
{
    // The limit keeps capacity within the 31-bit size field. The allocation holds the hash word,
    // the header, capacity text bytes and a terminator; callers write the text themselves.
    if (capacity > DataDesc::SizeMask - 1)
        return nullptr;
    void* mem = GMemory::Alloc(offsetof(BlockHead, Desc) + offsetof(DataDesc, Data) + capacity + 1);
    if (!mem)
        return nullptr;
    BlockHead* head = new (mem) BlockHead(0, (UInt32)size);
    head->Desc.Capacity = (UInt32)capacity;
    head->Desc.RefCount.store(refCount, std::memory_order_relaxed);
    return &head->Desc;
}

void GString::SetData(DataDesc* data)
{
    DataDesc* old = pData;
    pData = data;
    // The in-object block belongs to this string and is not released here; the shared empty block
    // ignores Release.
    if (old != LocalData())
        old->Release();
}

void GString::SetLocal(const char* text, UPInt byteLength, UInt32 flag)
{
    // An unshared heap block is rewritten in place rather than being traded for the local block,
    // and memmove lets text overlap it.
    if (pData != LocalData() && pData != EmptyData() && pData->RefCount.load(std::memory_order_acquire) == 1) {
        // A heap block of our own keeps serving, as it would for a longer text.
        ForgetHash();
        std::memmove(pData->Data, text, byteLength);
        pData->Data[byteLength] = 0;
        pData->Size = (UInt32)byteLength | flag;
        return;
    }
    if (pData != LocalData()) {
        DataDesc* old = pData;
        pData = LocalData();
        old->Release();
    }
    Local.Hash.store(0, std::memory_order_relaxed);
    std::memmove(Local.Data, text, byteLength);
    Local.Data[byteLength] = 0;
    Local.Size = (UInt32)byteLength | flag;
    Local.Capacity = LocalCapacity;
    Local.RefCount.store(1, std::memory_order_relaxed);
}

// Shares a heap block, copies a local one.
void GString::CopyFrom(const GString& other)
{
    if (other.pData == pData)
        return;
    if (other.IsLocal()) {
        // A local text is copied byte for byte along with its one-byte flag, because another
        // object's local block cannot be shared.
        SetLocal(other.Local.Data, other.Local.Size & DataDesc::SizeMask, other.Local.Size & DataDesc::FullFlag);
        return;
    }
    if (other.pData != GString::EmptyData())
        other.pData->AddRef();
    SetData(other.pData);
}

GString::GString(const char* text, UPInt byteLength) : pData(EmptyData())
{
    if (text)
        Assign(text, byteLength);
}

GString::GString(const wchar16* text) : pData(EmptyData())
{
    *this = text;
}

GString::GString(GString&& other) noexcept : pData(EmptyData())
{
    *this = std::move(other);
}

void GString::AssignLong(const char* text, UPInt byteLength)
{
    if (byteLength == 0) {
        Clear();
        return;
    }
    // The new block's capacity is exactly the length; if allocation fails, the string keeps its
    // old text.
    DataDesc* data = AllocData(byteLength, byteLength, 1);
    if (!data)
        return;
    std::memcpy(data->Data, text, byteLength);
    data->Data[byteLength] = 0;
    SetData(data);
}

GString& GString::operator=(const char* text)
{
    // Null clears. A text inside our own block is copied into a temporary and then moved in,
    // because Assign could rewrite or release the block while reading from it.
    if (!text)
        Clear();
    else if (text >= pData->Data && text <= pData->Data + pData->GetSize())
        *this = GString(text); // the text lives in our own block
    else
        Assign(text, std::strlen(text));
    return *this;
}

GString& GString::operator=(const wchar16* text)
{
    if (!text) {
        Clear();
        return *this;
    }
    SPInt size = GUTF8Util::GetEncodeStringSize(text);
    if (size == 0) {
        Clear();
        return *this;
    }
    // Texts of up to LocalCapacity bytes are encoded on the stack and stored locally; longer ones
    // get a heap block of exactly their size.
    if ((UPInt)size <= LocalCapacity) {
        char local[LocalCapacity + 1];
        GUTF8Util::EncodeString(local, text);
        SetLocal(local, (UPInt)size, 0);
        return *this;
    }
    DataDesc* data = AllocData((UPInt)size, (UPInt)size, 1);
    if (!data)
        return *this;
    GUTF8Util::EncodeString(data->Data, text);
    SetData(data);
    return *this;
}

GString& GString::operator=(const GString& other)
{
    CopyFrom(other);
    return *this;
}

GString& GString::operator=(GString&& other) noexcept
{
    if (this == &other)
        return *this;
    // A local text cannot change hands, so it is copied and the source cleared. A heap block is
    // taken with its count unchanged, and the source is left empty without a release.
    if (other.IsLocal()) {
        CopyFrom(other);
        other.Clear();
    } else {
        DataDesc* taken = other.pData;
        other.pData = EmptyData();
        SetData(taken);
    }
    return *this;
}

void GString::Clear()
{
    if (pData != GString::EmptyData())
        SetData(EmptyData());
}

UPInt GString::GetLength() const
{
    // The length is counted while the flag is unset: "abc" (3 bytes, 3 characters) gets the flag,
    // while "é" (2 bytes, 1 character) does not and is counted again on each call.
    if (pData->IsFull())
        return pData->GetSize();
    UPInt n = (UPInt)GUTF8Util::GetLength(pData->Data, (SPInt)pData->GetSize());
    if (n == pData->GetSize())
        pData->Size |= DataDesc::FullFlag;
    return n;
}

UInt32 GString::GetCharAt(UPInt index) const
{
    if (pData->IsFull())
        return index < pData->GetSize() ? (UByte)pData->Data[index] : 0;
    const char* cursor = nullptr;
    return GetFirstCharAt(index, &cursor);
}

UInt32 GString::GetFirstCharAt(UPInt index, const char** cursor) const
{
    const char* p = pData->Data;
    if (pData->IsFull()) {
        // Past the end, the cursor is left on the terminator and 0 is returned; without the flag,
        // GetByteIndex turns the character index into a byte offset.
        if (index >= pData->GetSize()) {
            *cursor = p + pData->GetSize();
            return 0;
        }
        p += index;
    } else {
        p += GUTF8Util::GetByteIndex((SPInt)index, p, (SPInt)pData->GetSize());
    }
    UInt32 c = GUTF8Util::DecodeNextChar(&p);
    *cursor = p;
    return c;
}

UInt32 GString::GetNextChar(const char** cursor) const
{
    return GUTF8Util::DecodeNextChar(cursor);
}

char* GString::PrepareWrite(UPInt newSize, UPInt keep)
{
    if (newSize > DataDesc::SizeMask - 1)
        return nullptr;
    // There are three cases. A local or empty string that fits stays in, or moves to, the local
    // block. An unshared heap block grows in place or through Realloc and keeps all its bytes.
    // Anything else gets a new block holding the first keep bytes. Callers then write the bytes
    // and set Size.
    const bool local = pData == LocalData();
    if (local || pData == GString::EmptyData()) {
        if (newSize <= LocalCapacity) {
            if (!local) {
                Local.Hash.store(0, std::memory_order_relaxed);
                Local.Size = 0;
                Local.Capacity = LocalCapacity;
                Local.RefCount.store(1, std::memory_order_relaxed);
                Local.Data[0] = 0;
                pData = LocalData();
            }
            ForgetHash();
            return Local.Data;
        }
    } else if (pData->RefCount.load(std::memory_order_acquire) == 1) {
        if (newSize > pData->Capacity) {
            // Capacity doubles to leave room for later appends (20 bytes asks for 40), unless
            // doubling would pass the size limit.
            UPInt capacity = newSize * 2 > DataDesc::SizeMask - 1 ? newSize : newSize * 2;
            void* mem = GMemory::Realloc(&HashWord(pData), offsetof(BlockHead, Desc) + offsetof(DataDesc, Data) + capacity + 1);
            if (!mem)
                return nullptr;
            // Realloc may move the memory, so the descriptor is found again from the returned
            // start.
            pData = &static_cast<BlockHead*>(mem)->Desc;
            pData->Capacity = (UInt32)capacity;
        }
        ForgetHash();
        return pData->Data;
    }
    UPInt capacity = newSize * 2 > DataDesc::SizeMask - 1 ? newSize : newSize * 2;
    DataDesc* data = AllocData(capacity, 0, 1);
    if (!data)
        return nullptr;
    // The copy never exceeds either the old size or the new one, and the new block starts without
    // the one-byte flag.
    UPInt copy = keep;
    if (copy > pData->GetSize()) copy = pData->GetSize();
    if (copy > newSize) copy = newSize;
    std::memcpy(data->Data, pData->Data, copy);
    data->Data[copy] = 0;
    data->Size = (UInt32)copy;
    SetData(data);
    return pData->Data;
}

void GString::AppendBytesSlow(const char* text, UPInt byteLength, bool allOneByte)
{
    if (!text || byteLength == 0)
        return;
    // When appending part of our own text, it is copied first, because PrepareWrite may reallocate
    // or release the block it lives in.
    if (text >= pData->Data && text <= pData->Data + pData->Capacity) {
        GString copy(text, byteLength); // the text lives in our own block
        AppendBytes(copy.ToCStr(), byteLength, allOneByte);
        return;
    }
    UPInt oldSize = GetSize();
    // This is decided before PrepareWrite, which can replace the block with one lacking the flag.
    // The flag survives only when both the old text and the appended bytes are all one byte.
    bool keepFlag = allOneByte && pData->IsFull();
    char* dest = PrepareWrite(oldSize + byteLength, oldSize);
    if (!dest)
        return;
    std::memcpy(dest + oldSize, text, byteLength);
    dest[oldSize + byteLength] = 0;
    pData->Size = (UInt32)(oldSize + byteLength) | (keepFlag ? DataDesc::FullFlag : 0);
}

void GString::AppendChar(UInt32 ch)
{
    char buffer[8];
    SPInt n = 0;
    GUTF8Util::EncodeChar(buffer, &n, ch);
    // Only a character below 0x80 keeps the one-byte flag.
    AppendBytes(buffer, (UPInt)n, ch < 0x80);
}

void GString::AppendString(const char* text, SPInt byteLength)
{
    if (!text)
        return;
    UPInt n = byteLength < 0 ? std::strlen(text) : (UPInt)byteLength;
    AppendBytes(text, n, false);
}

void GString::AppendString(const wchar16* text, SPInt length)
{
    if (!text || length == 0)
        return;
    SPInt size = GUTF8Util::GetEncodeStringSize(text, length);
    if (size <= 0)
        return;
    char local[256];
    // Encoded sizes under 256 bytes use the stack buffer, which leaves room for a terminator;
    // larger ones use a heap buffer that is freed after the append.
    char* buffer = (UPInt)size < sizeof(local) ? local : static_cast<char*>(GMemory::Alloc((UPInt)size + 1));
    if (!buffer)
        return;
    GUTF8Util::EncodeString(buffer, text, length);
    AppendBytes(buffer, (UPInt)size, false);
    if (buffer != local)
        GMemory::Free(buffer);
}

GString& GString::operator+=(const GString& other)
{
    // When the source shares our block, the extra reference keeps it alive and, for a heap block,
    // makes it shared, so AppendBytes copies it before writing.
    if (other.pData == pData) {
        GString keep(other); // appending a string to itself: hold the block while ours changes
        AppendBytes(keep.ToCStr(), keep.GetSize(), keep.pData->IsFull());
    } else {
        AppendBytes(other.ToCStr(), other.GetSize(), other.pData->IsFull());
    }
    return *this;
}

GString GString::operator+(const char* text) const
{
    GString r(*this);
    r += text;
    return r;
}

GString GString::operator+(const GString& other) const
{
    GString r(*this);
    r += other;
    return r;
}

void GString::Resize(UPInt byteLength)
{
    UPInt oldSize = GetSize();
    if (byteLength == oldSize)
        return;
    // keep equals the new length, so shrinking "hello" to 3 leaves "hel"; the size is stored
    // without the one-byte flag.
    char* dest = PrepareWrite(byteLength, byteLength);
    if (!dest)
        return;
    // Terminate in every case: growing callers overwrite the new bytes anyway.
    dest[byteLength] = 0;
    pData->Size = (UInt32)byteLength;
}

void GString::Insert(const char* text, SPInt byteLength, UPInt index)
{
    if (!text)
        return;
    UPInt n = byteLength < 0 ? std::strlen(text) : (UPInt)byteLength;
    if (n == 0)
        return;
    if (text >= pData->Data && text <= pData->Data + pData->Capacity) {
        GString copy(text, n);
        Insert(copy.ToCStr(), (SPInt)n, index);
        return;
    }
    UPInt oldSize = GetSize();
    // This is the offset of the character at index, clamped to the end: inserting "XY" at 1 into
    // "abc" moves "bc" and its terminator to offset 3, giving "aXYbc".
    UPInt offset = pData->IsFull() ? index
                                   : (UPInt)GUTF8Util::GetByteIndex((SPInt)index, pData->Data, (SPInt)oldSize);
    if (offset > oldSize)
        offset = oldSize;
    char* dest = PrepareWrite(oldSize + n, oldSize);
    if (!dest)
        return;
    std::memmove(dest + offset + n, dest + offset, oldSize - offset + 1);
    std::memcpy(dest + offset, text, n);
    pData->Size = (UInt32)(oldSize + n);
}

void GString::Remove(UPInt index, UPInt count)
{
    UPInt n = GetLength();
    // n - index < count checks the range without computing index + count, which could overflow.
    if (index > n || n - index < count || count == 0)
        return;
    if (index == 0 && count == n) {
        Clear();
        return;
    }
    UPInt size = GetSize();
    // Removing characters cannot add a multi-byte one, so the one-byte flag is kept.
    UInt32 flag = pData->Size & DataDesc::FullFlag;
    // Unique copy with the same capacity (a local block is never shared).
    if (pData != LocalData() && (pData->RefCount.load(std::memory_order_acquire) != 1 || pData == GString::EmptyData())) {
        DataDesc* data = AllocData(pData->Capacity, size, 1);
        if (!data)
            return;
        std::memcpy(data->Data, pData->Data, size + 1);
        SetData(data);
    }
    UPInt from, to;
    // For "hello" with index 1 and count 3, the byte range is 1 to 4, and moving "o" with its
    // terminator leaves "ho".
    if (flag) {
        from = index;
        to = index + count;
    } else {
        from = (UPInt)GUTF8Util::GetByteIndex((SPInt)index, pData->Data, (SPInt)size);
        to = (UPInt)GUTF8Util::GetByteIndex((SPInt)(index + count), pData->Data, (SPInt)size);
    }
    ForgetHash();
    std::memmove(pData->Data + from, pData->Data + to, size - to + 1);
    pData->Size = (UInt32)(size - (to - from)) | flag;
}

GString GString::Substring(UPInt start, UPInt end) const
{
    // The bounds are checked in characters before being converted to bytes: "hello" from 1 to 3
    // gives "el", while an end of 6 gives an empty string.
    if (end > GetLength() || start >= end)
        return GString();
    UPInt from = start, to = end;
    if (!pData->IsFull()) {
        from = (UPInt)GUTF8Util::GetByteIndex((SPInt)start, pData->Data, (SPInt)GetSize());
        to = (UPInt)GUTF8Util::GetByteIndex((SPInt)end, pData->Data, (SPInt)GetSize());
    }
    return GString(pData->Data + from, to - from);
}

static GString MapCase(const GString& s, wchar16 (*map)(wchar16))
{
    GString r;
    const char* cursor = s.ToCStr();
    // The loop stops at the first zero code point; code points above 0xFFFF do not fit the 16-bit
    // mapping and are appended unchanged.
    while (UInt32 c = GUTF8Util::DecodeNextChar(&cursor))
        r.AppendChar(c <= 0xFFFF ? map((wchar16)c) : c);
    return r;
}

GString GString::ToUpper() const { return MapCase(*this, &G_towupper); }
GString GString::ToLower() const { return MapCase(*this, &G_towlower); }

bool GString::operator==(const char* o) const
{
    // strcmp stops at a zero byte, so the length check keeps a GString holding "ab", a zero byte
    // and "c" from equalling "ab".
    return o && std::strcmp(ToCStr(), o) == 0 && std::strlen(o) == GetSize();
}

bool GString::operator<(const GString& o) const
{
    return std::strcmp(ToCStr(), o.ToCStr()) < 0;
}

void GString::EscapeSpecialHTML(const char* text, UPInt, GString* dest)
{
    if (!text || !dest)
        return;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '"': dest->AppendString("&quot;"); break;
        case '&': dest->AppendString("&amp;"); break;
        case '\'': dest->AppendString("&apos;"); break;
        case '<': dest->AppendString("&lt;"); break;
        case '>': dest->AppendString("&gt;"); break;
        default: dest->AppendBytes(p, 1, (UByte)*p < 0x80); break;
        }
    }
}

void GString::UnescapeSpecialHTML(const char* text, UPInt, GString* dest)
{
    if (!text || !dest)
        return;
    static const struct { const char* Entity; UPInt Length; char Ch; } kEntities[] = {
        {"&quot;", 6, '"'}, {"&apos;", 6, '\''}, {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}};
    for (const char* p = text; *p;) {
        bool decoded = false;
        if (*p == '&') {
            for (const auto& e : kEntities) {
                // Each entity is decoded in a single pass: "&amp;lt;" yields "&lt;", not "<".
                if (std::strncmp(p, e.Entity, e.Length) == 0) {
                    dest->AppendBytes(&e.Ch, 1, true);
                    p += e.Length;
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded) {
            dest->AppendBytes(p, 1, (UByte)*p < 0x80);
            ++p;
        }
    }
}

int GString::CompareNoCase(const char* a, const char* b)
{
    return G_stricmp(a ? a : "", b ? b : "");
}

int GString::CompareNoCase(const char* range, const char* text, UPInt byteLength)
{
    UPInt textLength = std::strlen(text);
    // An empty range orders before any non-empty text. Bytes past the end of text compare as 0: a
    // 3-byte range "abc" against "ab" gives 'c' - 0 = 99.
    if (byteLength == 0)
        return -(int)textLength;
    for (UPInt i = 0; i < byteLength; ++i) {
        int ca = G_tolower((UByte)range[i]);
        int cb = i < textLength ? G_tolower((UByte)text[i]) : 0;
        if (ca != cb)
            return ca - cb;
    }
    return (int)byteLength - (int)textLength;
}

UInt32 GString::HashFunction(const void* data, UPInt size, UInt32 seed)
{
    const UByte* bytes = static_cast<const UByte*>(data);
    UInt32 h = seed;
    // The loop walks from the last byte to the first, and an empty input returns the seed, so "a"
    // with the default seed gives 97 ^ 177573 = 177604.
    while (size > 0) {
        --size;
        h = (UInt32)bytes[size] ^ (h * 33u);
    }
    return h;
}

UInt32 GString::HashFunctionNoCase(const void* data, UPInt size, UInt32 seed)
{
    const UByte* bytes = static_cast<const UByte*>(data);
    UInt32 h = seed;
    while (size > 0) {
        --size;
        h = (UInt32)G_tolower(bytes[size]) ^ (h * 33u);
    }
    return h;
}
