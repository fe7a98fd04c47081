#pragma once
// A material whose texture OGRE cannot load is drawn with OGRE's placeholder
// (a blank or striped layer) and nothing is said: the level just looks
// wrong. Once a material has loaded, each of its texture units whose texture
// failed is a data error naming the material's script file, the material
// and the texture ("Data error in crate.material: material 'Crate': texture
// 'crate.png' is not in the game's data; the layer is drawn blank"), or
// that it "lies outside the game's data" when a folder of the game has it
// only through a symbolic link that leads out of the folder. The same
// material and texture are said once, however often they load. Texture
// names spelled to leave the game's data are said earlier, as the script is
// compiled (ScriptNamesCheck.h).

namespace qv::loader {

// Watches every material OGRE creates from now on (once).
void installMaterialTextureCheck();

}  // namespace qv::loader
