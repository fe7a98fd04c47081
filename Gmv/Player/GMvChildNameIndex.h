// The scriptable children of one display list by instance name, so that
// finding a child by name costs the same among ten children as among
// thousands. Names are filed with ASCII letters folded, the comparison of
// SWF 6 and older movies; a lookup that keeps letter case checks the exact
// text of the few children filed under the folded name.
//
// A scriptable child without a character handle has no name yet: its first
// GetName makes one ("instanceN"). Such children wait in the unnamed list;
// the display list's lookup names those that come before its answer, in
// display order, as a walk over every child would have.
//
// The display list reports every child it gains or loses; a child reports a
// new name, or a new handle, to its parent's list (GMvASCharacter), which
// files it again.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class GMvASCharacter;

class GMvChildNameIndex
{
public:
    void Add(GMvASCharacter* ch);
    void Remove(GMvASCharacter* ch);
    // Files the child under its current name; nothing for one not listed.
    void Refile(GMvASCharacter* ch);
    void Clear();

    // The children filed under the name with ASCII letters folded (up to
    // its first zero byte, as C strings compare); null when there are none.
    const std::vector<GMvASCharacter*>* Candidates(const char* name) const;
    // The children that have no name yet, in no particular order.
    const std::vector<GMvASCharacter*>& Unnamed() const { return Nameless; }

private:
    enum class State { Named, Unnamed, Empty };  // Empty: a handle with the empty name
    struct Filing
    {
        State How = State::Empty;
        std::string Key;
        unsigned Entries = 0;  // entries of the list that hold the child
    };
    static std::string Fold(const char* name);
    void File(GMvASCharacter* ch, Filing& filing);
    void Unfile(GMvASCharacter* ch, Filing& filing);

    std::unordered_map<std::string, std::vector<GMvASCharacter*>> ByName;
    std::unordered_map<const GMvASCharacter*, Filing> Children;
    std::vector<GMvASCharacter*> Nameless;
};
