#include "Quivrance/Loader/Checks/ScriptExpansionCheck.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "Quivrance/Loader/Checks/ScriptCheckWork.h"
#include "Quivrance/Loader/Checks/ScriptInheritedCopies.h"

namespace qv::loader {

namespace {

// Names referring to names deeper than this are reckoned endless: the
// reckoning itself recurses along them, and so does OGRE's compiler, whose
// stack a chain of tens of thousands ends (each reckoned after the one it
// refers to, the reckoning itself goes one deep).
constexpr std::size_t kMaxReferenceChain = 1000;

constexpr std::size_t kEndless = ScriptExpansion::kEndless;


}  // namespace

std::size_t nodesMemory(std::size_t nodes, std::size_t bytes) { return countSum(countProduct(nodes, kCopiedNodeMemory), bytes); }

ScriptSize& ScriptSize::operator+=(const ScriptSize& more) {
    nodes = countSum(nodes, more.nodes);
    bytes = countSum(bytes, more.bytes);
    return *this;
}

ScriptSize writtenSize(const std::vector<ScriptTopNode>& nodes, const std::vector<ScriptStatement>& variables) {
    ScriptSize size;
    for (const ScriptTopNode& node : nodes) size += {node.nodes, node.bytes};
    for (const ScriptStatement& variable : variables) size += {3, variable.name.size() + variable.value.size()};
    return size;
}

ScriptSize writtenSize(const ScriptOutline& outline) { return writtenSize(outline.topNodes, outline.variables); }

ScriptCopies& ScriptCopies::operator+=(const ScriptCopies& more) {
    nodes = countSum(nodes, more.nodes);
    bytes = countSum(bytes, more.bytes);
    pairs = countSum(pairs, more.pairs);
    return *this;
}

void WrittenScripts::keep(Table& table, const std::string& key, std::size_t value) {
    const auto [at, added] = table.tryAdd(key);
    note({&table, at, !added, table[at].value});
    table[at].value = value;
}

void WrittenScripts::forgetSince(const Mark& mark) {
    while (journal.size() > mark.changes) {
        const Change& change = journal.back();
        if (change.held)
            (*change.table)[change.at].value = change.value;
        else
            change.table->removeLast();
        journal.pop_back();
    }
    totals = mark.totals;
}

void WrittenScripts::addObjects(const std::vector<ScriptTopNode>& nodes) {
    for (const ScriptTopNode& node : nodes) {
        countScriptCheckWork(1 + node.name.size() + node.variableUses.size() + node.bases.size());
        totals.uses = countSum(totals.uses, node.variableUses.size());
        // Each object in it that names bases, once.
        for (std::size_t at = 0; at < node.bases.size(); ++at)
            if (at == 0 || (at < node.baseHolders.size() && node.baseHolders[at] != node.baseHolders[at - 1]))
                totals.inheritors = countSum(totals.inheritors, 1);
        for (const std::string& base : node.bases) {
            countScriptCheckWork(base.size());
            if (baseNames.contains(base)) continue;
            keep(baseNames, base, 1);
            const std::size_t object = objectsMemory.find(base);
            if (object != Table::kMissing) totals.basesMemory = countSum(totals.basesMemory, objectsMemory[object].value);
            const std::size_t uses = objectsUses.find(base);
            if (uses != Table::kMissing) totals.basesUses = countSum(totals.basesUses, objectsUses[uses].value);
        }
        if (!node.object || node.name.empty()) continue;
        // As OGRE's parser holds it, a node for each variable used.
        std::size_t useBytes = 0;
        for (const std::string& use : node.variableUses) useBytes = countSum(useBytes, use.size());
        const std::size_t memory = nodesMemory(countSum(node.nodes, node.variableUses.size()), countSum(node.bytes, useBytes));
        const std::size_t object = objectsMemory.find(node.name);
        keep(objectsMemory, node.name, countSum(object == Table::kMissing ? 0 : objectsMemory[object].value, memory));
        const std::size_t uses = objectsUses.find(node.name);
        keep(objectsUses, node.name,
             countSum(uses == Table::kMissing ? 0 : objectsUses[uses].value, node.variableUses.size()));
        if (baseNames.contains(node.name)) {
            totals.basesMemory = countSum(totals.basesMemory, memory);
            totals.basesUses = countSum(totals.basesUses, node.variableUses.size());
        }
    }
}

ScriptValueWords valueWordsOf(const std::string& value) {
    // A value of one plain word (most values) is that word.
    // The characters that make the lexer read anything but one word.
    static constexpr std::array<bool, 256> kLexed = [] {
        std::array<bool, 256> lexed{};
        for (const char c : std::string_view(" \t\r\n{}:\"$/\\")) lexed[static_cast<unsigned char>(c)] = true;
        return lexed;
    }();
    bool plain = !value.empty();
    for (const char c : value) {
        if (kLexed[static_cast<unsigned char>(c)]) {
            plain = false;
            break;
        }
    }
    if (plain) {
        countScriptCheckWork(value.size() + 1);
        return {1, value.size(), {}};
    }
    // OGRE reads the value as words again where it is used; counted as
    // they are read, without a list of tokens for each value.
    struct Counted final : ScriptTokenSink {
        ScriptValueWords words;
        void take(ScriptTokenKind kind, int, std::string_view text) override {
            words.words = countSum(words.words, 1);
            // A quoted text's words without its quotes (tokenValue).
            words.bytes = countSum(words.bytes, kind == ScriptTokenKind::Quote ? text.size() - 2 : text.size());
            if (kind == ScriptTokenKind::Variable) words.variables.emplace_back(text);
        }
    } counted;
    readScriptTokens(value, counted);
    return std::move(counted.words);
}

std::vector<ScriptValueWords> valueWordsOf(const std::vector<ScriptStatement>& variables) {
    std::vector<ScriptValueWords> values;
    values.reserve(variables.size());
    for (const ScriptStatement& variable : variables) values.push_back(valueWordsOf(variable.value));
    return values;
}

void WrittenScripts::addValues(const std::vector<ScriptStatement>& variables,
                               const std::vector<ScriptValueWords>& values) {
    // Room made at once for a batch as large as what is held (ScriptExpansion::addVariables).
    if (variables.size() > largestValues.size()) largestValues.reserve(variables.size());
    if (marked && variables.size() > journal.size()) journal.reserve(journal.size() + variables.size());
    for (std::size_t i = 0; i < variables.size(); ++i) {
        const ScriptStatement& variable = variables[i];
        countScriptCheckWork(variable.name.size());
        const std::size_t memory = nodesMemory(values[i].words, values[i].bytes);
        totals.largestValue = std::max(totals.largestValue, memory);
        // Looked up once (an entry of 0 is one not held, forgotten as such).
        const auto [largest, added] = largestValues.tryAdd(variable.name);
        if (added) note({&largestValues, largest, false, 0});
        std::size_t& held = largestValues[largest].value;
        const std::size_t before = held;
        if (memory <= before) continue;
        if (!added) note({&largestValues, largest, true, before});
        held = memory;
        totals.valuesMemory = countSum(totals.valuesMemory - before, memory);
    }
}

void WrittenScripts::add(const std::vector<ScriptTopNode>& treeNodes, const ScriptSize& setsOutside,
                         const std::vector<ScriptStatement>& variables, const std::vector<ScriptValueWords>& values) {
    totals.written += writtenSize(treeNodes, {});
    totals.written += setsOutside;
    addObjects(treeNodes);
    addValues(variables, values);
}

void WrittenScripts::add(const ScriptOutline& outline) {
    totals.written += writtenSize(outline);
    addObjects(outline.topNodes);
    addValues(outline.variables, valueWordsOf(outline.variables));
}

ScriptCopyBound WrittenScripts::bound() const {
    // A use of a variable in a base is copied into each object that
    // inherits it, and there takes the words of a value: at most 16 times
    // the bases and values as written, so that a few lines of uses of a
    // long value, inherited by a few lines of objects, do not multiply
    // three sizes of what is written.
    const std::size_t basesAndValues = countSum(totals.basesMemory, totals.valuesMemory);
    const std::size_t perInheritor =
        countSum(basesAndValues,
            std::min(countProduct(totals.basesUses, totals.largestValue), countProduct(kScriptCopyFactor, basesAndValues)));
    const std::size_t allowance =
        countSum(countProduct(totals.inheritors, perInheritor), countProduct(totals.uses, totals.valuesMemory));
    const std::size_t written = nodesMemory(totals.written.nodes, totals.written.bytes);
    return {std::min(kScriptCopyMemoryCap,
                     std::max({kScriptCopyMemoryFloor, countProduct(kScriptCopyFactor, written), allowance})),
            std::max(kMaxScriptPairings, countProduct(kScriptPairingFactor, totals.written.nodes))};
}

std::string ScriptCopyBound::passedBy(const ScriptCopies& copies) const {
    if (copies.memory() > memory) return std::to_string(memory) + " bytes of memory";
    if (copies.pairs > pairs) return std::to_string(pairs) + " pairings of inherited children";
    return "";
}

void ScriptExpansion::addVariables(const std::vector<ScriptStatement>& definitions) {
    addVariables(definitions, valueWordsOf(definitions));
}

void ScriptExpansion::addVariables(const std::vector<ScriptStatement>& definitions,
                                   const std::vector<ScriptValueWords>& values) {
    // Room made at once for a batch as large as the table (no more often:
    // many small batches would each move the whole table).
    if (definitions.size() > variables.size()) variables.reserve(definitions.size());
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        Variable& variable = variables[variables.tryAdd(definitions[i].name).first].value;
        if (variable.definitions++ == 0)
            variable.first = values[i];
        else
            variable.more.push_back(values[i]);
    }
    ++added;  // what was reckoned before may change
}

std::pair<std::size_t, std::size_t> ScriptExpansion::variable(const std::string& name) {
    const std::size_t found = variables.find(name);
    if (found == NameTable<Variable>::kMissing) {
        reckonedDepth = 0;
        return {1, name.size()};
    }
    Variable& reckoned = variables[found].value;  // in place: nothing is added to the table while it is reckoned
    if (reckoned.sizedAt == added) {
        reckonedDepth = reckoned.depth;
        return reckoned.size;
    }
    if (reckoned.open || variablesOpen >= kMaxReferenceChain) {
        reckonedDepth = kMaxReferenceChain + 1;
        return {kEndless, kEndless};
    }
    reckoned.open = true;
    ++variablesOpen;
    std::pair<std::size_t, std::size_t> largest{0, 0};
    std::size_t deepest = 0;  // of the variables its definitions use
    for (std::size_t at = 0; at < reckoned.definitions; ++at) {
        const ScriptValueWords& definition = reckoned.definition(at);
        // Each word read, a variable too: OGRE makes a node of it before it
        // expands the variable in its place.
        std::pair<std::size_t, std::size_t> words{definition.words, definition.bytes};
        for (const std::string& used : definition.variables) {
            const auto expanded = variable(used);
            deepest = std::max(deepest, reckonedDepth);
            words = {countSum(words.first, expanded.first), countSum(words.second, expanded.second)};
        }
        largest = {std::max(largest.first, words.first), std::max(largest.second, words.second)};
    }
    reckoned.open = false;
    --variablesOpen;
    reckoned.depth = std::min(deepest, kMaxReferenceChain) + 1;
    if (nodesMemory(largest.first, largest.second) > bound.memory || reckoned.depth > kMaxReferenceChain)
        largest = {kEndless, kEndless};
    reckoned.size = largest;
    reckoned.sizedAt = added;
    reckonedDepth = reckoned.depth;
    return largest;
}

void ScriptExpansion::keepBuilt(const std::string& name, const Built& size) {
    const auto [at, added] = built.try_emplace(name);
    journal.push_back({at, {!added, at->second}});
    at->second.takeLargest(size);
}

void ScriptExpansion::Built::takeLargest(const Built& other) {
    nodes = std::max(nodes, other.nodes);
    bytes = std::max(bytes, other.bytes);
    children = std::max(children, other.children);
    childrenBytes = std::max(childrenBytes, other.childrenBytes);
    copied = std::max(copied, other.copied);
    copiedBytes = std::max(copiedBytes, other.copiedBytes);
    objects = std::max(objects, other.objects);
    wildcard = wildcard || other.wildcard;
    widest = std::max(widest, other.widest);
}

void ScriptExpansion::Built::setChildren(const ScriptTopNode& node) {
    children = nodes - std::min(nodes, node.headNodes);
    childrenBytes = bytes - std::min(bytes, node.headBytes);
}

void ScriptExpansion::forgetBuiltSince(std::size_t mark) {
    while (journal.size() > mark) {
        const auto& [at, before] = journal.back();
        if (before.first)
            at->second = before.second;
        else
            built.erase(at);
        journal.pop_back();
    }
}

std::vector<ScriptCopies> ScriptExpansion::build(const std::vector<ScriptTopNode>& nodes, bool expand,
                                                 const ScriptSize& setsOutside) {
    // As written, and this script's objects by name, the largest of each as it stands.
    std::vector<Built> sizes;
    sizes.reserve(nodes.size());
    std::vector<ScriptCopies> taken(nodes.size());
    std::map<std::string, Built> named;
    for (const ScriptTopNode& node : nodes) {
        countScriptCheckWork(1 + node.variableUses.size() + node.bases.size());
        Built size{node.nodes, node.bytes, 0, 0, 0, 0, node.objects, node.wildcard, node.widest};
        for (const std::string& use : node.variableUses) {
            const auto words = expand ? variable(use) : std::make_pair(std::size_t(1), use.size());
            size.copied = countSum(size.copied, words.first);
            size.copiedBytes = countSum(size.copiedBytes, words.second);
        }
        size.nodes = countSum(size.nodes, size.copied);
        size.bytes = countSum(size.bytes, size.copiedBytes);
        size.setChildren(node);
        sizes.push_back(size);
        if (node.object && !node.name.empty()) named[node.name].takeLargest(size);
    }
    // Each object is reckoned as OGRE copies into it, merges and all
    // (ScriptInheritedCopies.h) where it can be; else as copying each base's
    // children whole.
    InheritedCopies inherited(
        nodes,
        [this, expand](const std::string& use) {
            return expand ? variable(use) : std::make_pair(std::size_t(1), use.size());
        },
        [this](const std::string& name) { return built.count(name) != 0; }, bound, setsOutside.nodes);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const ScriptTopNode& node = nodes[i];
        if (!node.object) continue;
        Built& size = sizes[i];
        // Looked up once: its name, compared again at each of many bases,
        // would cost their product.
        Built* const own = node.name.empty() ? nullptr : &named[node.name];
        countScriptCheckWork(node.name.size());
        if (const std::optional<InheritedObject> object = inherited.build(i, {size.copied, size.copiedBytes, 0})) {
            taken[i].pairs = object->copies.pairs;
            size.copied = countSum(size.copied, object->copies.nodes);
            size.copiedBytes = countSum(size.copiedBytes, object->copies.bytes);
            size.nodes = object->nodes;
            size.bytes = object->bytes;
            size.children = object->nodes - std::min(object->nodes, object->headNodes);
            size.childrenBytes = object->bytes - std::min(object->bytes, object->headBytes);
            size.objects = object->objects;
            size.wildcard = object->wildcard;
            size.widest = object->widest;
            if (own) own->takeLargest(size);
            continue;
        }
        // An object inside that inherits the object it is in copies it
        // while it changes it, by more than any multiple of what it holds
        // (ScriptInheritedCopies.h reckons it): past any count here.
        bool inheritsItself = false;
        for (std::size_t k = 1; k < node.objectTree.size() && !inheritsItself; ++k)
            for (const std::string& base : node.objectTree[k].bases) inheritsItself = inheritsItself || base == node.name;
        if (inheritsItself) {
            size.copied = size.copiedBytes = size.nodes = size.bytes = size.children = size.childrenBytes = kEndless;
            taken[i].pairs = kEndless;
            if (own) own->takeLargest(size);
            continue;
        }
        // OGRE looks a base up among the script's objects, then among those
        // it imported; the largest of either bounds what it finds.
        std::size_t holder = kEndless;       // the object in it that inherits
        std::size_t copiedIntoHolder = 0;  // ... and the objects copied into it so far
        for (std::size_t at = 0; at < node.bases.size(); ++at) {
            const std::string& name = node.bases[at];
            if (at < node.baseHolders.size() && node.baseHolders[at] != holder) {
                holder = node.baseHolders[at];
                copiedIntoHolder = 0;
            }
            const std::size_t holderObjects =
                at < node.baseHolderObjects.size() ? node.baseHolderObjects[at] : size.objects;
            Built base;
            countScriptCheckWork(name.size());
            const auto inScript = named.find(name);
            const auto other = built.find(name);
            if (inScript == named.end() && other == built.end()) continue;  // OGRE says it is not found
            if (inScript != named.end()) base.takeLargest(inScript->second);
            if (other != built.end()) base.takeLargest(other->second);
            // The base's objects are copied in, and an object whose name
            // holds a '*' once for each of them it matches. An object that
            // inherits itself copies itself as it stands, counted twice.
            const std::size_t copies = size.wildcard ? countSum(1, base.objects) : 1;
            const std::size_t times = name == node.name ? 2 : 1;
            // Each child object of the one that inherits is paired with each
            // child of the base (twice: by name, then by place), and so on
            // in the objects paired: at most the objects there, it among
            // them (each copied for a '*'), times the most children of one
            // object in the base.
            const std::size_t objectsThere = countProduct(countSum(1, countSum(holderObjects, copiedIntoHolder)), copies);
            taken[i].pairs = countSum(taken[i].pairs, countProduct(countProduct(base.widest, objectsThere), 2 * times));
            copiedIntoHolder = countSum(copiedIntoHolder, countProduct(base.objects, times));
            // All but the nodes as written is copied: of the base, its
            // children as they stand, not its head.
            size.copied = countSum(countProduct(size.copied, copies),
                              countSum(countProduct(node.nodes, copies - 1), countProduct(base.children, times)));
            size.copiedBytes = countSum(countProduct(size.copiedBytes, copies),
                                   countSum(countProduct(node.bytes, copies - 1), countProduct(base.childrenBytes, times)));
            size.nodes = countSum(node.nodes, size.copied);
            size.bytes = countSum(node.bytes, size.copiedBytes);
            size.setChildren(node);
            size.objects = countSum(countProduct(size.objects, copies), countProduct(base.objects, times));
            size.wildcard = size.wildcard || base.wildcard;
            // An object paired keeps the children of the base it was not paired with.
            size.widest = countSum(countProduct(size.widest, copies), countProduct(base.widest, times));
            if (own) own->takeLargest(size);
        }
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        taken[i].nodes = sizes[i].copied;
        taken[i].bytes = sizes[i].copiedBytes;
        if (nodes[i].object && !nodes[i].name.empty()) keepBuilt(nodes[i].name, sizes[i]);
    }
    return taken;
}

std::string runawayVariableText(const ScriptStatement& variable, const ScriptCopyBound& bound) {
    return "line " + std::to_string(variable.line) + ": the value of " + variable.name +
           " expands without end or past " + std::to_string(bound.memory) + " bytes of memory";
}

std::string runawayNodeText(const ScriptTopNode& node, const ScriptCopyBound& bound, const ScriptCopies& copies) {
    const std::string where = "line " + std::to_string(node.line) + ": ";
    const std::string past = bound.passedBy(copies);
    if (!node.object)
        return where + "'" + node.word + "' expands past " + past + " through its variables; it is left out";
    return where + node.word + " '" + node.name + "' expands past " + past +
           " through what it inherits and its variables; it is not built";
}

std::string runawayVariablesProblem(const ScriptOutline& outline) {
    WrittenScripts written;
    written.add(outline);
    const ScriptCopyBound bound = written.bound();
    ScriptExpansion expansion(bound);
    expansion.addVariables(outline.variables);
    for (const ScriptStatement& variable : outline.variables)
        if (expansion.variable(variable.name).first == ScriptExpansion::kEndless)
            return runawayVariableText(variable, bound);
    return "";
}

}  // namespace qv::loader
