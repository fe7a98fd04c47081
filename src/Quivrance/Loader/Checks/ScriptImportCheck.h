#pragma once
// OGRE's script compiler imports the scripts a script names ("import * from
// \"other.material\""), opening each by its name in the resource group being
// set up, and each import's own imports before it keeps what it read:
// scripts that import each other, or one that imports itself, make it
// recurse until the stack overflows. An imported script its parser cannot
// read throws out of the resource group's set-up.
//
// Before OGRE imports anything for a script, the imports it will make are
// followed in its order (planScriptImports), and each is refused, with a data
// error naming the importing script and the line, when:
// - its name leaves the game's data or climbs above its location with ".."
//   (OgreChanges/LocatedNames.h, the rule of every file name game data
//   chooses for OGRE to find) or is empty: nothing is opened;
// - it leads back to a script being imported (the circle is named), or
//   imports nest deeper than kMaxScriptNesting scripts;
// - OGRE could not read the imported script (ScriptTextCheck.h: a parse it
//   throws on, objects nested too deep, a variable whose value it cannot use)
//   or its variables expand without end.
// An imported script whose objects, built as OGRE builds them (inheriting
// from its own imports too), take the scripts imported past the bound
// (ScriptExpansionCheck.h) is said likewise, and OGRE imports it without its
// objects: its imports and variables alone. So each script is read once in
// a compilation and its imports followed once.
// An imported script of imports alone is handed to OGRE as the tree its
// parser makes of it with a node beside the imports (ScriptTreeCheck.h):
// OGRE would read past its empty list to name it when an object imported
// through it is missing; and, kept as a script that holds a node, it is read
// once in a compilation, not again at each import of it (a chain of such
// scripts, each importing the next twice, would be read 2^N times). It is
// opened once for the engine's listener of opened files, as OGRE opens it.
// A refused import brings in nothing, as one of a missing script, and is
// said once (OGRE's own "reference to a non existing object" for it is not
// said again); the importing script is built without it.
// Each script imported is opened and read ahead of OGRE, which opens it
// again, once in a compilation however often it is imported (OGRE asks
// again at each statement for one it was refused): the check costs about
// what OGRE's own importing does (a million statements importing a missing
// script take twice as long as OGRE alone).

#include <OgreScriptCompiler.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Quivrance/Loader/Checks/OgreScriptOutline.h"

namespace qv::loader {

struct PlannedImport {
    std::string source;    // the imported script's name, as written
    std::string importer;  // the script whose statement it is, as OGRE names it
    int line = 0;
    std::string refusal;  // "" when OGRE may import it whole; else the data error's text
    // Of the script OGRE imports, when there is one (of its imports and
    // variables alone when its objects are left out).
    std::shared_ptr<const ScriptOutline> outline;
};

// The text of a script as OGRE's compiler opens it for an import; nullopt
// when there is none. May throw std::exception (an archive that cannot open it).
using ImportedScriptText = std::function<std::optional<std::string>(const std::string& name)>;

struct ScriptImports {
    // The imports OGRE's compiler asks for, in the order it asks for them:
    // depth first, and a script it imported whole is not asked for again.
    std::vector<PlannedImport> plan;
    // The scripts it imports, in the order it builds them (each after its
    // own imports).
    std::vector<std::shared_ptr<const ScriptOutline>> built;
};

// What OGRE's compiler imports when it compiles `file`, whose imports
// (outside any object) are `imports`.
ScriptImports planScriptImports(const std::string& file, const std::vector<ScriptStatement>& imports,
                                const ImportedScriptText& textOf);

class ScriptImportCheck {
public:
    // At the start of a compilation in the group, with the tree OGRE's parser made of the script.
    void begin(const Ogre::ConcreteNodeList& nodes, const std::string& group);
    // OGRE asks for an import: null lets OGRE import it; an empty list refuses it.
    Ogre::ConcreteNodeListPtr importFile(const std::string& name);
    // The scripts OGRE imports for the compilation begun, in the order it builds them.
    std::vector<const ScriptOutline*> importedOutlines() const;
    // Whether OGRE's compiler is to import a script of that name.
    bool imports(const std::string& name) const;
    // Whether an error of OGRE's compiler only repeats a refusal already said.
    bool repeatsRefusal(Ogre::uint32 code, const std::string& file, int line, const std::string& message) const;

private:
    // Opens the script as OGRE would have, for the engine's listener of
    // opened files to hear of it, when the check hands OGRE its tree.
    void hearOpening(const std::string& name) const;

    ScriptImports imported;
    std::string group;
    std::size_t next = 0;
    int unplanned = 0;  // imports asked for past the plan, which should not happen
    std::set<std::tuple<std::string, int, std::string>> refused;  // importer, line, source
};

}  // namespace qv::loader
