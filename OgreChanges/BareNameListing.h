#pragma once
#include <OGRE/OgreStringVector.h>

namespace qv::ogre {

// OGRE 1.12 indexes the files of a recursive location under their paths
// only ("chars/hero.mesh"); the game's data also names them by their bare
// name ("hero.mesh"), as older OGRE indexed them. Appends to a listing of a
// recursive location the bare name of each name in a folder that the
// listing does not hold yet, once; OGRE's index then keeps, for a bare name
// met in several locations, the first location that lists it.
void appendBareNames(Ogre::StringVector& names);

}  // namespace qv::ogre
