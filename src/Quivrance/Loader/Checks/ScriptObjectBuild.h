#pragma once
// OGRE's translators, which build the objects of a script, throw on what
// they cannot take (an overlay panel's "tiling 100 1 1", a name its
// managers already hold, a template that is not there), and the throw left
// the script's compilation, the resource group's set-up and the game's
// index with it. The objects are built here instead, one by one with OGRE's
// own translators in OGRE's order, as the last step before OGRE's building
// (the compiler report's postConversion): a throw out of one object is a
// data error of that object at its line, with OGRE's words ("Data error in
// ./media/hud.overlay: line 1: overlay 'Hud': out of bounds (OGRE's
// setTiling); OGRE made it only as far as that"), what OGRE made of it
// stays, and the objects after it are built. Each object is first offered
// to a check, which may refuse it (and says why) or take parts of it out.

#include <OgreScriptCompiler.h>

#include <functional>

namespace qv::loader {

// Whether OGRE may build the top-level object; it may take nested nodes out of it.
using ObjectAdmission = std::function<bool(Ogre::ObjectAbstractNode& object)>;

// What follows OGRE's building of a top-level object that did not throw.
using ObjectBuilt = std::function<void(Ogre::ObjectAbstractNode& object)>;

// Builds the objects of the compiled script `nodes` with OGRE's translators
// and takes them out of the list, so that OGRE builds nothing twice; the
// abstract objects, which OGRE does not build, stay. A throw out of `built`
// is one of the object's building.
void buildObjectsOneByOne(Ogre::ScriptCompiler& compiler, Ogre::AbstractNodeList& nodes, const ObjectAdmission& admit,
                          const ObjectBuilt& built = nullptr);

}  // namespace qv::loader
