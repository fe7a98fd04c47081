#pragma once
// A material whose texture OGRE cannot load is drawn with OGRE's placeholder
// (a blank or striped layer) and nothing is said: the level just looks
// wrong. Once a material has loaded, each of its texture units whose texture
// failed is a data error naming the material's script file, the material
// and the texture ("Data error in crate.material: material 'Crate': texture
// 'crate.png' is not in the game's data; the layer is drawn blank"). The
// same material and texture are said once, however often they load.

namespace qv::loader {

// Watches every material OGRE creates from now on (once).
void installMaterialTextureCheck();

}  // namespace qv::loader
