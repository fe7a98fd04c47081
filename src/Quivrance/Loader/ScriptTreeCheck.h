#pragma once
// What is taken out of the tree OGRE's parser made of a script, before its
// compiler builds from it (ScriptCompilerReport.h calls these in order),
// each with a data error naming the script and the line:
// - a "set" whose value OGRE cannot put in place of the variable: it would
//   throw where the variable is used (ScriptTextCheck.h);
// - an object left open at the end (ScriptBraceCheck.h says it): OGRE builds
//   nothing of it, but reads the variables used in objects inside it through
//   a cast that takes it for an object, and ends the process (said once, by
//   the brace check);
// - variables and objects that expand without end or past the bound
//   (ScriptExpansionCheck.h), with the scripts the script imports.
// And a script of imports alone keeps a node that builds nothing: OGRE's
// compiler names the script of an import whose object it does not find by
// the first node left once the imports are out, reading past an empty list.

#include <OgreScriptCompiler.h>

#include <vector>

#include "Quivrance/Loader/OgreScriptOutline.h"

namespace qv::loader {

// The variables OGRE cannot put in place, and an object left open.
void leaveOutWhatOgreCannotRead(Ogre::ConcreteNodeList& nodes);

// Variables and objects that expand without end or past the bound, counting
// the definitions of the imported scripts.
void leaveOutRunawayExpansions(Ogre::ConcreteNodeList& nodes, const std::vector<const ScriptOutline*>& imported);

void keepANodeBesideImports(Ogre::ConcreteNodeList& nodes);

// What the outline says of a node outside any object (ScriptTopNode), read
// from OGRE's tree.
ScriptTopNode topNodeOf(const Ogre::ConcreteNode& node);

}  // namespace qv::loader
