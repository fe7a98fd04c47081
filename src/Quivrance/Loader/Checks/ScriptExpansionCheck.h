#pragma once
// OGRE's script compiler copies what a script refers to, without a bound:
// - a variable's value into the place of each use, and the variables in
//   that value in turn: a value that holds its own variable recurses until
//   the stack overflows; twenty-five lines of variables that each use the
//   next twice make 2^25 copies and take gigabytes, and so does a word of
//   20 MB used in 50 places;
// - the children of an object's bases (after a ':', its own and those of
//   the objects in it) into it, as they stand when it is built, but not the
//   base's head (its class, name, bases and braces), so that a chain of
//   objects each inheriting the next copies each child once a link (5,000
//   materials over one technique take OGRE a second): OGRE builds the objects
//   outside any object in order (an imported script's when it is imported,
//   inheriting from its own imports too), so a base built before is copied
//   with what it inherited, one built after as written; a copy inherits
//   nothing more. An object of the base of the same class and name as one
//   of the inheritor's (or, unnamed, in the same place) is merged into it
//   rather than copied, but its properties are copied all the same: a
//   diamond (D inheriting A and B, which each inherit C) copies C's objects
//   once a level and its properties twice, so that 16 levels over a pass
//   of one property hold 2^16 copies of it (221 MB in OGRE's compiler).
//   Objects that each inherit the one before twice make 2^N copies; an
//   object that inherits itself or a later one is copied once, and an
//   object inside one that inherits the one it is in copies it while it
//   changes it.
// - an object in the one that inherits whose name holds a '*', once for
//   each object of its class in the base: an object of 500 nodes under
//   such a name, inheriting from one of 2000 techniques, takes a million;
// - the children of an object and of what it inherits, each pairing a
//   child of one with every child of the other (a base of 120,000
//   techniques, inherited by an object of as many, makes billions of pairs
//   and holds the start-up for minutes), in it and in each object they pair.
//
// Before OGRE builds a script, what its nodes take once built is reckoned
// in OGRE's order, in words (those OGRE's tree holds: an object's class,
// name, values and braces, a property and its values), in the bytes of the strings they hold (their words,
// and the name of the script each names) and in pairs of children: the
// copies into the objects of one script as OGRE makes them, merges and
// all (ScriptInheritedCopies.h); where that is not reckoned (a base among
// the scripts imported, or what takes the reckoning too many steps), as
// copying each base's children whole, each name at its largest definition
// (the script's and its imports') and each '*' as matching every object,
// an upper bound (an object inside one that inherits the one it is in is
// then past any bound). What a compilation
// may copy is bounded in memory, the bytes OGRE's compiler allocates for
// the nodes it copies (a variable in a value among them: OGRE makes a node
// of each word of the value where it is used, then puts the variable's
// value in its place), reckoned from the scripts as written, without
// expanding anything (ScriptCopyBound, WrittenScripts): where no object
// copies one base twice and no use copies one variable's value twice,
// each object that inherits copies at most every base once and, in them,
// every value once and the largest value at each use of a variable there
// (at most 16 times those bases and values: a few lines of uses of a long
// value do not multiply the objects that inherit once more), and each use
// of a variable every value once. So the
// bound is that allowance (a library of N objects over a base of B nodes,
// or over a base inheriting another, keeps within it for any N), or 16
// times what the scripts take as written, or a floor of 32 MiB, whichever
// is most, but never above 1 GiB. What copies one thing many times into
// one place (variables or objects that each take the next twice, a '*'
// over many objects) gets about its own size squared over its length: a
// few lines are stopped at the floor, long before gigabytes. A variable
// that takes in itself or expands past the bound is not set; an object or
// property into which the compiler would copy past the bound is not built,
// nor are the nodes from the one where, together, their copies pass it.
// The nodes as written count for nothing but the bound: a large script of
// plain objects is built whole, as OGRE builds it. The scripts a script
// imports share one more such bound, counted as OGRE keeps them (without
// their variables expanded): an import whose objects would pass it is
// imported without them, and one whose own variables run away is refused
// (ScriptImportCheck.h). Each is a data error.
//
// OGRE also looks each base up by walking every object of the script: a
// script of N objects that inherit takes about N * N steps (100,000 take
// minutes). Such a script is honest and is not refused; the README says to
// split it across scripts.

#include <OgreScriptCompiler.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Quivrance/Loader/Checks/NameTable.h"
#include "Quivrance/Loader/Checks/OgreScriptOutline.h"

namespace qv::loader {

// What OGRE's compiler allocates for a node it copies, at most, besides the
// bytes of its strings: per word of the script, the largest of its nodes
// (an object's takes three words: its class and its braces), the count of
// its shared pointer, its places in two lists, its strings' own blocks
// (its word and the name of its script), and the allocator's header of each.
constexpr std::size_t kAllocationHeader = 16;
constexpr std::size_t kCopiedNodeMemory =
    std::max({sizeof(Ogre::ObjectAbstractNode) / 3, sizeof(Ogre::PropertyAbstractNode),
              sizeof(Ogre::AtomAbstractNode)}) +
    4 * sizeof(void*) + 2 * 4 * sizeof(void*) + 4 * kAllocationHeader + 2 * (kAllocationHeader + 1);
// The bound on the memory of what a compilation copies: at most the cap,
// far below what a machine holds; at least the floor, which a few lines
// of runaway copies reach (each variable OGRE's compiler expands costs it
// far more time than its node: under the sanitizers, the 65,535 that make
// the largest doubling variable within the floor, of 32,768 words, take
// about two seconds). The floor of the pairs of children is far below what
// their pairing takes (about a second).
constexpr std::size_t kScriptCopyMemoryCap = std::size_t(1) << 30;     // bytes
constexpr std::size_t kScriptCopyMemoryFloor = std::size_t(32) << 20;  // bytes
constexpr std::size_t kMaxScriptPairings = 100000000;                  // pairs of children
// ... and the multiples of what the scripts hold as written past which a
// larger script copies no more.
constexpr std::size_t kScriptCopyFactor = 16;      // of its memory
constexpr std::size_t kScriptPairingFactor = 256;  // of its nodes

// Counts of what the scripts copy saturate at kEndlessCount, which stands
// for any more: their sums and products.
constexpr std::size_t kEndlessCount = ~std::size_t(0);
inline std::size_t countSum(std::size_t a, std::size_t b) { return b > kEndlessCount - a ? kEndlessCount : a + b; }
inline std::size_t countProduct(std::size_t a, std::size_t b) {
    return a != 0 && b > kEndlessCount / a ? kEndlessCount : a * b;
}

// The memory of nodes holding strings of so many bytes (ScriptExpansion::kEndless past any).
std::size_t nodesMemory(std::size_t nodes, std::size_t bytes);

// A variable's value as OGRE's compiler reads it again where the variable
// is used: its words (OGRE makes a node of each), their bytes, and the
// variables among them in order. Each value is lexed into this once and
// shared by the reckonings (three lexings of each value, each into a list of
// tokens, cost a script of many "set" statements more than OGRE's parse).
struct ScriptValueWords {
    std::size_t words = 0;
    std::size_t bytes = 0;
    std::vector<std::string> variables;
};
ScriptValueWords valueWordsOf(const std::string& value);
// ... of each variable's value, in order.
std::vector<ScriptValueWords> valueWordsOf(const std::vector<ScriptStatement>& variables);

// What scripts hold as written: their nodes and the bytes of their words.
struct ScriptSize {
    std::size_t nodes = 0;
    std::size_t bytes = 0;
    ScriptSize& operator+=(const ScriptSize& more);
};

ScriptSize writtenSize(const std::vector<ScriptTopNode>& nodes, const std::vector<ScriptStatement>& variables);
ScriptSize writtenSize(const ScriptOutline& outline);

// What the compiler copies, and the children it pairs; ScriptExpansion::kEndless past any count.
struct ScriptCopies {
    std::size_t nodes = 0;
    std::size_t bytes = 0;
    std::size_t pairs = 0;
    ScriptCopies& operator+=(const ScriptCopies& more);
    std::size_t memory() const { return nodesMemory(nodes, bytes); }
};

struct ScriptCopyBound {
    std::size_t memory = 0;  // bytes
    std::size_t pairs = 0;
    // "" when the copies keep within it; else what they pass ("33554432
    // bytes of memory", "100000000 pairings of inherited children").
    std::string passedBy(const ScriptCopies& copies) const;
    // ... whether they pass it (without making the text).
    bool isPassedBy(const ScriptCopies& copies) const { return copies.memory() > memory || copies.pairs > pairs; }
};

// The scripts of a compilation as written, and the bound of what OGRE's
// compiler may copy from them: what they hold, the objects that inherit
// (each once), the memory of the objects named as bases (each name's
// objects outside any object, once) and the uses of variables in them, the
// uses of variables in their nodes and the memory of each variable's
// largest value. Each added in step with
// its size; what was added since a mark can be taken back.
class WrittenScripts {
public:
    // The nodes of OGRE's tree of a script but its "set" statements outside
    // any object, what those hold (`setsOutside`), and its "set"
    // statements anywhere. `values` are the variables' values' words, in order.
    void add(const std::vector<ScriptTopNode>& treeNodes, const ScriptSize& setsOutside,
             const std::vector<ScriptStatement>& variables, const std::vector<ScriptValueWords>& values);
    // A script outlined (its "set" statements beside its nodes).
    void add(const ScriptOutline& outline);

    const ScriptSize& size() const { return totals.written; }
    ScriptCopyBound bound() const;

private:
    struct Totals {
        ScriptSize written;
        std::size_t inheritors = 0;
        std::size_t uses = 0;
        std::size_t basesMemory = 0;
        std::size_t basesUses = 0;     // the uses of variables in the objects named as bases
        std::size_t valuesMemory = 0;
        std::size_t largestValue = 0;  // the memory of the largest value
    };

public:
    // What has been added so far, to go back to (a refused import's is forgotten).
    struct Mark {
        std::size_t changes = 0;
        Totals totals;
    };
    Mark mark() const {
        marked = true;
        return {journal.size(), totals};
    }
    void forgetSince(const Mark& mark);

private:
    void addObjects(const std::vector<ScriptTopNode>& nodes);
    void addValues(const std::vector<ScriptStatement>& variables, const std::vector<ScriptValueWords>& values);
    // Unordered: nothing walks them, and a script of many "set" statements
    // looked each up in an ordered map, comparing names; flat (NameTable.h).
    using Table = NameTable<std::size_t>;
    // Sets an entry of one of the tables, noting what it held.
    void keep(Table& table, const std::string& key, std::size_t value);

    Totals totals;
    Table objectsMemory;  // by name, outside any object, summed
    Table objectsUses;    // ... and the uses of variables in them
    Table baseNames;      // named as a base (1)
    Table largestValues;  // each variable's largest value's memory
    // Its entry (its key not copied again: a long name was held once more
    // for each change), and whether it held a value then, and which (an
    // entry that held none was the table's last then, and is taken back).
    struct Change {
        Table* table;
        std::size_t at;
        bool held;
        std::size_t value;
    };
    // Kept from the first mark on: what was added before it is never taken
    // back (a script's own reckoning takes no mark, and many "set"
    // statements took a change each).
    std::vector<Change> journal;
    mutable bool marked = false;
    void note(const Change& change) {
        if (marked) journal.push_back(change);
    }
};

class ScriptExpansion {
public:
    static constexpr std::size_t kEndless = kEndlessCount;

    explicit ScriptExpansion(const ScriptCopyBound& bound) : bound(bound) {}

    // Variables the compilation sees, in any scope (with their values'
    // words, in order, when they were read already).
    void addVariables(const std::vector<ScriptStatement>& variables);
    void addVariables(const std::vector<ScriptStatement>& variables, const std::vector<ScriptValueWords>& values);

    // The words OGRE's compiler makes nodes of expanding a variable (those
    // of its value, the variables in it too, and theirs in turn) and their
    // bytes (1 word of its name for one not set); kEndless words when it
    // takes in itself or passes the bound of memory.
    std::pair<std::size_t, std::size_t> variable(const std::string& name);

    // Builds the nodes outside any object of one script in order, as OGRE's
    // compiler does, inheriting from the script's own objects and from those
    // of the scripts built before. With `expand`, a variable used counts the
    // words it expands to (one that takes in itself takes the node past the
    // bound), else one node. Returns what the compiler copies into each and
    // the children it pairs there (the nodes as written, which OGRE's parser
    // holds already, count for nothing). The script's objects are then among
    // those the scripts built next inherit from.
    // `setsOutside`: what the script's "set" statements outside any object
    // hold, which are not among `nodes`.
    std::vector<ScriptCopies> build(const std::vector<ScriptTopNode>& nodes, bool expand,
                                    const ScriptSize& setsOutside = {});

    // The objects built so far, to go back to (a refused import's are forgotten).
    std::size_t builtMark() const { return journal.size(); }
    void forgetBuiltSince(std::size_t mark);

private:
    struct Built {
        std::size_t nodes = 0;
        std::size_t bytes = 0;
        std::size_t children = 0;       // of those nodes, what an object inheriting it copies: all but its head
        std::size_t childrenBytes = 0;  // ... and of the bytes
        std::size_t copied = 0;       // of those nodes, what the compiler copies in
        std::size_t copiedBytes = 0;  // ... and of the bytes
        std::size_t objects = 0;      // inside it, at any depth
        bool wildcard = false;        // one of them has a '*' in its name
        std::size_t widest = 0;       // the most children of one object in it
        // Each count the largest of this and the other's.
        void takeLargest(const Built& other);
        // The children from the nodes, less the head of `node`.
        void setChildren(const ScriptTopNode& node);
    };
    void keepBuilt(const std::string& name, const Built& size);

    ScriptCopyBound bound;
    // Each variable's definitions, as their values' words, and what it
    // expands to once reckoned (since the variables were last added to),
    // in one table: a script of many "set" statements took an entry of
    // three ordered tables for each.
    struct Variable {
        // The first in place, the others beside it: most variables are set
        // once, and a list of one took an allocation a variable.
        ScriptValueWords first;
        std::vector<ScriptValueWords> more;
        std::size_t definitions = 0;
        const ScriptValueWords& definition(std::size_t at) const { return at == 0 ? first : more[at - 1]; }
        std::pair<std::size_t, std::size_t> size;
        std::size_t sizedAt = 0;  // the `added` it was reckoned at; 0 for never
        // The longest chain of variables it leads through, it among them:
        // OGRE's compiler recurses along it, however it was reckoned.
        std::size_t depth = 0;
        bool open = false;  // being reckoned
    };
    NameTable<Variable> variables;
    std::size_t added = 1;
    std::size_t variablesOpen = 0;
    std::size_t reckonedDepth = 0;  // of the variable `variable` reckoned last
    std::map<std::string, Built> built;  // the objects of the scripts built, the largest of each name
    // What each change of `built` replaced (nothing, for a name new then), by its entry.
    std::vector<std::pair<std::map<std::string, Built>::iterator, std::pair<bool, Built>>> journal;
};

// The text of the data error for a variable that runs away.
std::string runawayVariableText(const ScriptStatement& variable, const ScriptCopyBound& bound);
// ... and for a node that passes the bound, with what is done with it.
std::string runawayNodeText(const ScriptTopNode& node, const ScriptCopyBound& bound, const ScriptCopies& copies);

// "" when the variables of a script alone expand within its bound; else
// the first that does not ("line 4: the value of $x expands without end or
// past 33554432 bytes of memory").
std::string runawayVariablesProblem(const ScriptOutline& outline);

}  // namespace qv::loader
