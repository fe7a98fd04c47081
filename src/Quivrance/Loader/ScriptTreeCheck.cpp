/*
 * Edits OGRE's concrete parse tree before compilation, leaving out with a data error what OGRE
 * could not read or would expand without bound. setStatementsOf finds every "set" with its list
 * and position so it can be erased in place. topNodeOf outlines a top node as counts of nodes,
 * variable uses and bases. leaveOutRunawayExpansions reckons those outlines, with the imported
 * scripts', through ScriptExpansion, removing runaway variables, then objects in order once their
 * summed copies pass the bound.
 */
#include "Quivrance/Loader/ScriptTreeCheck.h"

#include <iterator>
#include <memory>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/ScriptExpansionCheck.h"
#include "Quivrance/Loader/ScriptTextCheck.h"

namespace qv::loader {

namespace {

// A "set" of the tree and the list that holds it.
struct SetStatement {
    Ogre::ConcreteNodeList* list;
    Ogre::ConcreteNodeList::iterator at;
    ScriptStatement variable;
};

// Every "set" of the tree, wherever it is.
std::vector<SetStatement> setStatementsOf(Ogre::ConcreteNodeList& nodes) {
    std::vector<SetStatement> statements;
    // An explicit stack of lists instead of recursion, so a deeply nested tree does not deepen the
    // call stack; a set statement's own children are not searched.
    std::vector<Ogre::ConcreteNodeList*> lists = {&nodes};
    while (!lists.empty()) {
        Ogre::ConcreteNodeList& list = *lists.back();
        lists.pop_back();
        for (auto node = list.begin(); node != list.end(); ++node) {
            const Ogre::ConcreteNode& statement = **node;
            if (statement.type == Ogre::CNT_VARIABLE_ASSIGN && statement.children.size() == 2)
                statements.push_back({&list, node,
                                      {statement.children.front()->token, statement.children.back()->token,
                                       int(statement.line)}});
            else
                lists.push_back(&(*node)->children);
        }
    }
    return statements;
}

void leaveOutVariable(const SetStatement& statement, const std::string& problem) {
    qv::core::reportDataError((*statement.at)->file, problem + "; " + statement.variable.name + " is not set");
    // ConcreteNodeList is a list, so erasing one position leaves the other stored positions valid.
    statement.list->erase(statement.at);
}

// An object left open holds all that follows it: nothing OGRE would build is lost.
void leaveOutObjectLeftOpen(Ogre::ConcreteNodeList& nodes) {
    nodes.remove_if([](const Ogre::ConcreteNodePtr& node) {
        // Only top-level nodes are checked; one whose last child is an opening brace is removed
        // whole.
        return !node->children.empty() && node->children.back()->type == Ogre::CNT_LBRACE;
    });
}

const std::string kBoundText = std::to_string(kMaxScriptExpansion);

}  // namespace

void keepANodeBesideImports(Ogre::ConcreteNodeList& nodes) {
    for (const Ogre::ConcreteNodePtr& node : nodes)
        if (node->type != Ogre::CNT_IMPORT && node->type != Ogre::CNT_VARIABLE_ASSIGN) return;
    if (nodes.empty()) return;
    // A bare word at the last node's file and line, so the list no longer holds imports and sets
    // alone.
    auto placeholder = std::make_shared<Ogre::ConcreteNode>();
    placeholder->file = nodes.back()->file;
    placeholder->line = nodes.back()->line;
    placeholder->type = Ogre::CNT_WORD;
    placeholder->parent = nullptr;
    nodes.push_back(placeholder);
}

ScriptTopNode topNodeOf(const Ogre::ConcreteNode& node) {
    ScriptTopNode top;
    top.word = node.token;
    top.line = int(node.line);
    const Ogre::ConcreteNodeList& children = node.children;
    // An object ends in a brace pair; "abstract" moves the name to the second child, and only a
    // word or quoted string is taken as a name.
    top.object = children.size() >= 2 && children.back()->type == Ogre::CNT_RBRACE &&
                 (*std::prev(children.end(), 2))->type == Ogre::CNT_LBRACE;
    const std::size_t nameAt = node.token == "abstract" ? 1 : 0;
    if (children.size() > nameAt) {
        const Ogre::ConcreteNode& name = **std::next(children.begin(), long(nameAt));
        if (name.type == Ogre::CNT_WORD || name.type == Ogre::CNT_QUOTE) top.name = name.token;
    }
    std::vector<const Ogre::ConcreteNode*> pending = {&node};
    while (!pending.empty()) {
        const Ogre::ConcreteNode& inside = *pending.back();
        pending.pop_back();
        // Variable uses are listed, not counted as nodes: each is reckoned as the words its value
        // expands to.
        if (inside.type == Ogre::CNT_VARIABLE) {
            top.variableUses.push_back(inside.token);
            continue;
        }
        ++top.nodes;
        if (inside.type == Ogre::CNT_VARIABLE_ASSIGN) {
            // A set with its name and value adds 3 nodes; the value is not searched, as it holds
            // no use.
            top.nodes += inside.children.size();  // a variable and its value, no use
            continue;
        }
        for (const Ogre::ConcreteNodePtr& child : inside.children) {
            // The children of a colon are the bases the object inherits, looked up by name.
            if (inside.type == Ogre::CNT_COLON) top.bases.push_back(child->token);
            pending.push_back(child.get());
        }
    }
    return top;
}

void leaveOutWhatOgreCannotRead(Ogre::ConcreteNodeList& nodes) {
    for (const SetStatement& statement : setStatementsOf(nodes)) {
        const std::string problem = variableValueProblem(statement.variable);
        if (!problem.empty()) leaveOutVariable(statement, problem);
    }
    leaveOutObjectLeftOpen(nodes);
}

void leaveOutRunawayExpansions(Ogre::ConcreteNodeList& nodes, const std::vector<const ScriptOutline*>& imported) {
    ScriptExpansion expansion;
    const std::vector<SetStatement> statements = setStatementsOf(nodes);
    std::vector<ScriptStatement> variables;
    for (const SetStatement& statement : statements) variables.push_back(statement.variable);
    expansion.addVariables(variables);
    std::vector<ScriptTopNode> objects;
    for (const Ogre::ConcreteNodePtr& node : nodes) objects.push_back(topNodeOf(*node));
    expansion.addObjects(objects);
    // Imported definitions join the reckoning, so a name defined here and in an import counts at
    // its largest.
    for (const ScriptOutline* outline : imported) {
        expansion.addVariables(outline->variables);
        expansion.addObjects(outline->topNodes);
    }
    // Erased variables stay in the reckoning; copies counts a runaway one as one unset word.
    for (const SetStatement& statement : statements)
        if (expansion.variable(statement.variable.name) == ScriptExpansion::kEndless)
            leaveOutVariable(statement, runawayVariableText(statement.variable));
    // The objects in order, until together they pass the bound.
    std::size_t total = 0;
    bool past = false;
    for (auto node = nodes.begin(); node != nodes.end();) {
        const ScriptTopNode object = topNodeOf(**node);
        if (!object.object) {
            ++node;
            continue;
        }
        // Once past, nothing is reckoned and every later object is erased; an endless object is
        // erased without changing the total. With 600000 counted, an object copying 500000 exceeds
        // the 400000 left, so it and every object after it go; one copying exactly 400000 is kept.
        const std::size_t size = past ? 0 : expansion.copies(object);
        if (size == ScriptExpansion::kEndless) {
            qv::core::reportDataError((*node)->file, runawayObjectText(object) + "; it is not built");
        } else if (!past && size > kMaxScriptExpansion - total) {
            past = true;
            qv::core::reportDataError((*node)->file, "line " + std::to_string(object.line) +
                                                         ": the objects from here on are not built: with those "
                                                         "before, they expand past " + kBoundText +
                                                         " nodes through what they inherit and their variables");
        } else if (!past) {
            total += size;
            ++node;
            continue;
        }
        node = nodes.erase(node);
    }
}

}  // namespace qv::loader
