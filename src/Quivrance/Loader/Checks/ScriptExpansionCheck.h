#pragma once
// OGRE's script compiler copies what a script refers to, without a bound:
// - a variable's value into the place of each use, and the variables in
//   that value in turn: a value that holds its own variable recurses until
//   the stack overflows; twenty-five lines of variables that each use the
//   next twice make 2^25 copies and take gigabytes;
// - an object's bases (after a ':', its own and those of the objects in
//   it) into it, as they stand when it is built: OGRE builds the objects
//   outside any object in order (an imported script's when it is imported,
//   inheriting from its own imports too), so a base built before is copied
//   with what it inherited, one built after as written; a copy inherits
//   nothing more. Objects that each inherit the one before twice make 2^N
//   copies; an object that inherits itself or a later one is copied once.
// - an object in the one that inherits whose name holds a '*', once for
//   each object of its class in the base: an object of 500 nodes under
//   such a name, inheriting from one of 2000 techniques, takes a million.
//
// Before OGRE builds a script, what its nodes take once built is reckoned
// in OGRE's order, each name at its largest definition (the script's and
// its imports') and each '*' as matching every object: an upper bound. A
// variable that takes in itself or expands past kMaxScriptExpansion words
// is not set; an object or property into which the compiler would copy more
// than kMaxScriptExpansion nodes is not built, nor are the nodes from the
// one where, together, their copies pass it. The nodes as written count for
// nothing: a large script of plain objects is built whole, as OGRE builds
// it. The scripts a script imports share one more such bound, counted
// as OGRE keeps them (without their variables expanded): an import that
// would pass it, or whose own variables run away, is refused
// (ScriptImportCheck.h). Each is a data error.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Quivrance/Loader/Checks/OgreScriptOutline.h"

namespace qv::loader {

// Far above what a script's objects make, and far below what the
// compiler's memory holds (a node takes a few hundred bytes).
constexpr std::size_t kMaxScriptExpansion = 1000000;

class ScriptExpansion {
public:
    static constexpr std::size_t kEndless = ~std::size_t(0);

    // Variables the compilation sees, in any scope.
    void addVariables(const std::vector<ScriptStatement>& variables);

    // The words a variable expands to (1 for one not set); kEndless when it
    // takes in itself or passes the bound.
    std::size_t variable(const std::string& name);

    // Builds the nodes outside any object of one script in order, as OGRE's
    // compiler does, inheriting from the script's own objects and from those
    // of the scripts built before. With `expand`, a variable used counts the
    // words it expands to (one that takes in itself takes the node past the
    // bound), else one node. Returns the nodes the compiler copies into
    // each (the nodes as written, which OGRE's parser holds already, count
    // for nothing), any number past the bound as kMaxScriptExpansion + 1.
    // The script's objects are then among those the scripts built next
    // inherit from.
    std::vector<std::size_t> build(const std::vector<ScriptTopNode>& nodes, bool expand);

private:
    struct Built {
        std::size_t nodes = 0;
        std::size_t copied = 0;   // of those, what the compiler copies in
        std::size_t objects = 0;  // inside it, at any depth
        bool wildcard = false;    // one of them has a '*' in its name
    };

    std::map<std::string, std::vector<ScriptStatement>> variables;
    std::map<std::string, std::size_t> variableSizes;
    std::set<std::string> variablesOpen;
    std::map<std::string, Built> built;  // the objects of the scripts built, the largest of each name
};

// The text of the data error for a variable that runs away.
std::string runawayVariableText(const ScriptStatement& variable);
// ... and for a node that passes the bound, with what is done with it.
std::string runawayNodeText(const ScriptTopNode& node);

// "" when the variables of a script alone expand within the bound; else the
// first that does not ("line 4: the value of $x expands without end or past
// 1000000 words").
std::string runawayVariablesProblem(const ScriptOutline& outline);

}  // namespace qv::loader
