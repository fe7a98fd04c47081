#pragma once
// OGRE's script parser says nothing of braces that do not match, and loses
// objects over them: a '}' that closes nothing ends the script there (what
// follows it is not read), and an object whose '{' is never closed is not
// made, nor is any object after it (they are read inside it). A script
// missing a brace would then only show as a material "not found" later,
// naming no file.
//
// Every script OGRE parses when a resource group is initialised
// (materials, programs, compositors, particle systems, overlays, fonts) is
// read for its braces first, as OGRE's lexer reads them (comments and
// quoted text hold none), and a brace that does not match is one data
// error naming the script and the line. OGRE then parses it as before.

#include <string>

namespace qv::loader {

// "" when the braces of an OGRE script match; else the first '}' that
// closes nothing ("line 11: this '}' closes no '{'; ..."), or, when braces
// are left open at the end, the line of the outermost one: the object that
// OGRE loses, with the missing '}' somewhere in it or at its end.
std::string scriptBraceProblem(const std::string& text);

// Checks every script of the resource groups initialised from now on (once).
void installScriptBraceCheck();

}  // namespace qv::loader
