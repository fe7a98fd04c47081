#include "Quivrance/Loader/Checks/ScriptTreeCheck.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <memory>
#include <string_view>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/ScriptCheckWork.h"
#include "Quivrance/Loader/Checks/ScriptExpansionCheck.h"
#include "Quivrance/Loader/Checks/ScriptTextCheck.h"
#include "Quivrance/Loader/Checks/ScriptFileNames.h"

namespace qv::loader {

using namespace std::string_view_literals;

namespace {

// Every "set" of the tree, wherever it is, and beside each the node outside
// any object it is in (itself, outside any).
ScriptTreeSets setStatementsOf(Ogre::ConcreteNodeList& nodes, std::vector<const Ogre::ConcreteNode*>& outermost) {
    ScriptTreeSets sets;
    // Room at once for those outside any object, which are many where any are.
    std::size_t outside = 0;
    for (const Ogre::ConcreteNodePtr& node : nodes) outside += node->type == Ogre::CNT_VARIABLE_ASSIGN;
    sets.places.reserve(outside);
    sets.variables.reserve(outside);
    outermost.reserve(outside);
    struct Pending {
        Ogre::ConcreteNodeList* list;
        const Ogre::ConcreteNode* outermost;  // nullptr for the nodes outside any object
    };
    std::vector<Pending> lists = {{&nodes, nullptr}};
    while (!lists.empty()) {
        const Pending pending = lists.back();
        lists.pop_back();
        Ogre::ConcreteNodeList& list = *pending.list;
        countScriptCheckWork(1 + list.size());
        for (auto node = list.begin(); node != list.end(); ++node) {
            const Ogre::ConcreteNode& statement = **node;
            const Ogre::ConcreteNode* const top = pending.outermost ? pending.outermost : &statement;
            if (statement.type == Ogre::CNT_VARIABLE_ASSIGN && statement.children.size() == 2) {
                sets.places.push_back({&list, node});
                sets.variables.push_back(
                    {statement.children.front()->token, statement.children.back()->token, int(statement.line)});
                outermost.push_back(top);
            } else {
                lists.push_back({&(*node)->children, top});
            }
        }
    }
    return sets;
}

void leaveOutVariable(const ScriptTreeSets::Place& place, const ScriptStatement& variable, const std::string& problem) {
    qv::core::reportDataError(scriptFileSaid((*place.at)->file), problem + "; " + variable.name + " is not set");
    place.list->erase(place.at);
}

// Its '{' was read, its '}' not.
bool isLeftOpen(const Ogre::ConcreteNode& node) {
    return !node.children.empty() && node.children.back()->type == Ogre::CNT_LBRACE;
}

// An object left open holds all that follows it: nothing OGRE would build is lost.
void leaveOutObjectLeftOpen(Ogre::ConcreteNodeList& nodes) {
    nodes.remove_if([](const Ogre::ConcreteNodePtr& node) { return isLeftOpen(*node); });
}

// What a "set" holds in OGRE's tree, as topNodeOf counts a node: it, its
// variable and its value, each with its word and the name of its script.
// The name is reckoned as the engine says the script (ScriptFileNames.h),
// whatever OGRE's nodes carry: the bounds hold the same scripts wherever
// they lie. `fileBytes`: the size of that name, the same for all the nodes
// of a script.
ScriptSize writtenSetSize(const Ogre::ConcreteNode& set, std::size_t fileBytes) {
    countScriptCheckWork(1);
    ScriptSize size{1 + set.children.size(), set.token.size() + fileBytes};
    for (const Ogre::ConcreteNodePtr& child : set.children) size.bytes += child->token.size() + fileBytes;
    return size;
}

// Both braces of an object were read.
bool isObject(const Ogre::ConcreteNode& node) {
    const Ogre::ConcreteNodeList& children = node.children;
    return node.type == Ogre::CNT_WORD && children.size() >= 2 && children.back()->type == Ogre::CNT_RBRACE &&
           (*std::prev(children.end(), 2))->type == Ogre::CNT_LBRACE;
}

// The word or quoted text after its class (after "abstract CLASS"), as OGRE names an object.
std::string nameOf(const Ogre::ConcreteNode& node) {
    const std::size_t nameAt = node.token == "abstract"sv ? 1 : 0;
    if (node.children.size() <= nameAt) return "";
    const Ogre::ConcreteNode& name = **std::next(node.children.begin(), long(nameAt));
    return name.type == Ogre::CNT_WORD || name.type == Ogre::CNT_QUOTE ? name.token : "";
}

bool holdsBrace(const Ogre::ConcreteNode& node) {
    for (const Ogre::ConcreteNodePtr& child : node.children)
        if (child->type == Ogre::CNT_LBRACE) return true;
    return false;
}

// The objects inside each object that inherits (that holds a ':'), at any
// depth: one pass over the node, children after their parents, then back.
std::map<const Ogre::ConcreteNode*, std::size_t> objectsInsideHolders(const Ogre::ConcreteNode& node) {
    std::vector<const Ogre::ConcreteNode*> order = {&node};
    for (std::size_t at = 0; at < order.size(); ++at)
        for (const Ogre::ConcreteNodePtr& child : order[at]->children) order.push_back(child.get());
    countScriptCheckWork(order.size());
    std::map<const Ogre::ConcreteNode*, std::size_t> inside;  // of every node with children, until the end
    for (auto at = order.rbegin(); at != order.rend(); ++at) {
        const Ogre::ConcreteNode* current = *at;
        if (current->parent && current != &node)
            inside[current->parent] += (isObject(*current) ? 1 : 0) + inside[current];
        if (current->type != Ogre::CNT_COLON && inside.count(current)) {
            bool holder = false;
            for (const Ogre::ConcreteNodePtr& child : current->children) holder = holder || child->type == Ogre::CNT_COLON;
            if (!holder) inside.erase(current);
        }
    }
    return inside;
}

// The words of a node and of those it holds, as the object holding it
// keeps them (a variable used among them is a use).
void addOwnWords(const Ogre::ConcreteNode& node, ScriptObject& object) {
    std::vector<const Ogre::ConcreteNode*> pending = {&node};
    while (!pending.empty()) {
        const Ogre::ConcreteNode& inside = *pending.back();
        pending.pop_back();
        countScriptCheckWork(1);
        if (inside.type == Ogre::CNT_VARIABLE) {
            object.variableUses.push_back(inside.token);
            continue;
        }
        ++object.ownNodes;
        object.ownBytes += inside.token.size();
        if (inside.type == Ogre::CNT_VARIABLE_ASSIGN) {
            object.ownNodes += inside.children.size();
            for (const Ogre::ConcreteNodePtr& child : inside.children) object.ownBytes += child->token.size();
            continue;
        }
        for (auto child = inside.children.rbegin(); child != inside.children.rend(); ++child)
            pending.push_back(child->get());
    }
}

// The objects of a node outside any object, it among them (ScriptObject),
// each after the one it is in, in the order of the text.
std::vector<ScriptObject> objectTreeOf(const Ogre::ConcreteNode& node) {
    std::vector<ScriptObject> objects;
    struct Pending {
        const Ogre::ConcreteNode* word;
        std::size_t parent;
        unsigned around;  // objectsAroundWith
    };
    std::vector<Pending> pending = {{&node, ScriptObject::kNone, 0}};
    while (!pending.empty()) {
        const auto [word, parent, around] = pending.back();
        pending.pop_back();
        countScriptCheckWork(1 + word->children.size());
        ScriptObject object;
        object.parent = parent;
        const bool abstract = word->token == "abstract"sv;
        auto child = word->children.begin();
        if (abstract) {
            // "abstract CLASS NAME": its class is its first word, "abstract" no word of a copy.
            object.cls = (*child)->token;
        } else {
            object.cls = word->token;
            object.headNodes = 1;
            object.headBytes = word->token.size();
        }
        const std::size_t nameAt = abstract ? 1 : 0;
        if (word->children.size() > nameAt) {
            const Ogre::ConcreteNode& name = **std::next(word->children.begin(), long(nameAt));
            if ((name.type == Ogre::CNT_WORD || name.type == Ogre::CNT_QUOTE) && !objectNameTakenAsValue(object.cls, around))
                object.name = name.token;
        }
        const std::size_t index = objects.size();
        const unsigned within = objectsAroundWith(around, object.cls);
        std::vector<Pending> inner;
        for (; child != word->children.end(); ++child) {
            const Ogre::ConcreteNode& part = **child;
            if (part.type == Ogre::CNT_COLON) {
                for (const Ogre::ConcreteNodePtr& base : part.children) object.bases.push_back(base->token);
            } else if (part.type == Ogre::CNT_VARIABLE) {
                object.variableUses.push_back(part.token);
            } else if (part.type == Ogre::CNT_LBRACE) {
                ++object.headNodes;
                object.headBytes += part.token.size();
                for (const Ogre::ConcreteNodePtr& statement : part.children) {
                    if (isObject(*statement)) {
                        inner.push_back({statement.get(), index, within});
                    } else {
                        ++object.statements;
                        addOwnWords(*statement, object);
                    }
                }
            } else {
                ++object.headNodes;
                object.headBytes += part.token.size();
            }
        }
        objects.push_back(std::move(object));
        pending.insert(pending.end(), inner.rbegin(), inner.rend());
    }
    return objects;
}

}  // namespace

namespace {
// A node that builds nothing.
Ogre::ConcreteNodePtr placeholderNode(const std::string& file, Ogre::uint32 line) {
    auto placeholder = std::make_shared<Ogre::ConcreteNode>();
    placeholder->file = file;
    placeholder->line = line;
    placeholder->type = Ogre::CNT_WORD;
    placeholder->parent = nullptr;
    return placeholder;
}
}  // namespace

void keepANodeBesideImports(Ogre::ConcreteNodeList& nodes) {
    for (const Ogre::ConcreteNodePtr& node : nodes)
        if (node->type != Ogre::CNT_IMPORT && node->type != Ogre::CNT_VARIABLE_ASSIGN) return;
    if (nodes.empty()) return;
    nodes.push_back(placeholderNode(nodes.back()->file, nodes.back()->line));
}

Ogre::ConcreteNodeListPtr treeOfStatements(const std::string& file, const ScriptOutline& outline) {
    auto nodes = std::make_shared<Ogre::ConcreteNodeList>();
    const auto add = [&](const char* word, Ogre::ConcreteNodeType type, int line, Ogre::ConcreteNodeType firstType,
                         const std::string& first, const std::string& second) {
        auto statement = std::make_shared<Ogre::ConcreteNode>();
        statement->token = word;
        statement->file = file;
        statement->line = Ogre::uint32(line);
        statement->type = type;
        statement->parent = nullptr;
        for (const auto& [childType, token] : {std::make_pair(firstType, first), std::make_pair(Ogre::CNT_WORD, second)}) {
            auto child = std::make_shared<Ogre::ConcreteNode>();
            child->token = token;
            child->file = file;
            child->line = Ogre::uint32(line);
            child->type = childType;
            child->parent = statement.get();
            statement->children.push_back(child);
        }
        nodes->push_back(statement);
    };
    for (const ScriptStatement& import : outline.imports)
        add("import", Ogre::CNT_IMPORT, import.line, Ogre::CNT_WORD, import.value, import.name);
    for (const ScriptStatement& variable : outline.variables)
        add("set", Ogre::CNT_VARIABLE_ASSIGN, variable.line, Ogre::CNT_VARIABLE, variable.name, variable.value);
    keepANodeBesideImports(*nodes);
    // One with neither (an imported script whose objects are left out) is
    // kept as a script all the same, and not asked for again.
    if (nodes->empty()) nodes->push_back(placeholderNode(file, 1));
    return nodes;
}

ScriptTopNode topNodeOf(const Ogre::ConcreteNode& node) {
    ScriptTopNode top;
    top.word = node.token;
    top.line = int(node.line);
    top.object = isObject(node);
    top.name = nameOf(node);
    // In the order of the text, as OGRE meets the bases.
    const Ogre::ConcreteNode* holder = nullptr;  // the object that inherits the bases last met
    std::size_t holders = 0;
    std::size_t holderObjects = 0;
    std::optional<std::map<const Ogre::ConcreteNode*, std::size_t>> holdersObjects;
    // Kept from one node to the next: a script of many small nodes took two
    // allocations a node for them.
    thread_local std::vector<const Ogre::ConcreteNode*> pending;
    thread_local std::vector<bool> heads;  // beside `pending`: whether each is in the head
    pending.assign(1, &node);
    heads.assign(1, true);
    // One script's nodes, all of one name.
    const std::size_t fileBytes = scriptFileSaid(node.file).size();
    while (!pending.empty()) {
        const Ogre::ConcreteNode& inside = *pending.back();
        pending.pop_back();
        countScriptCheckWork(1);
        if (inside.type == Ogre::CNT_VARIABLE) {
            heads.pop_back();
            top.variableUses.push_back(inside.token);
            continue;
        }
        // Each node OGRE makes holds its word and the name of its script
        // (reckoned as the engine says it, as writtenSetSize does).
        ++top.nodes;
        top.bytes += inside.token.size() + fileBytes;
        top.wordBytes += inside.token.size();
        // Its head: the node and what it holds but the children of its '{'.
        const bool head = heads.back();
        heads.pop_back();
        if (head) {
            ++top.headNodes;
            top.headBytes += inside.token.size() + fileBytes;
        }
        if (inside.type == Ogre::CNT_VARIABLE_ASSIGN) {
            top.nodes += inside.children.size();  // a variable and its value, no use
            for (const Ogre::ConcreteNodePtr& child : inside.children) {
                top.bytes += child->token.size() + fileBytes;
                top.wordBytes += child->token.size();
            }
            continue;
        }
        if (inside.type == Ogre::CNT_LBRACE) top.widest = std::max(top.widest, inside.children.size());
        if (&inside != &node && isObject(inside)) {
            ++top.objects;
            top.wildcard = top.wildcard || nameOf(inside).find('*') != std::string::npos;
        }
        if (inside.type == Ogre::CNT_COLON && inside.parent) {
            if (inside.parent != holder) {
                holder = inside.parent;
                ++holders;
                // A node without a '{' holds no object: none inside any holder.
                if (!holdersObjects)
                    holdersObjects = holdsBrace(node) ? objectsInsideHolders(node)
                                                      : std::map<const Ogre::ConcreteNode*, std::size_t>();
                const auto inside = holdersObjects->find(holder);
                holderObjects = inside == holdersObjects->end() ? 0 : inside->second;
            }
            for (const Ogre::ConcreteNodePtr& base : inside.children) {
                top.bases.push_back(base->token);
                top.baseHolders.push_back(holders - 1);
                top.baseHolderObjects.push_back(holderObjects);
            }
        }
        for (auto child = inside.children.rbegin(); child != inside.children.rend(); ++child) {
            pending.push_back(child->get());
            heads.push_back(head && !(inside.type == Ogre::CNT_LBRACE && inside.parent == &node));
        }
    }
    if (top.object) top.objectTree = objectTreeOf(node);
    return top;
}

ScriptTreeSets leaveOutWhatOgreCannotRead(Ogre::ConcreteNodeList& nodes) {
    std::vector<const Ogre::ConcreteNode*> outermost;
    ScriptTreeSets all = setStatementsOf(nodes, outermost);
    std::vector<bool> leftOut(all.places.size());
    bool anyLeftOut = false;
    for (std::size_t i = 0; i < all.places.size(); ++i) {
        const std::string problem = variableValueProblem(all.variables[i]);
        if (problem.empty()) continue;
        leaveOutVariable(all.places[i], all.variables[i], problem);
        leftOut[i] = anyLeftOut = true;
    }
    // Those in an object left open go with it.
    bool anyLeftOpen = false;
    for (const Ogre::ConcreteNodePtr& node : nodes) anyLeftOpen = anyLeftOpen || isLeftOpen(*node);
    if (!anyLeftOut && !anyLeftOpen) return all;
    ScriptTreeSets kept;
    for (std::size_t i = 0; i < all.places.size(); ++i) {
        if (leftOut[i] || (anyLeftOpen && isLeftOpen(*outermost[i]))) continue;
        kept.places.push_back(all.places[i]);
        kept.variables.push_back(std::move(all.variables[i]));
    }
    leaveOutObjectLeftOpen(nodes);
    return kept;
}

namespace {
// Whether anything in the tree makes OGRE's compiler copy: a variable (used,
// or set), or a ':' (bases inherited). A script without any (most scripts of
// many small nodes, honest or not) copies nothing, whatever it imports: it
// is not reckoned node by node.
bool copiesAnything(const Ogre::ConcreteNodeList& nodes) {
    thread_local std::vector<const Ogre::ConcreteNodeList*> lists;
    lists.assign(1, &nodes);
    while (!lists.empty()) {
        const Ogre::ConcreteNodeList& list = *lists.back();
        lists.pop_back();
        countScriptCheckWork(1 + list.size());
        for (const Ogre::ConcreteNodePtr& node : list) {
            if (node->type == Ogre::CNT_VARIABLE || node->type == Ogre::CNT_VARIABLE_ASSIGN ||
                node->type == Ogre::CNT_COLON)
                return true;
            if (!node->children.empty()) lists.push_back(&node->children);
        }
    }
    return false;
}
}  // namespace

void leaveOutRunawayExpansions(Ogre::ConcreteNodeList& nodes, const ScriptTreeSets& sets,
                               const std::vector<const ScriptOutline*>& imported) {
    if (!copiesAnything(nodes)) return;
    // The script's nodes, each read from the tree once (again where a
    // variable was left out of it), but its "set" statements outside any
    // object: those build nothing, and only what they hold is counted (a
    // whole description of each cost a script of many of them more than
    // OGRE's parse of it).
    ScriptSize setsOutside;
    const std::size_t fileBytes = scriptFileSaid(nodes.front()->file).size();
    const auto topNodes = [&nodes, &setsOutside, fileBytes] {
        std::size_t count = 0;
        for (const Ogre::ConcreteNodePtr& node : nodes) count += node->type != Ogre::CNT_VARIABLE_ASSIGN;
        std::vector<ScriptTopNode> tops;
        tops.reserve(count);
        setsOutside = {};
        for (const Ogre::ConcreteNodePtr& node : nodes) {
            if (node->type == Ogre::CNT_VARIABLE_ASSIGN)
                setsOutside += writtenSetSize(*node, fileBytes);
            else
                tops.push_back(topNodeOf(*node));
        }
        return tops;
    };
    std::vector<ScriptTopNode> tops = topNodes();
    const std::vector<ScriptStatement>& variables = sets.variables;
    // Each value lexed once, for both reckonings.
    const std::vector<ScriptValueWords> values = valueWordsOf(variables);
    // In step with the script and what it imports, as written (what that
    // takes let go of before the reckoning, which takes more).
    const ScriptCopyBound bound = [&] {
        WrittenScripts written;
        written.add(tops, setsOutside, variables, values);
        for (const ScriptOutline* outline : imported) written.add(*outline);
        return written.bound();
    }();
    // The script's variables that run away with every definition in sight;
    // those of its imports are not imported then (ScriptImportCheck.h).
    ScriptExpansion all(bound);
    all.addVariables(variables, values);
    for (const ScriptOutline* outline : imported) all.addVariables(outline->variables);
    std::vector<bool> ranAway;  // beside the variables, once one has
    for (std::size_t i = 0; i < variables.size(); ++i) {
        if (all.variable(variables[i].name).first != ScriptExpansion::kEndless) continue;
        leaveOutVariable(sets.places[i], variables[i], runawayVariableText(variables[i], bound));
        ranAway.resize(variables.size());
        ranAway[i] = true;
    }
    // The nodes as OGRE builds them, after the scripts imported: with the
    // variables kept, which are all of them but where one ran away (the
    // reckoning above then holds what this one would).
    std::optional<ScriptExpansion> without;
    if (!ranAway.empty()) {
        std::vector<ScriptStatement> kept;
        std::vector<ScriptValueWords> keptValues;
        for (std::size_t i = 0; i < variables.size(); ++i) {
            if (ranAway[i]) continue;
            kept.push_back(variables[i]);
            keptValues.push_back(values[i]);
        }
        tops = topNodes();
        without.emplace(bound);
        without->addVariables(kept, keptValues);
        for (const ScriptOutline* outline : imported) without->addVariables(outline->variables);
    }
    ScriptExpansion& expansion = without ? *without : all;
    for (const ScriptOutline* outline : imported) expansion.build(outline->topNodes, true);
    const std::vector<ScriptCopies> sizes = expansion.build(tops, true, setsOutside);
    // In order, until together their copies pass the bound; imports and
    // variables build no node (`tops` holds no variable).
    ScriptCopies total;
    bool past = false;
    std::size_t next = 0;
    for (auto node = nodes.begin(); node != nodes.end();) {
        if ((*node)->type == Ogre::CNT_VARIABLE_ASSIGN) {
            ++node;
            continue;
        }
        const std::size_t at = next++;
        if ((*node)->type == Ogre::CNT_IMPORT) {
            ++node;
            continue;
        }
        ScriptCopies with = total;
        with += sizes[at];
        if (!past && bound.isPassedBy(sizes[at])) {
            qv::core::reportDataError(scriptFileSaid((*node)->file), runawayNodeText(tops[at], bound, sizes[at]));
        } else if (!past && bound.isPassedBy(with)) {
            past = true;
            qv::core::reportDataError(scriptFileSaid((*node)->file), "line " + std::to_string(tops[at].line) +
                                                         ": the objects from here on are not built: with those "
                                                         "before, they expand past " + bound.passedBy(with) +
                                                         " through what they inherit and their variables");
        } else if (!past) {
            total = with;
            ++node;
            continue;
        }
        node = nodes.erase(node);
    }
}

}  // namespace qv::loader
