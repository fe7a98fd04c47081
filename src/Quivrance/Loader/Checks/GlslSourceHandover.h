#pragma once
// OGRE reads a glsl program's source as it prepares the program, and the
// files the source includes as it compiles it: at the script's parse when
// the program has default parameters (they are laid out from the source as
// the program is built) or a pass refers to it, else when it is loaded. The
// check of the source (GlslSourceCheck.h) reads them all before OGRE builds
// the program. The texts it read are held while the program is built, and
// OGRE, reading them for the program in that step, is handed them in place
// of the files, heard as its own opening of them: a program with default
// parameters has each of its files read once. They are let go when the
// build is over: holding them for a program OGRE reads later (at a pass of
// another object, or at its load) would keep texts OGRE alone does not
// hold. Such a program's files are read as OGRE opens its source
// (GlslSourceCheck.h), held likewise for OGRE's inlining that follows, and
// let go as OGRE opens a file for anything else.

#include <OgreDataStream.h>
#include <OgreGpuProgram.h>

#include <string>
#include <utility>
#include <vector>

namespace qv::loader {

// One file the check read: its name as OGRE opens it, the name of the
// stream it was read from (its path), and its text.
struct GlslFileRead {
    std::string name;
    std::string streamName;
    std::string text;
};

// Holds the files read for a program of `group` about to be built, until
// letGoOfGlslFiles, in whichever group the engine's search found them (its
// own, "General", or one searched after them: OGRE, opening them for the
// program through the same search, reads the same files). The program
// stays in its group, as one whose files are read as OGRE opens its source.
void holdGlslFilesForOgre(const std::string& group, std::vector<GlslFileRead> files);
void letGoOfGlslFiles();

// Holds the files read for `program` as OGRE opens its source (the source
// first), in place of what was held; returns the source's stream for OGRE.
// They are let go when OGRE opens a file for anything else.
Ogre::DataStreamPtr holdGlslFilesForOgreNow(const Ogre::GpuProgram& program, std::vector<GlslFileRead> files);

// Installs the handing over in the engine's loading listener (once).
void installGlslSourceHandover();

}  // namespace qv::loader
