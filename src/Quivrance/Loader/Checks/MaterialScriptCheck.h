#pragma once
// Material passes the render system cannot draw: more texture units than it
// has (the GL render system keeps sixteen units' state in arrays of that
// size and reads past them at the first frame that draws such a pass), or
// so many iterations that one object is drawn a million times a frame.
// Checked on every material script OGRE compiles (after inheritance is
// resolved): such a material is taken out of the script, so it is never
// made, with a data error naming the material and its file.

#include <OgreScriptCompiler.h>

#include <string>

namespace qv::loader {

// The most times a pass may be drawn per object and light.
constexpr long kMaxPassIterations = 64;

// The texture units a pass may have: the render system's count when it
// knows its capabilities, and never more than OGRE keeps state for.
unsigned maxPassTextureUnits();

// "" when every pass of the material object can be drawn with at most
// `maxTextureUnits` texture units, else the first problem
// ("material 'Name', technique 0, pass 1, line 7: ...").
std::string materialPassProblem(const Ogre::ObjectAbstractNode& material, unsigned maxTextureUnits);

}  // namespace qv::loader
