#include "Quivrance/Loader/Checks/ScriptExpansionCheck.h"

#include <algorithm>

namespace qv::loader {

namespace {

// Names referring to names deeper than this are reckoned endless: the
// reckoning itself recurses along them.
constexpr std::size_t kMaxReferenceChain = 1000;

constexpr std::size_t kPast = kMaxScriptExpansion + 1;

std::size_t addWithin(std::size_t total, std::size_t more) {
    if (total > kMaxScriptExpansion || more > kMaxScriptExpansion - total) return ScriptExpansion::kEndless;
    return total + more;
}

// Sums and products of counts up to kPast, which stands for any more.
std::size_t sumUpTo(std::size_t a, std::size_t b) { return std::min(kPast, std::min(a, kPast) + std::min(b, kPast)); }
std::size_t productUpTo(std::size_t a, std::size_t b) {
    a = std::min(a, kPast);
    b = std::min(b, kPast);
    return a != 0 && b > kPast / a ? kPast : std::min(kPast, a * b);
}

const std::string kBound = std::to_string(kMaxScriptExpansion);

}  // namespace

void ScriptExpansion::addVariables(const std::vector<ScriptStatement>& definitions) {
    for (const ScriptStatement& definition : definitions) variables[definition.name].push_back(definition);
    variableSizes.clear();
}

std::size_t ScriptExpansion::variable(const std::string& name) {
    const auto known = variableSizes.find(name);
    if (known != variableSizes.end()) return known->second;
    const auto definitions = variables.find(name);
    if (definitions == variables.end()) return 1;
    if (variablesOpen.count(name) || variablesOpen.size() >= kMaxReferenceChain) return kEndless;
    variablesOpen.insert(name);
    std::size_t largest = 0;
    for (const ScriptStatement& definition : definitions->second) {
        // OGRE reads the value as words again where it is used.
        std::size_t words = 0;
        for (const ScriptToken& token : readScriptTokens(definition.value).tokens)
            words = addWithin(words, token.kind == ScriptTokenKind::Variable ? variable(token.text) : 1);
        largest = std::max(largest, words);
    }
    variablesOpen.erase(name);
    return variableSizes[name] = largest;
}

std::vector<std::size_t> ScriptExpansion::build(const std::vector<ScriptTopNode>& nodes, bool expand) {
    const auto largest = [](Built& into, const Built& other) {
        into.nodes = std::max(into.nodes, other.nodes);
        into.copied = std::max(into.copied, other.copied);
        into.objects = std::max(into.objects, other.objects);
        into.wildcard = into.wildcard || other.wildcard;
    };
    // As written, and this script's objects by name, the largest of each as it stands.
    std::vector<Built> sizes;
    std::map<std::string, Built> named;
    for (const ScriptTopNode& node : nodes) {
        Built size{std::min(node.nodes, kPast), 0, std::min(node.objects, kPast), node.wildcard};
        for (const std::string& use : node.variableUses) {
            const std::size_t words = expand ? variable(use) : 1;
            size.copied = sumUpTo(size.copied, words == kEndless ? kPast : words);
        }
        size.nodes = sumUpTo(size.nodes, size.copied);
        sizes.push_back(size);
        if (node.object && !node.name.empty()) largest(named[node.name], size);
    }
    // OGRE looks a base up among the script's objects, then among those it
    // imported; the largest of either bounds what it finds.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const ScriptTopNode& node = nodes[i];
        if (!node.object) continue;
        Built& size = sizes[i];
        const std::size_t written = std::min(node.nodes, kPast);
        for (const std::string& name : node.bases) {
            Built base;
            const auto own = named.find(name);
            const auto other = built.find(name);
            if (own == named.end() && other == built.end()) continue;  // OGRE says it is not found
            if (own != named.end()) largest(base, own->second);
            if (other != built.end()) largest(base, other->second);
            // The base's objects are copied in, and an object whose name
            // holds a '*' once for each of them it matches. An object that
            // inherits the one it is in copies it while it grows: what is
            // copied first is copied again with the part that holds it.
            const std::size_t copies = size.wildcard ? sumUpTo(1, base.objects) : 1;
            const std::size_t times = name == node.name ? 2 : 1;
            // All but the nodes as written is copied.
            size.copied = sumUpTo(productUpTo(size.copied, copies),
                                  sumUpTo(productUpTo(written, copies - 1), productUpTo(base.nodes, times)));
            size.nodes = sumUpTo(written, size.copied);
            size.objects = sumUpTo(productUpTo(size.objects, copies), productUpTo(base.objects, times));
            size.wildcard = size.wildcard || base.wildcard;
            if (!node.name.empty()) largest(named[node.name], size);
        }
    }
    std::vector<std::size_t> taken;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        taken.push_back(sizes[i].copied);
        if (nodes[i].object && !nodes[i].name.empty()) largest(built[nodes[i].name], sizes[i]);
    }
    return taken;
}

std::string runawayVariableText(const ScriptStatement& variable) {
    return "line " + std::to_string(variable.line) + ": the value of " + variable.name +
           " expands without end or past " + kBound + " words";
}

std::string runawayNodeText(const ScriptTopNode& node) {
    const std::string where = "line " + std::to_string(node.line) + ": ";
    if (!node.object)
        return where + "'" + node.word + "' expands past " + kBound + " nodes through its variables; it is left out";
    return where + node.word + " '" + node.name + "' expands past " + kBound +
           " nodes through what it inherits and its variables; it is not built";
}

std::string runawayVariablesProblem(const ScriptOutline& outline) {
    ScriptExpansion expansion;
    expansion.addVariables(outline.variables);
    for (const ScriptStatement& variable : outline.variables)
        if (expansion.variable(variable.name) == ScriptExpansion::kEndless) return runawayVariableText(variable);
    return "";
}

}  // namespace qv::loader
