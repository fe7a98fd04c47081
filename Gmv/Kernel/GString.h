// GString: reference-counted, copy-on-write UTF-8 string.
//
// One pointer to a shared data block {size word, capacity, count, text}.
// Bit 31 of the size word caches "every character is one byte", so that
// character indices of ASCII text are byte offsets. Indices are character
// indices unless a parameter says bytes. The empty string shares one static
// block, usable before any static constructor runs; that block is not
// counted (its count stays 1), so empty strings cost no interlocked add.
//
// Short texts (up to LocalCapacity bytes) live in a block inside the string
// object itself, laid out like a heap block, and the pointer points at it:
// every reader goes through the pointer alike, copies copy the few bytes
// instead of sharing, and most names in movies never touch the allocator.
// So ToCStr() of a short text points into the string object: keep the
// pointer only while that object stays where it is (not across a move, or a
// container that relocates its elements).
//
// Every block, heap or local, is preceded by a word caching the text's hash
// (0 = not known yet), so that hash tables look a string up without hashing
// it again; whatever writes the text clears it.
#pragma once

#include "Gmv/Kernel/GTypes.h"
#include <atomic>
#include <cstring>

class GString
{
public:
    struct DataDesc
    {
        enum : UInt32 { FullFlag = 0x80000000u, SizeMask = 0x7FFFFFFFu };
        UInt32 Size;      // bits 0-30 byte length; bit 31 all characters are one byte
        UInt32 Capacity;  // text bytes the block holds besides the terminator
        std::atomic<SInt32> RefCount;
        char Data[1];

        constexpr DataDesc(UInt32 size, UInt32 capacity, SInt32 count)
            : Size(size), Capacity(capacity), RefCount(count), Data{0} {}
        UPInt GetSize() const { return Size & SizeMask; }
        bool IsFull() const { return (Size & FullFlag) != 0; }
        void AddRef() { RefCount.fetch_add(1, std::memory_order_relaxed); }
        void Release();
    };

    GString() : pData(EmptyData()) {}
    GString(const char* text) : pData(EmptyData())
    {
        if (text)
            Assign(text, std::strlen(text));
    }
    GString(const char* text, UPInt byteLength);
    GString(const wchar16* text);
    GString(const GString& other)
    {
        if (other.IsLocal()) {
            CopyLocal(other);
        } else {
            pData = other.pData;
            if (pData != EmptyData())
                pData->AddRef();
        }
    }
    GString(GString&& other) noexcept;
    ~GString()
    {
        if (pData != LocalData() && pData != EmptyData())
            pData->Release();
    }

    GString& operator=(const char* text);
    GString& operator=(const wchar16* text);
    GString& operator=(const GString& other);
    GString& operator=(GString&& other) noexcept;

    enum { LocalCapacity = 15 };

    const char* ToCStr() const { return pData->Data; }
    // Length in bytes, without the terminator.
    UPInt GetSize() const { return pData->GetSize(); }
    // Length in characters (caches the one-byte flag).
    UPInt GetLength() const;
    bool IsEmpty() const { return GetSize() == 0; }
    char operator[](UPInt byteIndex) const { return pData->Data[byteIndex]; }

    // Code point at a character index; 0 past the end.
    UInt32 GetCharAt(UPInt index) const;
    // Code point at index, storing the byte cursor just behind it.
    UInt32 GetFirstCharAt(UPInt index, const char** cursor) const;
    // Next code point at the cursor (moving it); 0 at the end.
    UInt32 GetNextChar(const char** cursor) const;

    void AppendChar(UInt32 ch);
    void AppendString(const char* text, SPInt byteLength = -1);
    void AppendString(const wchar16* text, SPInt length = -1);
    GString& operator+=(const char* text)
    {
        if (text)
            AppendBytes(text, std::strlen(text), false);
        return *this;
    }
    GString& operator+=(const GString& other);
    GString operator+(const char* text) const;
    GString operator+(const GString& other) const;

    // Sets the byte length; growing leaves the new bytes for the caller to write.
    void Resize(UPInt byteLength);
    // Inserts bytes before the character at index (index <= GetLength()).
    void Insert(const char* text, SPInt byteLength, UPInt index);
    // Removes count characters from index (nothing when they do not all exist).
    void Remove(UPInt index, UPInt count);
    // Characters [start, end); empty when end exceeds the length.
    GString Substring(UPInt start, UPInt end) const;
    void Clear();

    GString ToUpper() const;
    GString ToLower() const;

    bool operator==(const GString& o) const
    {
        return pData == o.pData ||
               (GetSize() == o.GetSize() && std::memcmp(ToCStr(), o.ToCStr(), GetSize()) == 0);
    }
    bool operator!=(const GString& o) const { return !(*this == o); }
    bool operator==(const char* o) const;
    bool operator!=(const char* o) const { return !(*this == o); }
    bool operator<(const GString& o) const;

    // Appends text (read to its terminator) with " & ' < > written as entities.
    static void EscapeSpecialHTML(const char* text, UPInt byteLength, GString* dest);
    // Appends text with &quot; &apos; &amp; &lt; &gt; decoded; other '&' kept.
    static void UnescapeSpecialHTML(const char* text, UPInt byteLength, GString* dest);
    static int CompareNoCase(const char* a, const char* b);
    // Compares a range of byteLength bytes with a terminated text.
    static int CompareNoCase(const char* range, const char* text, UPInt byteLength);

    enum { HashSeed = 5381 };
    // h = byte ^ (h * 33) over the bytes from the last to the first, in 32 bits.
    static UInt32 HashFunction(const void* data, UPInt size, UInt32 seed = HashSeed);
    static UInt32 HashFunctionNoCase(const void* data, UPInt size, UInt32 seed = HashSeed);
    // HashFunction of the text, computed once per block.
    UInt32 GetHash() const
    {
        std::atomic<UInt32>& cached = HashWord(pData);
        UInt32 h = cached.load(std::memory_order_relaxed);
        if (h == 0) {
            h = HashFunction(ToCStr(), GetSize());
            cached.store(h, std::memory_order_relaxed);
        }
        return h;
    }
    UInt32 GetHashNoCase() const { return HashFunctionNoCase(ToCStr(), GetSize()); }

    // The block (tests inspect sharing and the one-byte flag).
    const DataDesc* GetData() const { return pData; }
    // True when the text lives inside the object (never shared).
    bool IsLocal() const { return pData == LocalData(); }

private:
    // The in-object block: the heap block's header with room for a short text.
    struct LocalDesc
    {
        std::atomic<UInt32> Hash;
        UInt32 Size;
        UInt32 Capacity;
        std::atomic<SInt32> RefCount; // always 1
        char Data[LocalCapacity + 1];
    };
    DataDesc* LocalData() { return reinterpret_cast<DataDesc*>(&Local.Size); }
    const DataDesc* LocalData() const { return reinterpret_cast<const DataDesc*>(&Local.Size); }
    // A heap block: the hash word, then the block as the pointer sees it.
    struct BlockHead
    {
        std::atomic<UInt32> Hash;
        DataDesc Desc;
        constexpr BlockHead(UInt32 hash, UInt32 size) : Hash(hash), Desc(size, 0, 1) {}
    };
    static std::atomic<UInt32>& HashWord(const DataDesc* data)
    {
        return *reinterpret_cast<std::atomic<UInt32>*>(const_cast<char*>(reinterpret_cast<const char*>(data)) -
                                                       sizeof(std::atomic<UInt32>));
    }
    void ForgetHash() { HashWord(pData).store(0, std::memory_order_relaxed); }
    // Holds a copy of a short text: in a heap block of our own when we have
    // one, else in the local block.
    void SetLocal(const char* text, UPInt byteLength, UInt32 flag);
    void CopyFrom(const GString& other);

    static DataDesc* AllocData(UPInt capacity, UPInt size, SInt32 refCount);
    static DataDesc* EmptyData() { return &EmptyHead.Desc; }
    // Shared by every empty string; constant-initialised, never counted,
    // never written.
    static BlockHead EmptyHead;
    void CopyLocal(const GString& other)
    {
        Local.Hash.store(other.Local.Hash.load(std::memory_order_relaxed), std::memory_order_relaxed);
        Local.Size = other.Local.Size;
        Local.Capacity = LocalCapacity;
        Local.RefCount.store(1, std::memory_order_relaxed);
        std::memcpy(Local.Data, other.Local.Data, sizeof Local.Data);
        pData = LocalData();
    }
    void SetData(DataDesc* data);
    void Assign(const char* text, UPInt byteLength)
    {
        if (byteLength - 1 < LocalCapacity) // 1..LocalCapacity bytes
            SetLocal(text, byteLength, 0);
        else
            AssignLong(text, byteLength);
    }
    void AssignLong(const char* text, UPInt byteLength);
    // Makes room for a total of newSize bytes, keeping the first keep bytes;
    // returns the writable text or null when memory ran out.
    char* PrepareWrite(UPInt newSize, UPInt keep);
    // Appends in place when the block is our own and has room (the common
    // case), else through AppendBytesSlow.
    void AppendBytes(const char* text, UPInt byteLength, bool allOneByte)
    {
        const UPInt oldSize = GetSize();
        const UPInt newSize = oldSize + byteLength;
        if (byteLength == 0 || !text)
            return;
        if (pData == EmptyData() || newSize > pData->Capacity ||
            (!IsLocal() && pData->RefCount.load(std::memory_order_acquire) != 1))
            return AppendBytesSlow(text, byteLength, allOneByte);
        const bool keepFlag = allOneByte && pData->IsFull();
        ForgetHash();
        std::memmove(pData->Data + oldSize, text, byteLength); // the text may be our own
        pData->Data[newSize] = 0;
        pData->Size = (UInt32)newSize | (keepFlag ? DataDesc::FullFlag : 0);
    }
    void AppendBytesSlow(const char* text, UPInt byteLength, bool allOneByte);

    DataDesc* pData;
    LocalDesc Local;
};
