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
// check as the source. One with an include OGRE cannot open (a name that
// leaves the game's data, or none), which OGRE made unsaid, is said and
// made as OGRE makes it: OGRE compiles nothing of it and passes over the
// techniques using it, so that their materials draw with their fallbacks;
// so is one whose source or include no location holds, said as below. A directive is
// checked within its own file: a quotation that one file opens and the
// file including it closes is refused, though OGRE would read the inlined
// text.

#include <OgreGpuProgram.h>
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
// (GlslSourceHandover.h). A source or include that no location holds never
// keeps the program from being made: where OGRE reads it as it builds the
// program (a glsl program with default_params) it is said at the line
// naming it, and OGRE compiles nothing of the program; else OGRE reads it
// later, from the locations known then, and where it still cannot find it
// that is said, once (ProgramFilesAtLoad.h). A source named
// outside the game's data was said and its program left out before
// (ScriptNamesCheck.h). Programs of other languages (cg, hlsl...) have no
// compiler here: OGRE makes them unsupported, and their source is left
// unasked.
bool programSourceOgreCanPrepare(const Ogre::ObjectAbstractNode& object, const std::string& group);

// OGRE opening the source of a glsl program whose files were not read as
// it was built (no default parameters: OGRE reads them where a pass refers
// to it, or at its load): they are read now, once, judged as above, and
// held for OGRE's inlining in this step (GlslSourceHandover.h). Returns
// the source's stream, or null where no location holds it (OGRE fails on
// it, said once, ProgramFilesAtLoad.h). A program the parse would not have
// made is said here as compiling nothing, and OGRE's opening throws: OGRE
// marks the program as one it cannot use, and the techniques using it give
// way to their fallbacks.
Ogre::DataStreamPtr readGlslSourceAsOgreOpensIt(Ogre::GpuProgram& program);

}  // namespace qv::loader
