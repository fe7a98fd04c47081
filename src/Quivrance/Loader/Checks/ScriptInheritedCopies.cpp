#include "Quivrance/Loader/Checks/ScriptInheritedCopies.h"

#include <algorithm>
#include <iterator>
#include <list>

#include "Quivrance/Loader/Checks/ScriptCheckWork.h"

namespace qv::loader {

namespace {

constexpr std::size_t kAnyCount = kEndlessCount;

// Steps the reckoning may take for each node of the script, and the deepest
// merges it follows (copies nest deeper than the script's objects).
constexpr std::size_t kStepsPerNode = 16;
constexpr std::size_t kMinimumSteps = 256;
constexpr std::size_t kDeepestMerge = 4 * kMaxScriptNesting;

struct Words {
    std::size_t nodes = 0;
    std::size_t bytes = 0;
    Words& operator+=(const Words& more) {
        nodes = countSum(nodes, more.nodes);
        bytes = countSum(bytes, more.bytes);
        return *this;
    }
};

// OGRE's StringUtil::match, as its compiler calls it (case counts): '*'
// stands for any run of characters, quirks and all.
bool matchesAsOgre(const std::string& text, const std::string& pattern) {
    auto at = text.begin();
    auto patternAt = pattern.begin();
    auto lastWildcard = pattern.end();
    while (at != text.end() && patternAt != pattern.end()) {
        if (*patternAt == '*') {
            lastWildcard = patternAt;
            ++patternAt;
            if (patternAt == pattern.end()) {
                at = text.end();
            } else {
                while (at != text.end() && *at != *patternAt) ++at;
            }
        } else if (*patternAt != *at) {
            if (lastWildcard == pattern.end()) return false;
            patternAt = lastWildcard;
            lastWildcard = pattern.end();
        } else {
            ++patternAt;
            ++at;
        }
    }
    return (patternAt == pattern.end() || (*patternAt == '*' && patternAt + 1 == pattern.end())) &&
           at == text.end();
}

}  // namespace

// An object as OGRE's compiler holds it, and what it holds in turn: a tree
// shared wherever OGRE holds copies alike.
struct InheritedCopies::Shape {
    std::uint32_t cls = 0;
    std::uint32_t name = 0;  // 0: none
    bool wildcardName = false;
    Words head;   // what a copy of it holds of its head
    Words props;  // its properties, their values and what its variables expand to
    // The properties its bases brought while it is built: OGRE holds them
    // apart (its overrides) until it has built the object and those in it,
    // and neither copies them with it nor copies them into another.
    Words overrides;
    std::size_t statements = 0;
    std::vector<ShapePtr> children;  // its objects, in order
    const std::vector<std::string>* bases = nullptr;  // those it has yet to inherit (as written)
    // It and what it holds.
    Words total;
    std::size_t objects = 0;  // inside it
    std::size_t widest = 0;
    bool wildcardInside = false;
    bool pending = false;  // it or an object inside has bases yet to inherit or overrides held apart
};

// A node of OGRE's tree of the object being built: one OGRE changes in place
// (the object's own, and those it merges into while a node of the object
// is copied into it), or, until then, one it holds as copied, shared.
struct InheritedCopies::Node {
    ShapePtr shape;  // as copied; null once changed in place
    std::uint32_t cls = 0;
    std::uint32_t name = 0;
    bool wildcardName = false;
    Words head;
    Words props;
    Words overrides;
    std::size_t statements = 0;
    std::list<NodePtr> children;
    const std::vector<std::string>* bases = nullptr;
    // While a merge pairs the objects of the one it is in: the objects of
    // the base it may take by place from, and whether it took one by name.
    std::size_t index = 0;
    bool overridden = false;

    bool changing() const { return !shape; }
    std::uint32_t classId() const { return shape ? shape->cls : cls; }
    std::uint32_t nameId() const { return shape ? shape->name : name; }
    bool hasWildcardName() const { return shape ? shape->wildcardName : wildcardName; }
};

// A merge of two trees reckoned: its tree, and what it copied and paired.
struct InheritedCopies::Overlaid {
    ShapePtr src;  // kept, for the pair's key
    ShapePtr dest;
    ShapePtr result;
    Words copied;
    std::size_t pairs = 0;
};

namespace {

// Makes a node of a tree changeable in place, OGRE's node as it stands.
template <typename Node>
void thaw(Node& node) {
    if (!node.shape) return;
    const auto shape = std::move(node.shape);
    node.cls = shape->cls;
    node.name = shape->name;
    node.wildcardName = shape->wildcardName;
    node.head = shape->head;
    node.props = shape->props;
    node.overrides = shape->overrides;
    node.statements = shape->statements;
    node.bases = shape->bases;
    node.children.clear();
    for (const auto& child : shape->children) {
        auto inner = std::make_shared<Node>();
        inner->shape = child;
        node.children.push_back(std::move(inner));
    }
}

}  // namespace

InheritedCopies::InheritedCopies(const std::vector<ScriptTopNode>& nodes, VariableWords variableWords,
                                 ImportedObject importedObject, const ScriptCopyBound& bound,
                                 std::size_t writtenBeside)
    : nodes(nodes),
      variableWords(std::move(variableWords)),
      importedObject(std::move(importedObject)),
      bound(bound),
      writtenShapes(nodes.size()),
      builtShapes(nodes.size()) {
    idOf("");
    std::size_t written = writtenBeside;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        written = countSum(written, nodes[i].nodes);
        if (!nodes[i].object || nodes[i].name.empty()) continue;
        countScriptCheckWork(1 + nodes[i].name.size());
        lastObject[nodes[i].name] = i;
    }
    stepsLeft = countSum(kMinimumSteps, countProduct(kStepsPerNode, written));
}

InheritedCopies::~InheritedCopies() = default;

std::uint32_t InheritedCopies::idOf(const std::string& text) {
    countScriptCheckWork(1 + text.size() / 16);
    const auto [at, added] = ids.emplace(text, std::uint32_t(texts.size()));
    if (added) texts.push_back(&at->first);
    return at->second;
}

bool InheritedCopies::spend(std::size_t steps) {
    countScriptCheckWork(steps);
    if (exhausted || steps > stepsLeft) {
        exhausted = true;
        return false;
    }
    stepsLeft -= steps;
    return true;
}

bool InheritedCopies::past() const {
    ScriptCopies all = variables;
    all += copied;
    return !bound.passedBy(all).empty();
}

InheritedCopies::ShapePtr InheritedCopies::shapeOf(Shape shape) const {
    shape.total = shape.head;
    shape.total += shape.props;
    shape.total += shape.overrides;
    shape.objects = 0;
    shape.widest = shape.statements + shape.children.size();
    shape.wildcardInside = false;
    shape.pending = shape.bases != nullptr || shape.overrides.nodes != 0 || shape.overrides.bytes != 0;
    for (const ShapePtr& child : shape.children) {
        shape.total += child->total;
        shape.objects = countSum(shape.objects, countSum(1, child->objects));
        shape.widest = std::max(shape.widest, child->widest);
        shape.wildcardInside = shape.wildcardInside || child->wildcardName || child->wildcardInside;
        shape.pending = shape.pending || child->pending;
    }
    return std::make_shared<const Shape>(std::move(shape));
}

InheritedCopies::ShapePtr InheritedCopies::written(std::size_t index) {
    if (writtenShapes[index]) return writtenShapes[index];
    const ScriptTopNode& node = nodes[index];
    const std::vector<ScriptObject>& tree = node.objectTree;
    // The bytes of its script's name each node holds.
    const std::size_t nameBytes = node.nodes ? (node.bytes - std::min(node.bytes, node.wordBytes)) / node.nodes : 0;
    const auto words = [nameBytes](std::size_t count, std::size_t bytes) {
        return Words{count, countSum(bytes, countProduct(count, nameBytes))};
    };
    std::vector<std::vector<std::size_t>> inner(tree.size());
    for (std::size_t k = 1; k < tree.size(); ++k)
        if (tree[k].parent < k) inner[tree[k].parent].push_back(k);
    // Each object's inner ones come after it: made from the last.
    std::vector<ShapePtr> shapes(tree.size());
    for (std::size_t k = tree.size(); k-- > 0;) {
        const ScriptObject& object = tree[k];
        countScriptCheckWork(1 + object.variableUses.size() + inner[k].size());
        Shape shape;
        shape.cls = idOf(object.cls);
        shape.name = idOf(object.name);
        shape.wildcardName = object.name.find('*') != std::string::npos;
        shape.head = words(object.headNodes, object.headBytes);
        shape.props = words(object.ownNodes, object.ownBytes);
        for (const std::string& use : object.variableUses) {
            const auto [count, bytes] = variableWords(use);
            shape.props += Words{count, bytes};
        }
        shape.statements = object.statements;
        if (!object.bases.empty()) shape.bases = &object.bases;
        for (std::size_t child : inner[k]) shape.children.push_back(std::move(shapes[child]));
        shapes[k] = shapeOf(std::move(shape));
    }
    return writtenShapes[index] = shapes.empty() ? nullptr : shapes[0];
}

InheritedCopies::NodePtr InheritedCopies::writtenNodes(std::size_t index) {
    const ShapePtr shape = written(index);
    if (!shape) return nullptr;
    // Every node of it is changed in place as OGRE builds it.
    auto top = std::make_shared<Node>();
    top->shape = shape;
    std::vector<Node*> pending = {top.get()};
    while (!pending.empty()) {
        Node& node = *pending.back();
        pending.pop_back();
        countScriptCheckWork(1 + node.shape->children.size());
        thaw(node);
        for (const NodePtr& child : node.children) pending.push_back(child.get());
    }
    return top;
}

InheritedCopies::ShapePtr InheritedCopies::resolved(const ShapePtr& shape, bool asCopied) {
    if (!shape->pending) return shape;
    auto& known = asCopied ? copiedShapes : builtChildShapes;
    if (const auto at = known.find(shape.get()); at != known.end()) return at->second.second;
    countScriptCheckWork(1 + shape->children.size());
    Shape made = *shape;
    if (asCopied) {
        made.bases = nullptr;
    } else {
        made.props += made.overrides;
    }
    made.overrides = {};
    for (ShapePtr& child : made.children) child = resolved(child, asCopied);
    // The tree is kept with its entry: another made where it was must not find it.
    auto& entry = known[shape.get()];
    entry = {shape, shapeOf(std::move(made))};
    return entry.second;
}

bool InheritedCopies::treeOf(const Node& node, bool asCopied, ShapePtr& tree, std::size_t depth) {
    if (!node.changing()) {
        tree = asCopied ? resolved(node.shape, true) : node.shape;
        return true;
    }
    if (depth > kDeepestMerge || !spend(1 + node.children.size())) return false;
    Shape shape;
    shape.cls = node.cls;
    shape.name = node.name;
    shape.wildcardName = node.wildcardName;
    shape.head = node.head;
    shape.props = node.props;
    // What OGRE's clone takes: not the bases, nor the overrides held apart.
    if (!asCopied) shape.overrides = node.overrides;
    shape.statements = node.statements;
    for (const NodePtr& child : node.children) {
        ShapePtr inner;
        if (!treeOf(*child, asCopied, inner, depth + 1)) return false;
        shape.children.push_back(std::move(inner));
    }
    tree = shapeOf(std::move(shape));
    return true;
}

InheritedCopies::Found InheritedCopies::find(const std::string& base) {
    countScriptCheckWork(1 + base.size());
    const auto at = lastObject.find(base);
    if (at == lastObject.end()) return {importedObject(base) ? Found::Whole : Found::Nothing, nullptr};
    const std::size_t index = at->second;
    if (index == current) return {Found::Tree, building};
    auto node = std::make_shared<Node>();
    if (index < current) {
        if (!builtShapes[index]) return {Found::Whole, nullptr};
        node->shape = builtShapes[index];
    } else {
        node->shape = written(index);
    }
    return {Found::Tree, node};
}

bool InheritedCopies::merge(const Node& src, Node& dest, bool& changed, std::size_t depth) {
    if (depth > kDeepestMerge) return false;
    // What OGRE reads of the base first: its properties and its objects.
    const Words props = src.changing() ? src.props : src.shape->props;
    std::vector<NodePtr> from;
    if (src.changing()) {
        from.assign(src.children.begin(), src.children.end());
    } else {
        for (const ShapePtr& child : src.shape->children) {
            from.push_back(std::make_shared<Node>());
            from.back()->shape = child;
        }
    }
    const std::size_t count = from.size();
    if (!spend(1 + count + dest.children.size())) return false;
    Words added = props;
    dest.overrides += props;
    changed = changed || props.nodes != 0 || props.bytes != 0;
    // Each object of the base with each of the object, by name, then by place.
    copied.pairs = countSum(copied.pairs, countProduct(2, countProduct(count, dest.children.size())));

    std::vector<std::list<NodePtr>::iterator> paired(count, dest.children.end());
    std::vector<bool> isPaired(count, false);
    std::unordered_map<std::uint64_t, std::size_t> firstNamed;
    for (std::size_t j = 0; j < count; ++j)
        if (from[j]->nameId() != 0)
            firstNamed.emplace((std::uint64_t(from[j]->classId()) << 32) | from[j]->nameId(), j);

    std::size_t maxIndex = 0;
    for (auto at = dest.children.begin(); at != dest.children.end();) {
        Node& node = **at;
        node.index = maxIndex;
        node.overridden = false;
        if (node.hasWildcardName()) {
            // Copied under the name of each object it matches, then dropped.
            if (!spend(1 + count)) return false;
            const std::string pattern = *texts[node.nameId()];
            for (std::size_t j = 0; j < count; ++j) {
                const Node& other = *from[j];
                const std::string& name = *texts[other.nameId()];
                const bool matched = matchesAsOgre(name, pattern) || (pattern.size() == 1 && other.nameId() == 0);
                if (other.classId() != node.classId() || (other.nameId() != node.nameId() && !matched)) continue;
                if (!isPaired[j]) {
                    ShapePtr copy;
                    if (!treeOf(node, true, copy, depth)) return false;
                    Shape renamed = *copy;
                    renamed.name = other.nameId();
                    renamed.wildcardName = name.find('*') != std::string::npos;
                    renamed.head.bytes =
                        countSum(renamed.head.bytes - std::min(renamed.head.bytes, pattern.size()), name.size());
                    if (name.empty() && renamed.head.nodes > 0) --renamed.head.nodes;
                    auto made = std::make_shared<Node>();
                    made->shape = shapeOf(std::move(renamed));
                    added += made->shape->total;
                    maxIndex = std::max(maxIndex, j);
                    made->index = maxIndex;
                    made->overridden = true;
                    paired[j] = dest.children.insert(at, std::move(made));
                    isPaired[j] = true;
                }
                if (!matched) break;
            }
            at = dest.children.erase(at);
            changed = true;
            continue;
        }
        if (node.nameId() != 0) {
            const auto first = firstNamed.find((std::uint64_t(node.classId()) << 32) | node.nameId());
            if (first != firstNamed.end() && !isPaired[first->second]) {
                const std::size_t j = first->second;
                maxIndex = std::max(maxIndex, j);
                node.index = maxIndex;
                node.overridden = true;
                paired[j] = at;
                isPaired[j] = true;
            }
        }
        ++at;
    }
    // The unnamed objects of the object not merged yet take the next unnamed
    // objects of their class in the base, from where the named were merged.
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> unnamed;
    std::unordered_map<std::uint32_t, std::size_t> nextUnnamed;
    for (std::size_t j = 0; j < count; ++j)
        if (from[j]->nameId() == 0) unnamed[from[j]->classId()].push_back(j);
    for (auto at = dest.children.begin(); at != dest.children.end(); ++at) {
        const Node& node = **at;
        if (node.overridden || node.nameId() != 0) continue;
        const auto candidates = unnamed.find(node.classId());
        if (candidates == unnamed.end()) continue;
        std::size_t& next = nextUnnamed[node.classId()];
        const std::vector<std::size_t>& of = candidates->second;
        while (next < of.size() && (of[next] < node.index || isPaired[of[next]])) ++next;
        if (next == of.size()) continue;
        paired[of[next]] = at;
        isPaired[of[next]] = true;
        ++next;
    }
    // Merged, or copied whole after the last merged, in the base's order.
    auto insertAt = dest.children.begin();
    for (std::size_t j = 0; j < count; ++j) {
        if (isPaired[j]) {
            Node& target = **paired[j];
            if (!target.changing() && !from[j]->changing()) {
                ShapePtr merged;
                if (!overlay(from[j]->shape, target.shape, merged, depth + 1)) return false;
                changed = changed || merged != target.shape;
                target.shape = std::move(merged);
            } else {
                // A node of the object being built merged in: OGRE changes
                // what it merges into as it reads it.
                thaw(target);
                if (!merge(*from[j], target, changed, depth + 1)) return false;
            }
            insertAt = std::next(paired[j]);
        } else {
            ShapePtr copy;
            if (!treeOf(*from[j], true, copy, depth)) return false;
            added += copy->total;
            auto made = std::make_shared<Node>();
            made->shape = std::move(copy);
            dest.children.insert(insertAt, std::move(made));
            changed = true;
        }
    }
    copied.nodes = countSum(copied.nodes, added.nodes);
    copied.bytes = countSum(copied.bytes, added.bytes);
    return true;
}

bool InheritedCopies::overlay(const ShapePtr& src, const ShapePtr& dest, ShapePtr& out, std::size_t depth) {
    const auto key = std::make_pair(src.get(), dest.get());
    if (const auto known = overlays.find(key); known != overlays.end()) {
        countScriptCheckWork(1);
        copied.nodes = countSum(copied.nodes, known->second.copied.nodes);
        copied.bytes = countSum(copied.bytes, known->second.copied.bytes);
        copied.pairs = countSum(copied.pairs, known->second.pairs);
        out = known->second.result;
        return true;
    }
    const ScriptCopies before = copied;
    Node base;
    base.shape = src;
    Node into;
    into.shape = dest;
    thaw(into);
    bool changed = false;
    if (!merge(base, into, changed, depth)) return false;
    ShapePtr result = dest;
    if (changed && !treeOf(into, false, result, depth)) return false;
    Overlaid& kept = overlays[key];
    kept = {src, dest, result, {copied.nodes - before.nodes, copied.bytes - before.bytes}, copied.pairs - before.pairs};
    // Once past any count, any count again.
    if (copied.nodes == kAnyCount || copied.bytes == kAnyCount || copied.pairs == kAnyCount)
        kept.copied = {kAnyCount, kAnyCount}, kept.pairs = kAnyCount;
    out = std::move(result);
    return true;
}

bool InheritedCopies::build(Node& object, std::size_t depth) {
    if (depth > kDeepestMerge) return false;
    if (object.bases) {
        for (const std::string& base : *object.bases) {
            const Found found = find(base);
            if (found.kind == Found::Whole) return false;
            if (found.kind == Found::Nothing) continue;  // OGRE says it is not found
            bool changed = false;
            if (!merge(*found.node, object, changed, depth) || past()) return false;
        }
    }
    for (const NodePtr& child : object.children) {
        if (child->changing()) {
            if (!build(*child, depth + 1)) return false;
        } else {
            child->shape = resolved(child->shape, false);
        }
    }
    // Built, it holds what its bases brought.
    object.props += object.overrides;
    object.overrides = {};
    object.bases = nullptr;
    return true;
}

std::optional<InheritedObject> InheritedCopies::build(std::size_t index, const ScriptCopies& before) {
    current = index;
    copied = {};
    variables = before;
    const ScriptTopNode& node = nodes[index];
    if (exhausted || !node.object || node.objectTree.empty()) return std::nullopt;
    building = writtenNodes(index);
    ShapePtr shape;
    const bool reckoned = building && build(*building, 0) && treeOf(*building, false, shape, 0);
    building.reset();
    if (!reckoned && !past()) return std::nullopt;
    InheritedObject object;
    object.copies = copied;
    if (reckoned && !past()) {
        builtShapes[index] = shape;
        object.nodes = shape->total.nodes;
        object.bytes = shape->total.bytes;
        object.headNodes = shape->head.nodes;
        object.headBytes = shape->head.bytes;
        object.objects = shape->objects;
        object.wildcard = shape->wildcardInside;
        object.widest = shape->widest;
    } else {
        // Past the bound: it is not built, and what inherits it is reckoned whole.
        object.nodes = object.bytes = object.objects = object.widest = kAnyCount;
        object.wildcard = true;
    }
    return object;
}

}  // namespace qv::loader
