#pragma once
// What is taken out of the tree OGRE's parser made of a script, before its
// compiler builds from it (ScriptCompilerReport.h calls these in order),
// each with a data error naming the script and the line:
// - a "set" whose value OGRE cannot put in place of the variable: it would
//   throw where the variable is used (ScriptTextCheck.h);
// - an object left open at the end (ScriptBraceCheck.h says it): OGRE builds
//   nothing of it, but reads the variables used in objects inside it through
//   a cast that takes it for an object, and ends the process (said once, by
//   the brace check; a "set" in it outside those objects, which OGRE would
//   keep for the whole script, goes with it);
// - variables that expand without end, and objects and properties that
//   expand past the bound (ScriptExpansionCheck.h), with what the script
//   imports.
// And a script of imports alone keeps a node that builds nothing: OGRE's
// compiler names the script of an import whose object it does not find by
// the first node left once the imports are out, reading past an empty list.
// An imported script of imports alone is handed to OGRE as such a tree.
//
// What these and the check at the open cost against OGRE's own parse of a
// script (the script parse bench's shapes, in instructions, callgrind over
// the group's initialisation: the check at the open and the checks before
// the compiler's conversion, against OGRE's whole parse of the script
// alone): under half of it; a script of many "set" statements, the most,
// just under half (0.50 at 64 KiB, from 0.57), the rest at most 0.44.
// OGRE's own parse in the game costs what it costs alone: the script is
// handed to it named as OGRE's own folder archive names it
// (ScriptFileNames.h), where the whole path it copied into every token and
// node was a fifth more of its instructions and a third more heap. The
// "set" statements are gathered from the tree once (ScriptTreeSets, handed
// from the first check to the second); one outside any object is not
// outlined as a node (ScriptTopNode), only what it holds counted, its
// script's name reckoned once (as the engine says it, so the bounds hold
// the same scripts wherever they lie); each value is lexed once, counted as
// it is read (ScriptTokenSink), or taken whole where it is one plain word.
// The outline at the open keeps no variables (they are taken from the
// tree). Still not built: the check at the open lexes the whole script into
// a list of tokens before outlining it (the outline does not take tokens as
// they are read; their texts are views into the script, not copies), and
// each variable's name and value are copied out of the
// tree (ScriptStatement) and keyed in two tables (WrittenScripts',
// ScriptExpansion's, ScriptExpansionCheck.h), together about a third of
// the checks' cost on a script of many "set" statements. Those tables are
// flat (NameTable.h): with a node a name, their allocations and cache
// misses grew faster than the script (its checks at 16 MiB read 1.55-1.76
// times OGRE's parse alone, 1.0 at 4 MiB).

#include <OgreScriptCompiler.h>

#include <string>
#include <vector>

#include "Quivrance/Loader/Checks/OgreScriptOutline.h"

namespace qv::loader {

// The "set" statements of a script's tree, wherever they are, gathered once
// for the checks that follow, each with the list that holds it.
struct ScriptTreeSets {
    struct Place {
        Ogre::ConcreteNodeList* list;
        Ogre::ConcreteNodeList::iterator at;
    };
    std::vector<Place> places;
    std::vector<ScriptStatement> variables;  // beside `places`
};

// The variables OGRE cannot put in place, and an object left open; the
// "set" statements left.
ScriptTreeSets leaveOutWhatOgreCannotRead(Ogre::ConcreteNodeList& nodes);

// Variables that expand without end, and objects and properties that expand
// past the bound, with the definitions of the scripts imported (`imported`,
// in the order OGRE builds them). `sets`: what leaveOutWhatOgreCannotRead
// left of the tree's, the tree unchanged since.
void leaveOutRunawayExpansions(Ogre::ConcreteNodeList& nodes, const ScriptTreeSets& sets,
                               const std::vector<const ScriptOutline*>& imported);

void keepANodeBesideImports(Ogre::ConcreteNodeList& nodes);

// The tree OGRE's parser makes of a script of imports and variables alone
// (outlined), with that node beside them (alone, for a script of neither).
Ogre::ConcreteNodeListPtr treeOfStatements(const std::string& file, const ScriptOutline& outline);

// What the outline says of a node outside any object (ScriptTopNode), read
// from OGRE's tree.
ScriptTopNode topNodeOf(const Ogre::ConcreteNode& node);

}  // namespace qv::loader
