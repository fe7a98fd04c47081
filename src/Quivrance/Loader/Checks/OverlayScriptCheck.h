#pragma once
// An overlay element of a type no factory makes (a misspelt "TextArea"), or
// a text area whose font_name names no font (misspelt, or a font left out
// for its source, ScriptNamesCheck.h), throws out of the script's
// compilation, and the resource group being initialised, with the game's
// index, goes with it. Checked on every overlay script OGRE compiles
// (ScriptCompilerReport.h): such an overlay is taken out of the script, so
// it is never made, with a data error naming the file, the line and the
// type or font. The rest of the script is built.

#include <OgreScriptCompiler.h>

#include <string>

namespace qv::loader {

// "" when OGRE can make every element of the overlay object; else the
// first problem ("overlay 'Hud', line 5: element type 'Txt' is not one
// OGRE makes", "overlay 'Hud', line 9: no font is named 'Titel'").
std::string overlayElementProblem(const Ogre::ObjectAbstractNode& overlay);

// Takes the overlays of `nodes` that OGRE cannot make out, each with a data error.
void leaveOutOverlaysOgreCannotMake(const Ogre::AbstractNodeListPtr& nodes);

}  // namespace qv::loader
