#pragma once
// OGRE's compiler copies the name of the stream it parses into every token
// and node of the script, and again into each node of the tree it builds
// from them. The engine's folder archive names a stream by its whole path
// (OgreChanges/CaseBlindFileSystemArchive.h), longer than a string holds
// without a block of its own: every copy was an allocation, and a script of
// many small tokens cost OGRE's parse in the game a third more heap and
// page faults than OGRE's own archive, which names a stream by the name it
// was opened by in its location. So the copy of a script handed to OGRE's
// compiler is named as OGRE's own archive names it (ScriptTextCheck.h),
// and while that script is compiled the engine says the name OGRE's nodes
// carry as the stream's own name (its location and the file), through
// here: the messages about a script, and the origin of what it defines,
// name it as before. Overlay scripts keep the stream's own name (OGRE's
// overlay manager parses one script of a name).
// OGRE names the nodes of a script it imports by the name it was imported
// by: a script importing one of the name it was handed as (another
// location's script of that name, which OGRE's search finds first, or
// itself) has its own nodes named by its stream's own name instead, as
// before, and each said as it stands, so that what comes of the imported
// script is not said as the script being compiled.

#include <OgreScriptCompiler.h>

#include <string>

namespace qv::loader {

// From the open of a script OGRE announced until its parse ends: the
// script OGRE's compiler is handed as `ogreName` is said as `file`.
void noteScriptCompiledAs(const std::string& ogreName, const std::string& file);
void forgetScriptCompiled();

// The name the script being compiled was handed to OGRE as; "" for none.
const std::string& scriptCompiledAs();

// Names the nodes of the script being compiled (its parsed tree) by the
// name the engine says it by, and says every name as it stands from then.
void nameScriptNodesAsSaid(Ogre::ConcreteNodeList& nodes);

// The name the engine says a script by, given the name OGRE's nodes (or a
// stream handed to OGRE) carry: the script being compiled as its stream's
// own name, any other as it stands.
const std::string& scriptFileSaid(const std::string& ogreName);

// After OGRE built a top-level object of the script being compiled: the
// resource it made (a material, program, compositor or font in `group`)
// records the script as the engine says it, as its origin.
void keepOriginAsSaid(const Ogre::ObjectAbstractNode& object, const std::string& group);

}  // namespace qv::loader
