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
// - its name leaves the game's data (Platform/Files/ConfinedNames.h, the
//   rule of every file name game data chooses), or is empty: nothing is
//   opened;
// - it leads back to a script being imported (the circle is named), or
//   imports nest deeper than kMaxScriptNesting scripts;
// - OGRE could not read the imported script (ScriptTextCheck.h: a parse it
//   throws on, objects nested too deep, a variable whose value it cannot use)
//   or its variables or objects expand without end (ScriptExpansionCheck.h);
// - it holds imports alone while an object requested of a script imported
//   whole is missing (OGRE names the script that lacks it by the first node
//   of the list it is importing for, and reads past the empty list of such a
//   script). A script of imports alone that OGRE would import again in one
//   compilation, which would only repeat its requests, is left out without
//   a word: a chain of them would be read twice as often at each link.
// Each import is opened and read ahead of OGRE, which opens it again: the
// check costs about what OGRE's own importing does (a million statements
// importing a missing script take twice as long as OGRE alone).
// A refused import brings in nothing, as one of a missing script, and is
// said once (OGRE's own "reference to a non existing object" for it is not
// said again); the importing script is built without it.

#include <OgreScriptCompiler.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Quivrance/Loader/OgreScriptOutline.h"

namespace qv::loader {

struct PlannedImport {
    std::string source;    // the imported script's name, as written
    std::string importer;  // the script whose statement it is, as OGRE names it
    int line = 0;
    std::string refusal;  // "" when OGRE may import it; else the data error's text
    std::shared_ptr<const ScriptOutline> outline;  // of the script OGRE imports, when there is one
    bool quiet = false;  // refused without a word: importing it would change nothing
};

// The text of a script as OGRE's compiler opens it for an import; nullopt
// when there is none. May throw std::exception (an archive that cannot open it).
using ImportedScriptText = std::function<std::optional<std::string>(const std::string& name)>;

// The imports OGRE's compiler asks for when it compiles `file`, whose
// imports (outside any object) are `imports`, in the order it asks for
// them: depth first, and a script it imported whole is not asked for again.
std::vector<PlannedImport> planScriptImports(const std::string& file, const std::vector<ScriptStatement>& imports,
                                             const ImportedScriptText& textOf);

class ScriptImportCheck {
public:
    // At the start of a compilation in the group, with the tree OGRE's parser made of the script.
    void begin(const Ogre::ConcreteNodeList& nodes, const std::string& group);
    // OGRE asks for an import: null lets OGRE import it; an empty list refuses it.
    Ogre::ConcreteNodeListPtr importFile(const std::string& name);
    // The scripts OGRE imports for the compilation begun, as far as known.
    std::vector<const ScriptOutline*> importedOutlines() const;
    // Whether an error of OGRE's compiler only repeats a refusal already said.
    bool repeatsRefusal(Ogre::uint32 code, const std::string& file, int line, const std::string& message) const;

private:
    std::vector<PlannedImport> plan;
    std::size_t next = 0;
    int unplanned = 0;  // imports asked for past the plan, which should not happen
    std::set<std::tuple<std::string, int, std::string>> refused;  // importer, line, source
};

}  // namespace qv::loader
