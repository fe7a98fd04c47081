#include "Quivrance/Loader/ScriptImportCheck.h"

#include <OgreException.h>
#include <OgreResourceGroupManager.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "OgreChanges/SearchOrderListener.h"
#include "Platform/Files/ConfinedNames.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/ScriptExpansionCheck.h"
#include "Quivrance/Loader/ScriptTextCheck.h"

namespace qv::loader {

namespace {

const char* const kNothingImported = "; nothing is imported";

// Why an import's name is refused ("" when it is not): one that leaves the
// game's data, or that names nothing (OGRE throws on an empty name).
std::string nameRefusal(const std::string& source) {
    const qv::platform::ConfinedName confined = qv::platform::confineName(source);
    if (confined) return "";
    if (!confined.leaves()) return std::string("the import names no script") + kNothingImported;
    return "the imported script's name '" + source + "' leaves the game's data" + kNothingImported;
}

// Follows the imports as OGRE's compiler makes them (its processImports), in
// each list of nodes (the script's, then each imported script's): each
// statement in order; a script not kept yet is read, its own imports
// followed first, then it is kept when nodes are left in it once its imports
// are out; the statement's request (an object, or "*") is noted. At the end
// of a list, each object requested of a kept script is looked up in it; one
// that is missing is said with the first node of the list, which a script
// of imports alone no longer has: OGRE reads past its empty list.
class ImportFollower {
public:
    explicit ImportFollower(const ImportedScriptText& textOf) : textOf(textOf) {}

    void follow(const std::string& importer, const std::vector<ScriptStatement>& imports) {
        for (const ScriptStatement& statement : imports) {
            if (!kept.count(statement.name)) import(importer, statement);
            std::vector<std::string>& asked = requests[statement.name];
            if (statement.value == "*")
                asked.assign(1, "*");
            else if (asked.empty() || asked.front() != "*")
                asked.push_back(statement.value);
        }
    }

    std::vector<PlannedImport> plan;

private:
    void import(const std::string& importer, const ScriptStatement& statement) {
        const std::string& source = statement.name;
        const std::string at = "line " + std::to_string(statement.line) + ": ";
        std::optional<ScriptOutline> read;
        const std::string refusal = refusalOf(statement, read);
        const std::size_t entry = plan.size();
        plan.push_back({source, importer, statement.line, refusal.empty() ? refusal : at + refusal, nullptr});
        if (!refusal.empty() || !read) return;
        const auto imported = std::make_shared<const ScriptOutline>(std::move(*read));
        plan.back().outline = imported;
        if (!imported->hasNodes) return;  // OGRE says it is missing
        const bool importsAlone = imported->topNodes.empty() && !imported->passedCloseBrace;
        if (importsAlone && !importsAloneRead.insert(source).second) {
            // Read again, it would only note its requests again.
            plan.back().quiet = true;
            plan.back().refusal = at + source + " is imported again";
            plan.back().outline.reset();
            return;
        }
        const auto keptBefore = kept;
        const auto requestsBefore = requests;
        chain.push_back(source);
        follow(source, imported->imports);
        chain.pop_back();
        if (!importsAlone) {
            kept[source] = imported;
            return;
        }
        const std::string missing = missingRequest();
        if (missing.empty()) return;
        // OGRE does not read it: nothing it would import is asked for.
        plan.resize(entry + 1);
        plan.back().refusal = at + source + " is not imported: it holds imports alone, and OGRE cannot say of such a "
                                            "script that " + missing + " is missing" + kNothingImported;
        plan.back().outline.reset();
        kept = keptBefore;
        requests = requestsBefore;
    }

    // An object requested of a kept script that it does not hold ("X from
    // S"); "" for none.
    std::string missingRequest() const {
        for (const auto& [source, outline] : kept) {
            const auto asked = requests.find(source);
            if (asked == requests.end() || asked->second.empty() || asked->second.front() == "*") continue;
            for (const std::string& target : asked->second) {
                const bool held = std::any_of(outline->topNodes.begin(), outline->topNodes.end(),
                                              [&target](const ScriptTopNode& node) {
                                                  return node.object && node.name == target;
                                              });
                if (!held) return target + " from " + source;
            }
        }
        return "";
    }

    // Why the import is refused ("" when it is not); `imported` gets the
    // outline of the script it reads, when there is one.
    std::string refusalOf(const ScriptStatement& statement, std::optional<ScriptOutline>& imported) const {
        const std::string& source = statement.name;
        if (std::string refused = nameRefusal(source); !refused.empty()) return refused;
        const auto back = std::find(chain.begin(), chain.end(), source);
        if (back != chain.end()) {
            std::string circle;
            for (auto link = back; link != chain.end(); ++link) circle += *link + " -> ";
            return "the imports of " + source + " come back to it: " + circle + source + kNothingImported;
        }
        if (chain.size() >= static_cast<std::size_t>(kMaxScriptNesting))
            return "imports nest deeper than " + std::to_string(kMaxScriptNesting) + " scripts" + kNothingImported;
        std::optional<std::string> text;
        try {
            text = textOf(source);
        } catch (const std::exception& e) {
            return source + " cannot be opened (" + e.what() + ")" + kNothingImported;
        }
        if (!text) return "";  // OGRE says it is missing
        const ScriptTokens read = readScriptTokens(*text);
        imported = outlineScript(read.tokens);
        std::string problem = scriptReadProblem(*imported);
        for (auto variable = imported->variables.begin(); problem.empty() && variable != imported->variables.end();
             ++variable)
            problem = variableValueProblem(*variable);
        if (problem.empty()) problem = scriptExpansionProblem(*imported);
        if (problem.empty()) return "";
        imported.reset();
        return source + " is not imported: its " + problem;
    }

    const ImportedScriptText& textOf;
    std::vector<std::string> chain;  // the scripts being imported, outermost first
    // OGRE's cache of the scripts it imported whole, and the objects asked of
    // each script ("*" alone, or their names).
    std::map<std::string, std::shared_ptr<const ScriptOutline>> kept;
    std::map<std::string, std::vector<std::string>> requests;
    std::set<std::string> importsAloneRead;
};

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

std::vector<PlannedImport> planScriptImports(const std::string& file, const std::vector<ScriptStatement>& imports,
                                             const ImportedScriptText& textOf) {
    ImportFollower follower(textOf);
    follower.follow(file, imports);
    return std::move(follower.plan);
}

void ScriptImportCheck::begin(const Ogre::ConcreteNodeList& nodes, const std::string& group) {
    next = 0;
    unplanned = 0;
    refused.clear();
    const std::vector<ScriptStatement> imports = topImports(nodes);
    if (imports.empty()) {
        plan = {};
        return;
    }
    // Opened as OGRE's compiler opens an import, unheard by the engine's
    // listener of opened files: OGRE's own opening is the one it records.
    const ImportedScriptText textOf = [&group](const std::string& name) -> std::optional<std::string> {
        const qv::ogre::UnheardOpenings unheard;
        try {
            Ogre::DataStreamPtr stream =
                Ogre::ResourceGroupManager::getSingleton().openResource(name, group, nullptr, false);
            if (!stream) return std::nullopt;
            return stream->getAsString();
        } catch (const Ogre::Exception& e) {
            throw std::runtime_error(e.getDescription());
        }
    };
    plan = planScriptImports(nodes.front()->file, imports, textOf);
}

Ogre::ConcreteNodeListPtr ScriptImportCheck::importFile(const std::string& name) {
    std::string importer = name;
    int line = 0;
    std::string refusal;
    if (next < plan.size() && plan[next].source == name) {
        const PlannedImport& planned = plan[next++];
        if (planned.quiet) {
            refused.insert({planned.importer, planned.line, name});
            return std::make_shared<Ogre::ConcreteNodeList>();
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

std::vector<const ScriptOutline*> ScriptImportCheck::importedOutlines() const {
    std::vector<const ScriptOutline*> outlines;
    for (const PlannedImport& planned : plan)
        if (planned.outline) outlines.push_back(planned.outline.get());
    return outlines;
}

bool ScriptImportCheck::repeatsRefusal(Ogre::uint32 code, const std::string& file, int line,
                                       const std::string& message) const {
    return code == Ogre::ScriptCompiler::CE_REFERENCETOANONEXISTINGOBJECT &&
           refused.count({file, line, message}) != 0;
}

}  // namespace qv::loader
