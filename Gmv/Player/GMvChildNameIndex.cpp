/*
 * Indexes each display list's scriptable children by name. Add and Remove count the list entries
 * that hold a child: the child is filed on the first entry and unfiled on the last, and Refile
 * files it again after its name, handle or depth changes. A named child goes into two bucket maps,
 * one keyed by the hash of its folded form and one by the hash of its exact text, and each bucket
 * keeps its children sorted by depth. A child without a handle goes into the unnamed set instead.
 * Filing records the hashes and bucket pointers, so unfiling never has to rehash the current name,
 * which may already differ.
 */
#include "Gmv/Player/GMvChildNameIndex.h"

#include "Gmv/Kernel/GStd.h"
#include "Gmv/Kernel/GUTF8Util.h"
#include "Gmv/Player/GMvASCharacter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {
// The next code point of the text's lower-case form (GString::ToLower's
// mapping); 0 at the end of the text.
UInt32 NextFoldedChar(const char** cursor)
{
    // ASCII bytes fold through G_tolower without decoding. At the terminating zero the cursor does
    // not move, so further calls keep returning 0.
    const UByte b = UByte(**cursor);
    if (b < 0x80) {
        if (b)
            ++*cursor;
        return UInt32(G_tolower(b));
    }
    const UInt32 c = GUTF8Util::DecodeNextChar(cursor);
    // Code points above 0xFFFF pass through unfolded, because G_towlower takes a 16-bit character.
    return c <= 0xFFFF ? UInt32(G_towlower(wchar16(c))) : c;
}

void EraseFiled(std::vector<GMvChildNameIndex::Filed>& list, const GMvChildNameIndex::Filed& filed)
{
    // The list is sorted by depth, so the search starts at the first entry of the filed depth and
    // looks for the pointer only within that depth's run.
    auto it = std::lower_bound(list.begin(), list.end(), filed.Depth,
                               [](const GMvChildNameIndex::Filed& f, int depth) { return f.Depth < depth; });
    for (; it != list.end() && it->Depth == filed.Depth; ++it)
        if (it->Child == filed.Child) {
            list.erase(it);
            return;
        }
}
}  // namespace

bool GMvChildNameIndex::SameFolded(const char* a, const char* b)
{
    const char* p = a;
    const char* q = b;
    for (;;) {
        // This is a shortcut for identical ASCII bytes. Any other pair is decoded and folded, so
        // "A" against "a", or two multi-byte letters of one folded form, still compare equal.
        if (*p == *q && UByte(*p) < 0x80) {  // the same ASCII byte: the same folded character
            if (!*p)
                return true;
            ++p;
            ++q;
            continue;
        }
        const UInt32 x = NextFoldedChar(&p);
        if (x != NextFoldedChar(&q))
            return false;
        if (!x)
            return true;
    }
}

size_t GMvChildNameIndex::Folded::Hash(const char* text)
{
    // This is a djb2-style hash over folded code points. "Item" and "ITEM" hash alike, so they
    // reach the same key in ByName.
    size_t h = 5381;
    const char* p = text;
    while (const UInt32 c = NextFoldedChar(&p))
        h = (h * 33) ^ c;
    return h;
}

size_t GMvChildNameIndex::Exact::Hash(const char* text)
{
    return std::hash<std::string_view>()(std::string_view(text));
}

bool GMvChildNameIndex::Exact::Same(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

void GMvChildNameIndex::Add(GMvASCharacter* ch)
{
    Filing& filing = Children[ch];
    // A child held by two entries is filed once and stays filed until both entries are removed.
    if (filing.Entries++ == 0)
        File(ch, filing);
}

void GMvChildNameIndex::Remove(GMvASCharacter* ch)
{
    // A child that was never added is ignored.
    auto it = Children.find(ch);
    if (it == Children.end())
        return;
    if (--it->second.Entries > 0)
        return;
    Unfile(ch, it->second);
    Children.erase(it);
}

void GMvChildNameIndex::Refile(GMvASCharacter* ch)
{
    auto it = Children.find(ch);
    if (it == Children.end())
        return;
    // Unfile works from the stored hashes and bucket pointers, not the current name, so it still
    // finds the old buckets after a rename.
    Unfile(ch, it->second);
    File(ch, it->second);
}

void GMvChildNameIndex::Clear()
{
    ByName.clear();
    ByExactName.clear();
    Children.clear();
    Nameless.clear();
}

// Different names can share a hash, so one key may hold several buckets. Names::Same picks the one
// whose stored text matches under the rule in use.
template <class Names, class Map>
auto GMvChildNameIndex::FindBucket(Map& map, size_t hash, const char* name) -> decltype(&map.begin()->second)
{
    // Nodes of one key follow each other.
    for (auto it = map.find(hash); it != map.end() && it->first == hash; ++it)
        if (Names::Same(it->second.Text.c_str(), name))
            return &it->second;
    return nullptr;
}

const std::vector<GMvChildNameIndex::Filed>* GMvChildNameIndex::Candidates(const char* name) const
{
    const Bucket* bucket = FindBucket<Folded>(ByName, Folded::Hash(name), name);
    return bucket ? &bucket->Children : nullptr;
}

const std::vector<GMvChildNameIndex::Filed>* GMvChildNameIndex::ExactCandidates(const char* name) const
{
    const Bucket* bucket = FindBucket<Exact>(ByExactName, Exact::Hash(name), name);
    return bucket ? &bucket->Children : nullptr;
}

template <class Names>
GMvChildNameIndex::Bucket* GMvChildNameIndex::FileIn(BucketMap& map, size_t hash, const char* name,
                                                     const Filed& filed)
{
    Bucket* bucket = FindBucket<Names>(map, hash, name);
    if (!bucket) {
        // A new bucket keeps the text of the name that created it. Later names of the same form
        // join this bucket and are compared against that text.
        bucket = &map.emplace(hash, Bucket())->second;
        bucket->Text = name;
    }
    std::vector<Filed>& list = bucket->Children;
    // upper_bound places the child after any already filed at its depth. Ties keep filing order
    // here, and the display list settles them by list position.
    list.insert(std::upper_bound(list.begin(), list.end(), filed.Depth,
                                 [](int depth, const Filed& f) { return depth < f.Depth; }),
                filed);
    return bucket;
}

void GMvChildNameIndex::UnfileFrom(BucketMap& map, size_t hash, Bucket* bucket, const Filed& filed)
{
    EraseFiled(bucket->Children, filed);
    // An emptied bucket is erased by its node's address, because several buckets may share one
    // hash.
    if (!bucket->Children.empty())
        return;
    auto range = map.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (&it->second == bucket) {
            map.erase(it);
            return;
        }
}

void GMvChildNameIndex::File(GMvASCharacter* ch, Filing& filing)
{
    filing.Depth = ch->GetDepth();
    const Filed filed{filing.Depth, ch};
    // GetNameNoCreate is read only once a handle exists. A handle-less child waits in Nameless,
    // which is ordered by depth and then by pointer.
    if (!ch->HasCharacterHandle()) {
        filing.How = State::Unnamed;
        Nameless.insert(filed);
        return;
    }
    const char* name = ch->GetNameNoCreate().ToCStr();
    // An empty name is filed in no bucket. Lookups reject empty names, so such a child is never
    // found by name.
    if (!*name) {
        filing.How = State::Empty;
        return;
    }
    filing.How = State::Named;
    filing.Hash = Folded::Hash(name);
    filing.In = FileIn<Folded>(ByName, filing.Hash, name, filed);
    filing.ExactHash = Exact::Hash(name);
    filing.InExact = FileIn<Exact>(ByExactName, filing.ExactHash, name, filed);
}

void GMvChildNameIndex::Unfile(GMvASCharacter* ch, Filing& filing)
{
    const Filed filed{filing.Depth, ch};
    if (filing.How == State::Unnamed) {
        Nameless.erase(filed);
    } else if (filing.How == State::Named) {
        UnfileFrom(ByName, filing.Hash, filing.In, filed);
        UnfileFrom(ByExactName, filing.ExactHash, filing.InExact, filed);
    }
    // Resetting to Empty with null buckets leaves the Filing ready for the File call that Refile
    // makes next.
    filing.How = State::Empty;
    filing.In = nullptr;
    filing.InExact = nullptr;
}
