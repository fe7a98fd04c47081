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
// script (the script parse bench's shapes): within half of it, but for a
// script of many "set" statements, which costs them about as much as OGRE's
// parse (in instructions, 2.1 times OGRE alone with them, from 3.1): each
// value is now lexed once (ScriptValueWords) into one unordered table, but
// each "set" is still outlined whole as a node outside any object
// (ScriptTopNode), gathered from the tree twice, copied into the reckonings
// and lexed into a list of tokens, each a few allocations.

#include <OgreScriptCompiler.h>

#include <string>
#include <vector>

#include "Quivrance/Loader/Checks/OgreScriptOutline.h"

namespace qv::loader {

// The variables OGRE cannot put in place, and an object left open.
void leaveOutWhatOgreCannotRead(Ogre::ConcreteNodeList& nodes);

// Variables that expand without end, and objects and properties that expand
// past the bound, with the definitions of the scripts imported (`imported`,
// in the order OGRE builds them).
void leaveOutRunawayExpansions(Ogre::ConcreteNodeList& nodes, const std::vector<const ScriptOutline*>& imported);

void keepANodeBesideImports(Ogre::ConcreteNodeList& nodes);

// The tree OGRE's parser makes of a script of imports and variables alone
// (outlined), with that node beside them (alone, for a script of neither).
Ogre::ConcreteNodeListPtr treeOfStatements(const std::string& file, const ScriptOutline& outline);

// What the outline says of a node outside any object (ScriptTopNode), read
// from OGRE's tree.
ScriptTopNode topNodeOf(const Ogre::ConcreteNode& node);

}  // namespace qv::loader
