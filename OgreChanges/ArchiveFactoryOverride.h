#pragma once
#include <OGRE/OgreArchiveFactory.h>

namespace qv::ogre {

// Makes the factory serve its archive type even when OGRE registered a factory
// of that type already (OGRE keeps the first one it is given). The factory must
// outlive every archive it creates.
void replaceArchiveFactory(Ogre::ArchiveFactory* factory);

// Gives the type back to the factory OGRE registered for it, undoing
// replaceArchiveFactory (a later replacement still works); nothing when the
// type was not replaced. Archives already made keep their factory's kind.
void restoreArchiveFactory(const Ogre::String& type);

// The factory OGRE itself registered for a type (before any replacement), or
// null when it has none.
Ogre::ArchiveFactory* originalArchiveFactory(const Ogre::String& type);

}  // namespace qv::ogre
