#pragma once
// OGRE's script parser says nothing of braces it reads otherwise than they
// are written, and loses objects over them: its lexer ends the script at a
// '}' its count says closes nothing, or at a quoted text that never ends
// (what follows is not read); an object whose '{' is never closed is not
// made, nor is any object after it (they are read inside it); a brace that
// starts a word ("{technique") is part of the word, a '{' after no object's
// name is passed over, and the braces after such a one do not pair as
// written. A script missing a brace would then only show as a material
// "not found" later, naming no file.
//
// The braces are read by OGRE's own rules (OgreScriptTokens.h,
// OgreScriptOutline.h), and the first misread brace is one data error
// naming the script and the line (ScriptTextCheck.h reads each script OGRE
// parses); OGRE then parses it as before.

#include <string>

#include "Quivrance/Loader/Checks/OgreScriptOutline.h"

namespace qv::loader {

// "" when OGRE reads the braces of a script as they are written; else the
// first brace it misreads, with its line and what OGRE loses over it ("line
// 11: this '}' closes no '{'; nothing after it is read"). A brace misread in
// the text comes first; when braces are only left open at the end, the line
// of the outermost one is said: the object OGRE loses, with the missing '}'
// somewhere in it or at its end.
std::string scriptBraceProblem(const ScriptTokens& read, const ScriptOutline& outline);
std::string scriptBraceProblem(const std::string& text);

}  // namespace qv::loader
