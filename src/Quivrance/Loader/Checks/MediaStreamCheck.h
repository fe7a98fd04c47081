#pragma once
// Checks of game media OGRE would take on trust, made on the bytes of a file
// just opened, before OGRE reads it:
// - a skeleton whose bone-parent records do not make a tree (a bone its own
//   parent, parents in a cycle, a parent or child that names no bone), or an
//   animation track of no bone, would end the process while OGRE builds or
//   moves it;
// - a mesh whose index or vertex counts claim more bytes than the file holds
//   would make OGRE allocate and clear that much before it finds the file
//   short (the counts of the geometry, which OGRE writes first; levels of
//   detail, edge lists, poses and animations are not looked at);
// - a JPEG picture cut short decodes without a word as a whole picture.
// A refused skeleton or mesh is not loaded (its load fails as for a damaged
// file) with a data error naming the file; a cut picture is reported and
// loaded as it is.

#include <OgreDataStream.h>

#include <string>

namespace qv::loader {

// "" when the bytes make no such problem (or are no file of that kind,
// which OGRE refuses itself), else what is wrong.
std::string skeletonTreeProblem(const std::string& bytes);
std::string meshCountProblem(const std::string& bytes);
std::string jpegCutProblem(const std::string& bytes);

// Runs the check the name's extension calls for (.skeleton, .mesh, .jpg,
// .jpeg); the stream is read whole and replaced by a copy in memory. Throws
// Ogre::Exception for a refused file, after reporting it.
void checkOpenedMedia(const std::string& name, Ogre::DataStreamPtr& stream);

// Makes the engine's OGRE loading listener run checkOpenedMedia on every
// stream OGRE opens (installs that listener when it is not yet).
void installMediaStreamCheck();

}  // namespace qv::loader
