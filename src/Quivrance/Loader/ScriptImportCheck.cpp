#include "Quivrance/Loader/ScriptImportCheck.h"

#include <OgreException.h>
#include <OgreResourceGroupManager.h>

#include <algorithm>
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

// Follows the imports as OGRE's compiler makes them (its processImports):
// each statement in order, a script not imported whole yet read and its own
// imports followed before it counts as imported whole (when it holds any node).
class ImportFollower {
public:
    explicit ImportFollower(const ImportedScriptText& textOf) : textOf(textOf) {}

    void follow(const std::string& importer, const std::vector<ScriptStatement>& imports) {
        for (const ScriptStatement& statement : imports) {
            if (importedWhole.count(statement.name)) continue;
            std::optional<ScriptOutline> read;
            const std::string refusal = refusalOf(statement, read);
            plan.push_back({statement.name, importer, statement.line,
                            refusal.empty() ? refusal : "line " + std::to_string(statement.line) + ": " + refusal,
                            nullptr});
            if (!refusal.empty() || !read) continue;
            const auto imported = std::make_shared<const ScriptOutline>(std::move(*read));
            plan.back().outline = imported;
            if (!imported->hasNodes) continue;
            chain.push_back(statement.name);
            follow(statement.name, imported->imports);
            chain.pop_back();
            importedWhole.insert(statement.name);
        }
    }

    std::vector<PlannedImport> plan;

private:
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
        // OGRE names the script of an imported object it does not find by the
        // first node left once the imports are out (ScriptTreeCheck.h): a
        // script of imports alone has none, and it reads past its list.
        if (problem.empty() && !imported->imports.empty() && imported->topNodes.empty() &&
            !imported->passedCloseBrace)
            return source + " is not imported: it holds imports alone, which OGRE cannot import through";
        if (problem.empty()) return "";
        imported.reset();
        return source + " is not imported: its " + problem;
    }

    const ImportedScriptText& textOf;
    std::vector<std::string> chain;  // the scripts being imported, outermost first
    std::set<std::string> importedWhole;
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
