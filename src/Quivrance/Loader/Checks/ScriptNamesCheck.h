#pragma once
// The file names OGRE's scripts choose are found by their path below a
// location of the game (OgreChanges/LocatedNames.h): a name spelled to leave
// the game's data (an absolute path, a scheme or drive) or one that climbs
// above its location with "..", which OGRE finds in no location, is checked on
// every script OGRE compiles, before it builds the objects
// (ScriptCompilerReport.h installs it): each is a data error naming the
// script, the object, the line and why, and nothing is looked for:
// - a texture unit's texture, anim_texture or cubic_texture: the property is
//   left out ("Data error in crate.material: material 'Crate', line 9:
//   texture 'C:/pic.dds' lies outside the game's data; the layer is drawn
//   blank"; "... texture '../textures/wall.png' climbs above its location
//   with "..": files are found by their path below a location of the game's
//   index, ...; write that path (...); the layer is drawn blank");
// - a material's set_texture_alias (older data names its textures so): the
//   property is left out, and the texture units keep the texture they have
//   ("...: material 'Rusty', line 4: set_texture_alias '/x.dds' lies
//   outside the game's data; the alias is not set");
// - a colour-image affector's image: the affector is left out, and the
//   particles keep their colours ("...: particle_system 'Sparks', affector
//   ColourImage, line 12: image 'C:x.png' lies outside the game's data; the
//   affector is left out");
// - the source of a GPU program or of a font: the object is left out, so a
//   material or overlay naming it says so in its turn ("Data error in
//   a.program: vertex_program 'Wave', line 3: source '/tmp/wave.glsl' lies
//   outside the game's data; it is not made").
// The game's archives refuse such names too (and names of files that a
// symbolic link leads out of the game's folders), whoever asks: this check
// adds the line.

#include <OgreScriptCompiler.h>

#include <string>

namespace qv::loader {

// "" when every file name of the property may be found in a location, else
// the first that may not, as "PROPERTY 'NAME' REASON". Only the properties
// that name files count: texture, anim_texture and cubic_texture (whose
// other values, texture types, frame counts, durations, pixel formats, are
// words and numbers, which never leave), set_texture_alias (whose alias is a
// word), source and image.
std::string fileNameLeaving(const Ogre::PropertyAbstractNode& property);

// Leaves out of a compiled script's tree what names files no location may
// hold, said as above.
void leaveOutNamesOutsideTheGame(Ogre::AbstractNodeList& nodes);

}  // namespace qv::loader
