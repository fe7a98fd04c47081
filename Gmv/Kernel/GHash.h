// GHash: the movie player's hash table.
//
// Open addressing with the collision chains kept inside the table: each
// entry is {next index in chain (-2 empty, -1 end of chain), 32-bit hash,
// key, value}; the home bucket of a key is hash & mask. The table starts with
// 8 entries and doubles (rehashing every entry) whenever an insert would make
// count * 5 exceed capacity * 4. An insert whose home bucket holds an entry
// of another chain moves that entry to a free slot and takes the bucket.
//
// Iteration order: the occupied entries in table-index order. It depends
// only on the sequence of inserts and removes and on the key hashes, so for
// string and integer keys it is the same on every run and every platform
// (string keys hash with GString::HashFunction, in 32 bits). Script object
// enumeration relies on this. Pointer keys (hash p ^ (p >> 6)) iterate in
// an order that depends on addresses.
#pragma once

#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GString.h"
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Default hash of a key type.
template <class K, class Enable = void>
struct GHashDefault;

template <class K>
struct GHashDefault<K, typename std::enable_if<std::is_integral<K>::value || std::is_enum<K>::value>::type>
{
    UInt32 operator()(K key) const { return (UInt32)(UInt64)key; }
};

template <class K>
struct GHashDefault<K*, void>
{
    UInt32 operator()(const K* key) const
    {
        UPInt p = reinterpret_cast<UPInt>(key);
        return (UInt32)(p ^ (p >> 6));
    }
};

template <>
struct GHashDefault<GString, void>
{
    UInt32 operator()(const GString& s) const { return s.GetHash(); }
    UInt32 operator()(const char* s) const { return GString::HashFunction(s, std::strlen(s)); }
};

// Case-insensitive string keys (ASCII letters folded).
struct GStringNoCaseHash
{
    UInt32 operator()(const GString& s) const { return s.GetHashNoCase(); }
    UInt32 operator()(const char* s) const { return GString::HashFunctionNoCase(s, std::strlen(s)); }
};
struct GStringNoCaseEqual
{
    bool operator()(const GString& a, const GString& b) const { return GString::CompareNoCase(a.ToCStr(), b.ToCStr()) == 0; }
    bool operator()(const GString& a, const char* b) const { return GString::CompareNoCase(a.ToCStr(), b) == 0; }
};

struct GHashEqual
{
    template <class A, class B>
    bool operator()(const A& a, const B& b) const { return a == b; }
};

template <class K, class V, class HashF = GHashDefault<K>, class EqualF = GHashEqual>
class GHash
{
public:
    struct Entry
    {
        SPInt NextInChain; // -2 empty, -1 end of chain
        UInt32 HashValue;
        K First;
        V Second;

        bool IsEmpty() const { return NextInChain == -2; }
        const K& GetKey() const { return First; }
        V& GetValue() { return Second; }
        const V& GetValue() const { return Second; }
    };

    GHash() : pTable(nullptr) {}
    GHash(const GHash& other) : pTable(nullptr) { *this = other; }
    GHash(GHash&& other) noexcept : pTable(other.pTable) { other.pTable = nullptr; }
    ~GHash() { Clear(); }

    GHash& operator=(const GHash& other)
    {
        if (this != &other) {
            Clear();
            for (const Entry& e : other)
                Set(e.First, e.Second);
        }
        return *this;
    }
    GHash& operator=(GHash&& other) noexcept
    {
        if (this != &other) {
            Clear();
            pTable = other.pTable;
            other.pTable = nullptr;
        }
        return *this;
    }

    UPInt GetSize() const { return pTable ? pTable->EntryCount : 0; }
    bool IsEmpty() const { return GetSize() == 0; }
    UPInt GetCapacity() const { return pTable ? pTable->SizeMask + 1 : 0; }

    // Adds the pair, or replaces the value of an existing key. False when out of memory.
    bool Set(const K& key, const V& value)
    {
        UInt32 hash = HashF()(key);
        SPInt index = FindIndex(key, hash);
        if (index >= 0) {
            E(index).Second = value;
            return true;
        }
        return Insert(hash, key, value);
    }
    bool Add(const K& key, const V& value) { return Set(key, value); }

    template <class Q>
    V* Get(const Q& key)
    {
        SPInt index = FindIndex(key, HashF()(key));
        return index >= 0 ? &E(index).Second : nullptr;
    }
    template <class Q>
    const V* Get(const Q& key) const { return const_cast<GHash*>(this)->Get(key); }
    template <class Q>
    bool Get(const Q& key, V* out) const
    {
        const V* v = Get(key);
        if (v && out)
            *out = *v;
        return v != nullptr;
    }
    template <class Q>
    bool Contains(const Q& key) const { return Get(key) != nullptr; }

    // Removes the key; a chain successor moves into its home bucket.
    template <class Q>
    bool Remove(const Q& key)
    {
        UInt32 hash = HashF()(key);
        SPInt pos = FindIndex(key, hash);
        if (pos < 0)
            return false;
        SPInt home = (SPInt)(hash & pTable->SizeMask);
        if (pos == home) {
            SPInt next = E(pos).NextInChain;
            Destroy(pos);
            if (next >= 0) {
                new (&E(pos)) Entry(std::move(E(next)));
                Destroy(next);
            }
        } else {
            SPInt prev = home;
            while (E(prev).NextInChain != pos)
                prev = E(prev).NextInChain;
            E(prev).NextInChain = E(pos).NextInChain;
            Destroy(pos);
        }
        pTable->EntryCount--;
        return true;
    }

    // Frees the table.
    void Clear()
    {
        if (!pTable)
            return;
        for (UPInt i = 0; i <= pTable->SizeMask; ++i)
            if (!E(i).IsEmpty())
                Destroy(i);
        GMemory::Free(pTable);
        pTable = nullptr;
    }

    class Iterator
    {
    public:
        Iterator(const GHash* h, SPInt i) : pHash(h), Index(i) { Skip(); }
        Entry& operator*() const { return const_cast<GHash*>(pHash)->E(Index); }
        Entry* operator->() const { return &**this; }
        Iterator& operator++() { ++Index; Skip(); return *this; }
        bool operator==(const Iterator& o) const { return Index == o.Index && pHash == o.pHash; }
        bool operator!=(const Iterator& o) const { return !(*this == o); }
        const K& GetKey() const { return (**this).First; }
        V& GetValue() const { return (**this).Second; }
        SPInt GetIndex() const { return Index; }

    private:
        void Skip()
        {
            SPInt end = (SPInt)pHash->GetCapacity();
            while (Index < end && pHash->E(Index).IsEmpty())
                ++Index;
            if (Index > end)
                Index = end;
        }
        const GHash* pHash;
        SPInt Index;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, (SPInt)GetCapacity()); }
    template <class Q>
    Iterator Find(const Q& key) const
    {
        SPInt index = FindIndex(key, HashF()(key));
        return index >= 0 ? Iterator(this, index) : end();
    }

private:
    struct Table
    {
        UPInt EntryCount;
        UPInt SizeMask;
        // entries follow
    };
    static UPInt EntriesOffset() { return (sizeof(Table) + alignof(Entry) - 1) & ~(alignof(Entry) - 1); }
    Entry& E(SPInt i) const
    {
        return reinterpret_cast<Entry*>(reinterpret_cast<char*>(pTable) + EntriesOffset())[i];
    }
    void Destroy(SPInt i)
    {
        E(i).~Entry();
        E(i).NextInChain = -2;
    }

    template <class Q>
    SPInt FindIndex(const Q& key, UInt32 hash) const
    {
        if (!pTable)
            return -1;
        SPInt index = (SPInt)(hash & pTable->SizeMask);
        const Entry* e = &E(index);
        if (e->IsEmpty() || (SPInt)(e->HashValue & pTable->SizeMask) != index)
            return -1;
        for (;;) {
            if (e->HashValue == hash && EqualF()(e->First, key))
                return index;
            index = e->NextInChain;
            if (index < 0)
                return -1;
            e = &E(index);
        }
    }

    bool SetRawCapacity(UPInt capacity)
    {
        UPInt bytes = EntriesOffset() + capacity * sizeof(Entry);
        Table* fresh = static_cast<Table*>(GMemory::Alloc(bytes));
        if (!fresh)
            return false;
        fresh->EntryCount = 0;
        fresh->SizeMask = capacity - 1;
        Entry* entries = reinterpret_cast<Entry*>(reinterpret_cast<char*>(fresh) + EntriesOffset());
        for (UPInt i = 0; i < capacity; ++i)
            entries[i].NextInChain = -2;
        Table* old = pTable;
        pTable = fresh;
        if (old) {
            Entry* oldEntries = reinterpret_cast<Entry*>(reinterpret_cast<char*>(old) + EntriesOffset());
            for (UPInt i = 0; i <= old->SizeMask; ++i) {
                Entry& e = oldEntries[i];
                if (!e.IsEmpty()) {
                    InsertNoGrow(e.HashValue, std::move(e.First), std::move(e.Second));
                    e.~Entry();
                }
            }
            GMemory::Free(old);
        }
        return true;
    }

    bool Insert(UInt32 hash, const K& key, const V& value)
    {
        if (!pTable) {
            if (!SetRawCapacity(8))
                return false;
        } else if ((pTable->EntryCount + 1) * 5 > (pTable->SizeMask + 1) * 4) {
            // key or value may live in the table: copy them before it moves.
            K k(key);
            V v(value);
            if (!SetRawCapacity((pTable->SizeMask + 1) * 2))
                return false;
            InsertNoGrow(hash, std::move(k), std::move(v));
            return true;
        }
        InsertNoGrow(hash, K(key), V(value));
        return true;
    }

    void InsertNoGrow(UInt32 hash, K&& key, V&& value)
    {
        SPInt mask = (SPInt)pTable->SizeMask;
        SPInt index = (SPInt)(hash & (UInt32)mask);
        pTable->EntryCount++;
        Entry* natural = &E(index);
        if (natural->IsEmpty()) {
            new (natural) Entry{-1, hash, std::move(key), std::move(value)};
            return;
        }
        SPInt blank = index;
        do
            blank = (blank + 1) & mask;
        while (!E(blank).IsEmpty());
        SPInt occupantHome = (SPInt)(natural->HashValue & (UInt32)mask);
        if (occupantHome == index) {
            // Same chain: the occupant moves to the free slot, the new entry heads the chain.
            new (&E(blank)) Entry(std::move(*natural));
            natural->~Entry();
            new (natural) Entry{blank, hash, std::move(key), std::move(value)};
        } else {
            // Another chain's entry sits in our home bucket: move it out.
            SPInt prev = occupantHome;
            while (E(prev).NextInChain != index)
                prev = E(prev).NextInChain;
            new (&E(blank)) Entry(std::move(*natural));
            E(prev).NextInChain = blank;
            natural->~Entry();
            new (natural) Entry{-1, hash, std::move(key), std::move(value)};
        }
    }

    Table* pTable;
};

// A set is a table whose values are unused.
template <class K, class HashF = GHashDefault<K>, class EqualF = GHashEqual>
class GHashSet
{
public:
    bool Add(const K& key) { return Table.Set(key, 0); }
    template <class Q>
    bool Contains(const Q& key) const { return Table.Contains(key); }
    template <class Q>
    bool Remove(const Q& key) { return Table.Remove(key); }
    UPInt GetSize() const { return Table.GetSize(); }
    bool IsEmpty() const { return Table.IsEmpty(); }
    void Clear() { Table.Clear(); }
    template <class F>
    void ForEach(F f) const
    {
        for (const auto& e : Table)
            f(e.First);
    }

private:
    GHash<K, char, HashF, EqualF> Table;
};
