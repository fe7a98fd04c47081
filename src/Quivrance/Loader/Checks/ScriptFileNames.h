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

#include <OgreScriptCompiler.h>

#include <string>

namespace qv::loader {

// From the open of a script OGRE announced until its parse ends: the
// script OGRE's compiler is handed as `ogreName` is said as `file`.
void noteScriptCompiledAs(const std::string& ogreName, const std::string& file);
void forgetScriptCompiled();

// The name the engine says a script by, given the name OGRE's nodes (or a
// stream handed to OGRE) carry: the script being compiled as its stream's
// own name, any other as it stands.
const std::string& scriptFileSaid(const std::string& ogreName);

// Before OGRE converts the script being compiled (its parse, `nodes`), when
// it imports a script of the name OGRE was handed it by (one of its name
// in another location, or itself): OGRE names the imported nodes so too,
// so the script's own nodes are named as the engine says the script, and
// that name stands for the imported script alone, as OGRE's own.
void nameScriptAsSaid(Ogre::ConcreteNodeList& nodes);

// After OGRE built a top-level object of the script being compiled: the
// resource it made (a material, program, compositor or font in `group`)
// records the script as the engine says it, as its origin.
void keepOriginAsSaid(const Ogre::ObjectAbstractNode& object, const std::string& group);

}  // namespace qv::loader
