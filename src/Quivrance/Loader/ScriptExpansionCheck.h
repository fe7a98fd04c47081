#pragma once
// OGRE's script compiler copies what a script refers to, without a bound: a
// variable's value into the place of each use (and the variables in that
// value in turn), and an inherited object into the object that inherits
// (and the objects inheriting inside the copy in turn). A value that holds
// its own variable recurses until the stack overflows; twenty-five lines of
// variables that each use the next twice make 2^25 copies and take
// gigabytes; objects that inherit one another from inside do the same.
//
// Before OGRE builds its tree, what the variables and objects of a script
// expand to is reckoned, counting every definition of a name that the
// compilation sees (the script's and its imports') at its largest: an
// upper bound. A variable that takes in itself or expands past
// kMaxScriptExpansion words is not set; an object that takes in itself or
// into which the compiler would copy more than kMaxScriptExpansion nodes is
// not built, nor are the objects from the one where, together, their copies
// pass it (the nodes as written count for nothing: a large script is built
// whole, as OGRE builds it). Each is a data error. An
// imported script that has such a variable or object is not imported
// (ScriptImportCheck.h).

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Quivrance/Loader/OgreScriptOutline.h"

namespace qv::loader {

// Far above what a script's objects make, and far below what the
// compiler's memory holds (a node takes a few hundred bytes).
constexpr std::size_t kMaxScriptExpansion = 1000000;

class ScriptExpansion {
public:
    static constexpr std::size_t kEndless = ~std::size_t(0);

    // Definitions the compilation sees: variables in any scope, and the
    // objects outside any object (those OGRE looks bases up among).
    void addVariables(const std::vector<ScriptStatement>& variables);
    void addObjects(const std::vector<ScriptTopNode>& objects);

    // The words a variable expands to (1 for one not set); kEndless when it
    // takes in itself or passes the bound.
    std::size_t variable(const std::string& name);
    // The nodes an object expands to, its variables and what it inherits
    // expanded; kEndless when it takes in itself or its copies pass the
    // bound. A variable that passes the bound counts as not set.
    std::size_t object(const ScriptTopNode& object);
    // Of those, the nodes the compiler copies in (words of its variables,
    // what it inherits, expanded): the nodes as written are not counted,
    // which OGRE's parser holds already, however many. kEndless as above.
    std::size_t copies(const ScriptTopNode& object);

private:
    std::size_t objectNamed(const std::string& name);

    std::map<std::string, std::vector<ScriptStatement>> variables;
    std::map<std::string, std::vector<ScriptTopNode>> objects;
    std::map<std::string, std::size_t> variableSizes;
    std::map<std::string, std::size_t> objectSizes;
    std::set<std::string> variablesOpen;
    std::set<std::string> objectsOpen;
};

// The text of the data error for a variable that passes the bound, or an object.
std::string runawayVariableText(const ScriptStatement& variable);
std::string runawayObjectText(const ScriptTopNode& object);

// "" when the variables and objects of a script alone expand within the
// bound (their copies, as above); else the first that does not ("line 4:
// the value of $x expands without end or past 1000000 words").
std::string scriptExpansionProblem(const ScriptOutline& outline);

}  // namespace qv::loader
