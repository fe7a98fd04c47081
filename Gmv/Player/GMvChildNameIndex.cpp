#include "Gmv/Player/GMvChildNameIndex.h"

#include "Gmv/Kernel/GStd.h"
#include "Gmv/Kernel/GUTF8Util.h"
#include "Gmv/Player/GMvASCharacter.h"

#include <algorithm>

namespace {
// The next code point of the text's lower-case form (GString::ToLower's
// mapping); 0 at the end of the text.
UInt32 NextFoldedChar(const char** cursor)
{
    const UByte b = UByte(**cursor);
    if (b < 0x80) {
        if (b)
            ++*cursor;
        return UInt32(G_tolower(b));
    }
    const UInt32 c = GUTF8Util::DecodeNextChar(cursor);
    return c <= 0xFFFF ? UInt32(G_towlower(wchar16(c))) : c;
}

void EraseFiled(std::vector<GMvChildNameIndex::Filed>& list, const GMvChildNameIndex::Filed& filed)
{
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

size_t GMvChildNameIndex::FoldedHash(const char* text)
{
    size_t h = 5381;
    const char* p = text;
    while (const UInt32 c = NextFoldedChar(&p))
        h = (h * 33) ^ c;
    return h;
}

void GMvChildNameIndex::Add(GMvASCharacter* ch)
{
    Filing& filing = Children[ch];
    if (filing.Entries++ == 0)
        File(ch, filing);
}

void GMvChildNameIndex::Remove(GMvASCharacter* ch)
{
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
    Unfile(ch, it->second);
    File(ch, it->second);
}

void GMvChildNameIndex::Clear()
{
    ByName.clear();
    Children.clear();
    Nameless.clear();
}

template <class Map>
auto GMvChildNameIndex::FindBucket(Map& map, size_t hash, const char* name) -> decltype(&map.begin()->second)
{
    // Nodes of one key follow each other.
    for (auto it = map.find(hash); it != map.end() && it->first == hash; ++it)
        if (SameFolded(it->second.Text.c_str(), name))
            return &it->second;
    return nullptr;
}

const std::vector<GMvChildNameIndex::Filed>* GMvChildNameIndex::Candidates(const char* name) const
{
    const Bucket* bucket = FindBucket(ByName, FoldedHash(name), name);
    return bucket ? &bucket->Children : nullptr;
}

void GMvChildNameIndex::File(GMvASCharacter* ch, Filing& filing)
{
    filing.Depth = ch->GetDepth();
    const Filed filed{filing.Depth, ch};
    if (!ch->HasCharacterHandle()) {
        filing.How = State::Unnamed;
        Nameless.insert(filed);
        return;
    }
    const char* name = ch->GetNameNoCreate().ToCStr();
    if (!*name) {
        filing.How = State::Empty;
        return;
    }
    filing.How = State::Named;
    filing.Hash = FoldedHash(name);
    filing.In = FindBucket(ByName, filing.Hash, name);
    if (!filing.In) {
        filing.In = &ByName.emplace(filing.Hash, Bucket())->second;
        filing.In->Text = name;
    }
    std::vector<Filed>& list = filing.In->Children;
    list.insert(std::upper_bound(list.begin(), list.end(), filing.Depth,
                                 [](int depth, const Filed& f) { return depth < f.Depth; }),
                filed);
}

void GMvChildNameIndex::Unfile(GMvASCharacter* ch, Filing& filing)
{
    const Filed filed{filing.Depth, ch};
    if (filing.How == State::Unnamed) {
        Nameless.erase(filed);
    } else if (filing.How == State::Named && filing.In) {
        EraseFiled(filing.In->Children, filed);
        if (filing.In->Children.empty()) {
            auto range = ByName.equal_range(filing.Hash);
            for (auto it = range.first; it != range.second; ++it)
                if (&it->second == filing.In) {
                    ByName.erase(it);
                    break;
                }
        }
    }
    filing.How = State::Empty;
    filing.In = nullptr;
}
