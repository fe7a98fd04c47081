#include "Gmv/Player/GMvChildNameIndex.h"

#include "Gmv/Kernel/GStd.h"
#include "Gmv/Player/GMvASCharacter.h"

#include <algorithm>

namespace {
void EraseOne(std::vector<GMvASCharacter*>& list, GMvASCharacter* ch)
{
    auto it = std::find(list.begin(), list.end(), ch);
    if (it == list.end())
        return;
    *it = list.back();
    list.pop_back();
}
}  // namespace

std::string GMvChildNameIndex::Fold(const char* name)
{
    std::string key(name);
    for (char& c : key)
        c = char(G_tolower((unsigned char)c));
    return key;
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

const std::vector<GMvASCharacter*>* GMvChildNameIndex::Candidates(const char* name) const
{
    auto it = ByName.find(Fold(name));
    return it == ByName.end() ? nullptr : &it->second;
}

void GMvChildNameIndex::File(GMvASCharacter* ch, Filing& filing)
{
    if (!ch->HasCharacterHandle()) {
        filing.How = State::Unnamed;
        Nameless.push_back(ch);
    } else if (ch->GetNameNoCreate().IsEmpty()) {
        filing.How = State::Empty;
    } else {
        filing.How = State::Named;
        filing.Key = Fold(ch->GetNameNoCreate().ToCStr());
        ByName[filing.Key].push_back(ch);
    }
}

void GMvChildNameIndex::Unfile(GMvASCharacter* ch, Filing& filing)
{
    if (filing.How == State::Unnamed) {
        EraseOne(Nameless, ch);
    } else if (filing.How == State::Named) {
        auto it = ByName.find(filing.Key);
        if (it != ByName.end()) {
            EraseOne(it->second, ch);
            if (it->second.empty())
                ByName.erase(it);
        }
    }
    filing.How = State::Empty;
    filing.Key.clear();
}
