// The scriptable children of one display list by instance name, so that
// finding a child by name costs the same among ten children as among
// thousands. Names are filed through their lower-case forms (every code
// point folded as GString::ToLower folds it, the comparison of SWF 6 and
// older movies), hashed and compared in place without building the folded
// text. Each child is also filed under its exact text, so a lookup that
// keeps letter case goes straight to the children of that text and never
// looks at those whose names differ only in letter case (thousands of
// "Item" beside one "item" cost nothing). Each name's children are kept in
// depth order, so a lookup stops at the first.
//
// A scriptable child without a character handle has no name yet: its first
// GetName makes one ("instanceN"). Such children wait in the unnamed set,
// in depth order; the display list's lookup names those that come before
// its answer, in display order, as a walk over every child would have, and
// never looks at those after it.
//
// Children of one depth keep the order of the display list's entries, which
// the index does not know: the lookup compares their places in the list.
//
// The display list reports every child it gains or loses and every depth it
// changes; a child reports a new name, or a new handle, to its parent's list
// (GMvASCharacter), which files it again.
//
// Names are not compared by identity. The names that reach a lookup from a
// script (member names, path components, eval and tellTarget targets) are
// interned GASStrings, but the children's names are not: the instance name
// lives as a GString in GMvASCharacter and in its GMvCharacterHandle, set by
// the loader's place records, by SetName and by the "instanceN" naming
// outside any string manager, and the host asks by C string
// (GMvMovieRoot::FindCharacterByPath). There is no shared node to compare,
// so the index hashes and compares the text.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class GMvASCharacter;

class GMvChildNameIndex
{
public:
    // A child with the depth it is filed at.
    struct Filed
    {
        int Depth;
        GMvASCharacter* Child;
    };
    struct FiledOrder
    {
        using is_transparent = void;
        bool operator()(const Filed& a, const Filed& b) const
        {
            return a.Depth != b.Depth ? a.Depth < b.Depth : std::less<GMvASCharacter*>()(a.Child, b.Child);
        }
        bool operator()(const Filed& a, int depth) const { return a.Depth < depth; }
        bool operator()(int depth, const Filed& b) const { return depth < b.Depth; }
    };
    using UnnamedSet = std::set<Filed, FiledOrder>;

    void Add(GMvASCharacter* ch);
    void Remove(GMvASCharacter* ch);
    // Files the child under its current name and depth; nothing for one not
    // listed.
    void Refile(GMvASCharacter* ch);
    void Clear();

    // The children whose names have the same lower-case form as name (up to
    // its first zero byte, as C strings compare), by depth, smallest first;
    // null when there are none.
    const std::vector<Filed>* Candidates(const char* name) const;
    // The children whose names are exactly name (up to its first zero
    // byte), by depth, smallest first; null when there are none.
    const std::vector<Filed>* ExactCandidates(const char* name) const;
    // The children that have no name yet, by depth, smallest first.
    const UnnamedSet& Unnamed() const { return Nameless; }

    // Whether the two names have the same lower-case form (both read up to
    // their first zero byte).
    static bool SameFolded(const char* a, const char* b);

private:
    enum class State { Named, Unnamed, Empty };  // Empty: a handle with the empty name
    // The children of one lower-case form, or of one exact text.
    struct Bucket
    {
        std::string Text;  // the name of the child that made the bucket
        std::vector<Filed> Children;
    };
    // Which names a bucket holds: a name's lower-case form or its exact text.
    struct Folded
    {
        static size_t Hash(const char* text);
        static bool Same(const char* a, const char* b) { return SameFolded(a, b); }
    };
    struct Exact
    {
        static size_t Hash(const char* text);
        static bool Same(const char* a, const char* b);
    };
    using BucketMap = std::unordered_multimap<size_t, Bucket>;
    struct Filing
    {
        State How = State::Empty;
        int Depth = 0;
        size_t Hash = 0;
        size_t ExactHash = 0;
        Bucket* In = nullptr;       // nodes of the maps stay where they are
        Bucket* InExact = nullptr;
        unsigned Entries = 0;  // entries of the list that hold the child
    };

    // The bucket of name (by Names' rule) in the map (const or not); null
    // when there is none.
    template <class Names, class Map>
    static auto FindBucket(Map& map, size_t hash, const char* name) -> decltype(&map.begin()->second);
    // Files the child in its bucket of map (made when missing).
    template <class Names>
    static Bucket* FileIn(BucketMap& map, size_t hash, const char* name, const Filed& filed);
    static void UnfileFrom(BucketMap& map, size_t hash, Bucket* bucket, const Filed& filed);
    void File(GMvASCharacter* ch, Filing& filing);
    void Unfile(GMvASCharacter* ch, Filing& filing);

    // By the hash of the lower-case form; a name's bucket is the one among
    // those of its hash whose text has the same lower-case form.
    BucketMap ByName;
    // By the hash of the exact text; a name's bucket is the one of its text.
    BucketMap ByExactName;
    std::unordered_map<const GMvASCharacter*, Filing> Children;
    UnnamedSet Nameless;
};
