/*
 * Reckons, before OGRE compiles a script, how many words each variable and how many nodes each
 * object would become once variables are substituted and bases copied in, taking each name's
 * largest definition. addVariables and addObjects gather definitions by name. variable and
 * objectNamed recurse along references, cache results and keep the names being reckoned open, so a
 * name reached again gives kEndless. Sums saturate through addWithin, so passing the bound
 * anywhere carries outward.
 */
#include "Quivrance/Loader/ScriptExpansionCheck.h"

#include <algorithm>

namespace qv::loader {

namespace {

// Names referring to names deeper than this are reckoned endless: the
// reckoning itself recurses along them.
constexpr std::size_t kMaxReferenceChain = 1000;

// Saturating sum: a total past the bound, or one the addition would take past it, gives kEndless,
// and kEndless in either argument stays kEndless. With the bound at 1000000, 999999 plus 1 gives
// 1000000, but 999999 plus 2 gives kEndless.
std::size_t addWithin(std::size_t total, std::size_t more) {
    if (total > kMaxScriptExpansion || more > kMaxScriptExpansion - total) return ScriptExpansion::kEndless;
    return total + more;
}

const std::string kBound = std::to_string(kMaxScriptExpansion);

}  // namespace

// Object sizes are built from variable sizes, so both caches are dropped when a variable is added.
void ScriptExpansion::addVariables(const std::vector<ScriptStatement>& definitions) {
    for (const ScriptStatement& definition : definitions) variables[definition.name].push_back(definition);
    variableSizes.clear();
    objectSizes.clear();
}

// Only named objects are kept, since a base is looked up by name; variable sizes never use
// objects, so only the object cache is dropped.
void ScriptExpansion::addObjects(const std::vector<ScriptTopNode>& definitions) {
    for (const ScriptTopNode& definition : definitions)
        if (definition.object && !definition.name.empty()) objects[definition.name].push_back(definition);
    objectSizes.clear();
}

std::size_t ScriptExpansion::variable(const std::string& name) {
    const auto known = variableSizes.find(name);
    if (known != variableSizes.end()) return known->second;
    const auto definitions = variables.find(name);
    if (definitions == variables.end()) return 1;
    // A name still open means it reaches itself; 1000 open names count the same, which bounds the
    // recursion's depth. This result is not cached, but the caller's sum turns kEndless and that
    // is cached.
    if (variablesOpen.count(name) || variablesOpen.size() >= kMaxReferenceChain) return kEndless;
    variablesOpen.insert(name);
    std::size_t largest = 0;
    for (const ScriptStatement& definition : definitions->second) {
        // OGRE reads the value as words again where it is used.
        std::size_t words = 0;
        // A variable token counts as its own expansion and any other token as one word: with $b
        // set to 'x y z', a value of '$b $b' makes 6.
        for (const ScriptToken& token : readScriptTokens(definition.value).tokens)
            words = addWithin(words, token.kind == ScriptTokenKind::Variable ? variable(token.text) : 1);
        largest = std::max(largest, words);
    }
    variablesOpen.erase(name);
    return variableSizes[name] = largest;
}

std::size_t ScriptExpansion::object(const ScriptTopNode& definition) {
    const std::size_t copied = copies(definition);
    return copied == kEndless ? kEndless : definition.nodes + copied;
}

std::size_t ScriptExpansion::copies(const ScriptTopNode& definition) {
    std::size_t copied = 0;
    for (const std::string& use : definition.variableUses) {
        const std::size_t words = variable(use);
        // A variable past the bound counts as one unset word, so the object is not blamed for it;
        // the variable is refused on its own account.
        copied = addWithin(copied, words == kEndless ? 1 : words);
    }
    for (const std::string& base : definition.bases) copied = addWithin(copied, objectNamed(base));
    return copied;
}

std::size_t ScriptExpansion::objectNamed(const std::string& name) {
    const auto known = objectSizes.find(name);
    if (known != objectSizes.end()) return known->second;
    const auto definitions = objects.find(name);
    if (definitions == objects.end()) return 0;  // OGRE says it is not found
    if (objectsOpen.count(name) || objectsOpen.size() >= kMaxReferenceChain) return kEndless;
    objectsOpen.insert(name);
    std::size_t largest = 0;
    for (const ScriptTopNode& definition : definitions->second) largest = std::max(largest, object(definition));
    objectsOpen.erase(name);
    return objectSizes[name] = largest;
}

std::string runawayVariableText(const ScriptStatement& variable) {
    return "line " + std::to_string(variable.line) + ": the value of " + variable.name +
           " expands without end or past " + kBound + " words";
}

std::string runawayObjectText(const ScriptTopNode& object) {
    return "line " + std::to_string(object.line) + ": " + object.word + " '" + object.name +
           "' expands without end or past " + kBound + " nodes through what it inherits and its variables";
}

std::string scriptExpansionProblem(const ScriptOutline& outline) {
    ScriptExpansion expansion;
    expansion.addVariables(outline.variables);
    expansion.addObjects(outline.topNodes);
    // Variables are checked before objects, so a runaway variable is named rather than an object
    // that uses it.
    for (const ScriptStatement& variable : outline.variables)
        if (expansion.variable(variable.name) == ScriptExpansion::kEndless) return runawayVariableText(variable);
    std::size_t total = 0;
    for (const ScriptTopNode& node : outline.topNodes) {
        if (!node.object) continue;
        const std::size_t copied = expansion.copies(node);
        if (copied == ScriptExpansion::kEndless) return runawayObjectText(node);
        total = addWithin(total, copied);
        if (total == ScriptExpansion::kEndless)
            return "line " + std::to_string(node.line) + ": the objects from here on take the script past " + kBound +
                   " nodes through what they inherit and their variables";
    }
    return "";
}

}  // namespace qv::loader
