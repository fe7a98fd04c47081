#pragma once
// OGRE reads a glsl program's source (and the files it includes) only when
// it needs it: as the program is built when it has default parameters,
// where a pass refers to it, else when it is loaded; an assembler program's
// source only when it is loaded. The game parses each index's scripts once
// that index's locations are added, and a package's once it is linked, so
// a file not found as the script is parsed may lie in a location added
// later, where OGRE finds it: such a program is made, and judged then
// (GlslSourceCheck.h says at the parse only what OGRE reads, and cannot
// find, as the program is built, and makes that program too, as OGRE does).
// Where OGRE itself goes to read a program's file and no location holds
// it, that is said once for the program and the file, at the place the
// script named it when the parse saw it missing ("Data error in
// lit.program: line 3: the source lit.frag is not in the game's data;
// fragment_program 'Lit' of lit.program compiles nothing"), else at the
// program's script. OGRE then makes the program unsupported: a glsl
// program compiles nothing, and an assembler program is handed an empty
// source (standInForUnfoundAsmSource), so that the techniques using either
// give way to their fallbacks. So do those using a program that the driver
// refuses to compile as OGRE loads it (an assembler program is compiled
// only as its material loads, after OGRE chose the material's techniques).

#include <OGRE/OgreDataStream.h>
#include <OGRE/OgreResource.h>

#include <string>

namespace Ogre {
class GpuProgram;
}

namespace qv::loader {

// The word of the script object defining such a program ("fragment_program").
std::string programKind(const Ogre::GpuProgram& program);

// A file of the program (of `group`, by its name) that no location held as
// its script was parsed: the file and line that named it, and the words
// saying what the program is ("fragment_program 'Lit' of lit.program").
void noteProgramFileUnfoundAtParse(const std::string& group, const std::string& program, const std::string& file,
                                   const std::string& namedIn, int line, const std::string& what);

// A file of the program said missing as its script was parsed, where OGRE
// reads it as it builds the program (GlslSourceCheck.h): not said again
// as OGRE fails on it.
void noteProgramFileSaidAtParse(const std::string& group, const std::string& program, const std::string& file);

// The stream OGRE reads for the source of an assembler program that no
// location holds (said, as above); null for any other file.
Ogre::DataStreamPtr standInForUnfoundAsmSource(const std::string& name, const std::string& group,
                                               Ogre::Resource* resource);

// Installs the report in the engine's loading listener (once).
void installProgramFilesAtLoad();

}  // namespace qv::loader
