#include "Quivrance/Loader/Checks/ScriptImportCheck.h"

#include <OgreException.h>
#include <OgreResourceGroupManager.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "OgreChanges/SearchOrderListener.h"
#include "OgreChanges/LocatedNames.h"
#include "Platform/Files/ConfinedNames.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/ScriptCheckWork.h"
#include "Quivrance/Loader/Checks/ScriptExpansionCheck.h"
#include "Quivrance/Loader/Checks/OpenedFileKind.h"
#include "Quivrance/Loader/Checks/ScriptTextCheck.h"
#include "Quivrance/Loader/Checks/ScriptTreeCheck.h"
#include "Quivrance/Loader/Checks/ScriptFileNames.h"

namespace qv::loader {

namespace {

const char* const kNothingImported = "; nothing is imported";

// "" when the name stays in the game's data; else why it is refused.
std::string nameRefusal(const std::string& name) {
    if (qv::platform::confineName(name).spelling == qv::platform::NameSpelling::Empty)
        return "the imported script's name is empty" + std::string(kNothingImported);
    const std::string reason = qv::ogre::unlocatableNameReason(name);
    if (reason.empty()) return "";
    return "the imported script's name '" + name + "' " + reason + kNothingImported;
}

// Follows the imports as OGRE's compiler makes them (its processImports):
// each statement in order, a script not imported whole yet read and its own
// imports followed before it counts as imported whole (when it holds any
// node); then OGRE builds its objects, inheriting from what it imported.
// Each script is read once in the compilation and followed at most once: a
// script whose objects would copy past the bound is still kept whole, as
// its imports and variables alone, so that nothing beneath it is followed
// again (OGRE, given nothing for it, would ask for it again at each
// statement, and for all it imports).
class ImportFollower {
public:
    explicit ImportFollower(const ImportedScriptText& textOf) : textOf(textOf), objects(WrittenScripts().bound()) {}

    void follow(const std::string& importer, const std::vector<ScriptStatement>& imports) {
        for (const ScriptStatement& statement : imports) {
            if (importedWhole.count(statement.name)) continue;
            countScriptCheckWork(1);
            const std::size_t entry = imported.plan.size();
            imported.plan.push_back({statement.name, importer, statement.line, "", nullptr});
            const ReadScript* read = nullptr;
            std::string refusal = refusalBeforeReading(statement.name);
            if (refusal.empty()) {
                read = &readOf(statement.name);
                refusal = read->refusal;
            }
            imported.plan[entry].refusal = lineOf(statement, refusal);
            if (!refusal.empty() || !read->outline) continue;
            const std::shared_ptr<const ScriptOutline>& outline = read->outline;
            imported.plan[entry].outline = outline;
            if (!outline->hasNodes) {  // OGRE keeps nothing of it but its variables
                if (keptVariables.insert(outline.get()).second) {
                    imported.built.push_back(outline);
                    written.add(*outline);
                }
                continue;
            }
            chain.push_back(statement.name);
            follow(statement.name, outline->imports);
            chain.pop_back();
            const std::size_t ownObjects = objects.builtMark();
            const ScriptCopies copiesBefore = copies;
            const WrittenScripts::Mark writtenBefore = written.mark();
            const std::string problem = buildProblem(*outline);
            if (!problem.empty()) {
                // Its objects are left out: OGRE is handed its imports and
                // variables alone, which it keeps as a script it imported.
                objects.forgetBuiltSince(ownObjects);
                copies = copiesBefore;
                written.forgetSince(writtenBefore);
                auto statements = std::make_shared<ScriptOutline>();
                statements->imports = outline->imports;
                statements->variables = outline->variables;
                statements->hasNodes = true;
                imported.plan[entry].refusal = lineOf(
                    statement, "the objects of " + statement.name +
                                   " are not imported (what it imports and its variables are): " + problem);
                imported.plan[entry].outline = statements;
                imported.built.push_back(std::move(statements));
            } else {
                imported.built.push_back(outline);
            }
            importedWhole.insert(statement.name);
        }
    }

    ScriptImports imported;

private:
    // What reading a script for an import gives, the same wherever it is imported.
    struct ReadScript {
        std::string refusal;  // "" when OGRE can read it (or it is missing: no outline then)
        std::shared_ptr<const ScriptOutline> outline;
    };

    static std::string lineOf(const ScriptStatement& statement, const std::string& refusal) {
        return refusal.empty() ? refusal : "line " + std::to_string(statement.line) + ": " + refusal;
    }

    // Why the import is refused before the script is read ("" when it is not).
    std::string refusalBeforeReading(const std::string& source) const {
        if (const std::string refusal = nameRefusal(source); !refusal.empty()) return refusal;
        const auto back = std::find(chain.begin(), chain.end(), source);
        if (back != chain.end()) {
            std::string circle;
            for (auto link = back; link != chain.end(); ++link) circle += *link + " -> ";
            return "the imports of " + source + " come back to it: " + circle + source + kNothingImported;
        }
        if (chain.size() >= static_cast<std::size_t>(kMaxScriptNesting))
            return "imports nest deeper than " + std::to_string(kMaxScriptNesting) + " scripts" + kNothingImported;
        return "";
    }

    // The script read, once in the compilation: why OGRE could not import
    // it, or its outline (none when it is missing).
    const ReadScript& readOf(const std::string& source) {
        const auto known = reads.find(source);
        if (known != reads.end()) return known->second;
        ReadScript& read = reads[source];
        std::optional<std::string> text;
        try {
            text = textOf(source);
        } catch (const std::exception& e) {
            read.refusal = source + " cannot be opened (" + e.what() + ")" + kNothingImported;
            return read;
        }
        if (!text) return read;  // OGRE says it is missing
        auto outline = std::make_shared<ScriptOutline>(outlineScript(readScriptTokens(*text).tokens));
        // Each node OGRE makes of it holds the name it is imported by.
        for (ScriptTopNode& top : outline->topNodes) top.bytes += top.nodes * source.size();
        std::string problem = scriptReadProblem(*outline);
        for (auto variable = outline->variables.begin(); problem.empty() && variable != outline->variables.end();
             ++variable)
            problem = variableValueProblem(*variable);
        if (problem.empty()) problem = runawayVariablesProblem(*outline);
        if (!problem.empty()) {
            read.refusal = source + " is not imported: its " + problem;
            return read;
        }
        read.outline = std::move(outline);
        return read;
    }

    // "" when the imported script's objects, built as OGRE builds them, keep
    // within the bound with those of the scripts imported before.
    std::string buildProblem(const ScriptOutline& outline) {
        written.add(outline);
        const ScriptCopyBound bound = written.bound();
        const std::vector<ScriptCopies> sizes = objects.build(outline.topNodes, false);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            ScriptCopies with = copies;
            with += sizes[i];
            const std::string past = bound.passedBy(with);
            if (past.empty()) {
                copies = with;
                continue;
            }
            return "its line " + std::to_string(outline.topNodes[i].line) +
                   ": with the scripts imported before, the objects from here on take the imports past " + past +
                   " through what they inherit";
        }
        return "";
    }

    const ImportedScriptText& textOf;
    std::vector<std::string> chain;  // the scripts being imported, outermost first
    std::set<std::string> importedWhole;
    std::set<const ScriptOutline*> keptVariables;  // scripts of variables alone among those built
    std::map<std::string, ReadScript> reads;       // every script read in the compilation
    ScriptExpansion objects;  // those of the scripts built, as OGRE keeps them
    ScriptCopies copies;      // ... what they copy
    WrittenScripts written;   // ... and what they hold as written
};

// Whether OGRE's tree of the script holds imports, and variables, alone.
bool holdsImportsAlone(const ScriptOutline& outline) {
    return outline.hasNodes && outline.topNodes.empty() && !outline.passedCloseBrace;
}

// The imports of the script outside any object, from OGRE's parse of it.
std::vector<ScriptStatement> topImports(const Ogre::ConcreteNodeList& nodes) {
    std::vector<ScriptStatement> imports;
    for (const Ogre::ConcreteNodePtr& node : nodes) {
        if (node->type != Ogre::CNT_IMPORT || node->children.size() != 2) continue;
        imports.push_back({node->children.back()->token, node->children.front()->token, int(node->line)});
    }
    return imports;
}

}  // namespace

ScriptImports planScriptImports(const std::string& file, const std::vector<ScriptStatement>& imports,
                                const ImportedScriptText& textOf) {
    ImportFollower follower(textOf);
    follower.follow(file, imports);
    return std::move(follower.imported);
}

void ScriptImportCheck::begin(const Ogre::ConcreteNodeList& nodes, const std::string& group) {
    next = 0;
    unplanned = 0;
    refused.clear();
    this->group = group;
    const std::vector<ScriptStatement> imports = topImports(nodes);
    if (imports.empty()) {
        imported = {};
        return;
    }
    // Opened as OGRE's compiler opens an import, unheard by the engine's
    // listener of opened files: OGRE's own opening is the one it records.
    const ImportedScriptText textOf = [&group](const std::string& name) -> std::optional<std::string> {
        const qv::ogre::UnheardOpenings unheard;
        const ReadingAs script(OpenedFileKind::OgreScript);
        try {
            Ogre::DataStreamPtr stream =
                Ogre::ResourceGroupManager::getSingleton().openResource(name, group, nullptr, false);
            if (!stream) return std::nullopt;
            return stream->getAsString();
        } catch (const Ogre::Exception& e) {
            throw std::runtime_error(e.getDescription());
        }
    };
    imported = planScriptImports(scriptFileSaid(nodes.front()->file), imports, textOf);
}

Ogre::ConcreteNodeListPtr ScriptImportCheck::importFile(const std::string& name) {
    std::string importer = name;
    int line = 0;
    std::string refusal;
    const std::vector<PlannedImport>& plan = imported.plan;
    if (next < plan.size() && plan[next].source == name) {
        const PlannedImport& planned = plan[next++];
        // OGRE would read past the list of a script of imports alone; one
        // whose objects are left out is handed to it as such.
        if (planned.outline && holdsImportsAlone(*planned.outline)) {
            if (!planned.refusal.empty()) qv::core::reportDataError(planned.importer, planned.refusal);
            hearOpening(name);
            return treeOfStatements(name, *planned.outline);
        }
        importer = planned.importer;
        line = planned.line;
        refusal = planned.refusal;
    } else {
        // Not planned: OGRE imports otherwise than followed. Still, no name
        // leaves the game's data and no circle of imports runs on for ever.
        refusal = nameRefusal(name);
        if (refusal.empty() && ++unplanned > kMaxScriptNesting)
            refusal = "more than " + std::to_string(kMaxScriptNesting) + " imports" + kNothingImported;
    }
    if (refusal.empty()) return Ogre::ConcreteNodeListPtr();
    qv::core::reportDataError(importer, refusal);
    refused.insert({importer, line, name});
    return std::make_shared<Ogre::ConcreteNodeList>();
}

void ScriptImportCheck::hearOpening(const std::string& name) const {
    const ReadingAs script(OpenedFileKind::OgreScript);
    try {
        Ogre::ResourceGroupManager::getSingleton().openResource(name, group, nullptr, false);
    } catch (const Ogre::Exception&) {
        // Read a moment ago; gone now, it has nothing to be heard of.
    }
}

std::vector<const ScriptOutline*> ScriptImportCheck::importedOutlines() const {
    std::vector<const ScriptOutline*> outlines;
    for (const auto& outline : imported.built) outlines.push_back(outline.get());
    return outlines;
}

bool ScriptImportCheck::importsScriptNamed(const std::string& name) const {
    for (const PlannedImport& planned : imported.plan)
        if (planned.source == name) return true;
    return false;
}

bool ScriptImportCheck::repeatsRefusal(Ogre::uint32 code, const std::string& file, int line,
                                       const std::string& message) const {
    return code == Ogre::ScriptCompiler::CE_REFERENCETOANONEXISTINGOBJECT &&
           refused.count({file, line, message}) != 0;
}

}  // namespace qv::loader
