#pragma once
// A material whose texture OGRE cannot load is drawn with OGRE's placeholder
// (a blank or striped layer) and nothing is said: the level just looks
// wrong. Once a material has loaded, each of its texture units whose texture
// failed is a data error naming the material's script file, the material
// and the texture ("Data error in crate.material: material 'Crate': texture
// 'crate.png' is not in the game's data; the layer is drawn blank"). The
// same material and texture are said once, however often they load.
//
// Before that, as OGRE compiles a material script, a texture name spelled
// to leave the game's data (Platform/Files/ConfinedNames.h: "..", an
// absolute path, a scheme or drive) in a texture unit's texture,
// anim_texture or cubic_texture is a data error naming the script and the
// line ("Data error in crate.material: material 'Crate', line 9: texture
// '../../outside/pic.dds' lies outside the game's data; the layer is drawn
// blank"), and the property is left out, so nothing is looked for. The
// archives refuse such names too (and the names of files that a link leads
// out of the game's folders), whoever asks: this check adds the line.

#include <OgreScriptCompiler.h>

#include <string>

namespace qv::loader {

// "" when every texture name of the texture unit property (texture,
// anim_texture, cubic_texture; any other property gives "") stays within the
// game's data, else the first that does not, as "PROPERTY 'NAME'".
std::string textureNameLeaving(const Ogre::PropertyAbstractNode& property);

// Watches every material OGRE creates from now on, and every texture unit
// its script compiler translates (once; again for a compiler made anew).
void installMaterialTextureCheck();

}  // namespace qv::loader
