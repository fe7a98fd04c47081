#pragma once
// Every script OGRE parses when a resource group is initialised (materials,
// programs, compositors, particle systems, overlays, fonts) is read first,
// by OGRE's own rules (OgreScriptTokens.h, OgreScriptOutline.h), from the
// very stream OGRE then parses: two locations of a group may hold scripts
// of one name, and OGRE parses each (but an overlay script whose stream's
// name OGRE's overlay manager was given before, which it passes over).
// - A script OGRE's parser would throw on (the exception would leave the
//   resource group's set-up, and the launch would end blaming the game's
//   index), or whose objects nest deeper than kMaxScriptNesting (OGRE's
//   recursive compiler would overflow the stack), is one data error naming
//   the script and the line, and OGRE parses an empty script in its place.
// - Else a brace OGRE misreads is said (ScriptBraceCheck.h), and OGRE
//   parses the script as it is.
// - A script past an OGRE script's size bound (Platform/Files/
//   DataSizeBounds.h), judged on its stream's size before any of it is
//   read, or whose reading runs out of memory or fails (a zip entry found
//   damaged: "Data error in x.material: ./z.zip: entry 'x.material' is
//   damaged: CRC mismatch; the script is not read"), is one data error
//   naming it, and OGRE parses an empty script in its place.
// The text is handed on to OGRE from memory: the file is read once. The
// stream handed on is named as OGRE's own archives name it, by the name the
// script was opened by in its location (ScriptFileNames.h).
//
// A variable whose value holds a line end, a brace or a colon makes OGRE's
// compiler throw where the variable is used; ScriptTreeCheck.h and
// ScriptImportCheck.h keep such values out.

#include <OgreDataStream.h>

#include <string>

#include "Quivrance/Loader/Checks/OgreScriptOutline.h"

namespace qv::loader {

// "" when OGRE can read a script of that outline; else why it cannot
// ("line 5: 'set' needs a variable and its value (set $name value)").
std::string scriptReadProblem(const ScriptOutline& outline);

// "" when OGRE can put the value of a variable in its place where it is
// used; else why not ("line 4: the value of $x holds a ':', which OGRE
// cannot put in its place").
std::string variableValueProblem(const ScriptStatement& variable);

// Checks the script OGRE announced last on this thread when its stream is
// the one opened (name as opened); other streams are left alone. The stream
// is replaced by a copy in memory (an empty one for a refused script).
void checkOpenedScript(const std::string& name, Ogre::DataStreamPtr& stream);

// Checks every script of the resource groups initialised from now on:
// listens for the scripts OGRE announces, and makes the check of streams
// that the engine's loading listener runs (OgreChanges/SearchOrderListener.h)
// checkOpenedScript, then the media's (MediaStreamCheck.h); installs that
// listener when it is not yet, and the guard of OGRE's parses against
// memory running out (ScriptParseMemory.h).
void installScriptTextCheck();

}  // namespace qv::loader
