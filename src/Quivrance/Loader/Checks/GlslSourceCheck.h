#pragma once
// The source of a glsl program goes through OGRE's preprocessor of the GL
// render system as the program is prepared, and a directive (#define,
// #undef, #if...) that opens a string, a character ('"', '\'') or a comment
// that nothing after it in the source closes makes that preprocessor free
// memory it never allocated: the game ends ("free(): invalid pointer") or goes on with its
// memory broken. Such a program is not made, with one data error naming
// its source and the line.
//
// OGRE inlines the files the source includes before that preprocessor runs
// (GlslIncludes.h): a program whose includes come back to a file being
// included, nest past OGRE's recursion or would inline past the bound is
// not made either, and each included file is held to the same directive
// check as the source. Nor is one with an include OGRE cannot open (a file
// the game's data does not hold, or a name that leaves it) or that names no
// file: OGRE would make it unsaid, compiling nothing. A directive is
// checked within its own file: a quotation that one file opens and the
// file including it closes is refused, though OGRE would read the inlined
// text.

#include <OgreScriptCompiler.h>

#include <string>

namespace qv::loader {

// The first line (from 1) of `source` holding a directive that opens a
// quotation or a comment that the source never closes (a line ending in
// '\' goes on on the next); 0 for none.
int firstDirectiveWithOpenQuotation(const std::string& source);

// Whether OGRE may make the program object (a vertex_program, ...) as to
// its glsl source and the files it includes, read from `group`; says why
// not. The files read are held for OGRE while the program is built
// (GlslSourceHandover.h). A glsl or assembler ("asm") program whose source
// OGRE's search finds in no group is not made either, said at its `source`
// line: OGRE would make it and compile nothing (its material draws white).
// A source named outside the game's data was said and its program left
// out before (ScriptNamesCheck.h). The check runs as the script is parsed:
// a package's scripts once its zip is a location of its group, the index's
// once its locations are. Programs of other languages (cg, hlsl...) have no
// compiler here: OGRE makes them unsupported and never reads their source,
// which is left unasked as before.
bool programSourceOgreCanPrepare(const Ogre::ObjectAbstractNode& object, const std::string& group);

}  // namespace qv::loader
