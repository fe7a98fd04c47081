#pragma once
// What OGRE 1.12's script compiler copies into the objects of one script as
// they inherit, reckoned as it copies, object by object, without copying
// anything (ScriptExpansionCheck.h says what it bounds).
//
// OGRE builds the objects outside any object in order. Into each it copies
// its bases in the order named (a base is the last object of that name in
// the script, as it stands then: built before with what it inherited, the
// object itself as it grows, one after as written), and then, in each object
// in it in turn, that object's own bases, and so on inside. Copying a base
// into an object: the base's properties are copied into the object, each of
// them; each object in the base is merged into the object's one of the same
// class and name (the first such; a second one is OGRE's "duplicate
// override"), or, of unnamed ones, into the next unnamed one of the same
// class from where the named ones were merged; an object of the object
// whose name holds a '*' is copied, under the name, for each object of its
// class in the base that the name matches (as OGRE matches it), and is then
// dropped; every other object of the base is copied whole (without the bases
// it names: a copy inherits nothing more). Merging an object of the base
// into one of the object's is copying it into that one, the same way. So a
// diamond whose two sides bring the same objects copies them once, merged,
// while their properties are copied for each side: each level of such a
// diamond doubles the properties of the level below, as OGRE copies them.
//
// OGRE holds the properties a base brings apart (an object's overrides)
// until it has built the object and the objects in it: a copy of an object
// not yet built does not take them, nor does an object inheriting it as it
// stands (the object itself, or the one an object inside is in).
//
// The objects built before, and those written after, are held as trees of
// their objects, shared where OGRE holds copies alike: a copy is the same tree; a merge of one tree into
// another is a new node over the trees they hold, reckoned once for a pair
// of trees (a merge that changes nothing keeps the tree merged into); each
// tree knows its counts. The object being built is held node by node as
// OGRE holds it, its own nodes changed in place as OGRE changes them (a
// copy made into it is one of its nodes once something is merged into
// that copy), so that an object inside it that inherits it copies it as
// OGRE does, while it changes it. So the reckoning of an object costs in
// step with the trees it merges and the object's own nodes, not with what
// OGRE makes of them: a diamond of any depth over objects without
// properties costs the objects of one level. The words of a node are those
// OGRE's tree holds (ScriptObject): a copy counts its class, name and
// values and its braces (its ':' and bases, which OGRE does not copy, count
// nothing), a property its words, a variable used the words it expands to
// (for the caller). The children OGRE pairs are reckoned as it pairs them:
// in each merge, each object of the object with each of the base, twice
// (by name, then by place).
//
// The reckoning is not made, and the caller reckons the object as copying
// each base's children whole (an upper bound), when a base is found only
// among the scripts imported (OGRE keeps only what each import statement
// asks for, in an order of its own), a base was reckoned so or passes the
// bound, merges nest deeper than 1024 levels, or the reckoning of the
// script takes more steps than 16 for each of its nodes; then everything
// that inherits the object is reckoned whole too.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Quivrance/Loader/Checks/OgreScriptOutline.h"
#include "Quivrance/Loader/Checks/ScriptExpansionCheck.h"

namespace qv::loader {

// An object outside any object, built: what OGRE's compiler copied into it
// as it inherited (ScriptCopies), and what it holds then.
struct InheritedObject {
    ScriptCopies copies;
    std::size_t nodes = 0;
    std::size_t bytes = 0;
    std::size_t headNodes = 0;  // of those, its own head, which no object inheriting it copies
    std::size_t headBytes = 0;
    std::size_t objects = 0;  // inside it, at any depth
    bool wildcard = false;    // one of them has a '*' in its name
    std::size_t widest = 0;   // the most children of one object in it, it among them
};

class InheritedCopies {
public:
    // The words a variable used expands to, and their bytes.
    using VariableWords = std::function<std::pair<std::size_t, std::size_t>(const std::string& name)>;
    // Whether an object of that name is among the scripts imported.
    using ImportedObject = std::function<bool(const std::string& name)>;

    // `writtenBeside`: the nodes of the script's tree outside `nodes` (its
    // "set" statements outside any object), counted in its steps.
    InheritedCopies(const std::vector<ScriptTopNode>& nodes, VariableWords variableWords,
                    ImportedObject importedObject, const ScriptCopyBound& bound, std::size_t writtenBeside = 0);
    ~InheritedCopies();

    // The node `index`, an object, built after those before it (`before`:
    // what its variables take); nullopt when it is not reckoned so (see above).
    std::optional<InheritedObject> build(std::size_t index, const ScriptCopies& before);

private:
    struct Shape;
    using ShapePtr = std::shared_ptr<const Shape>;
    struct Node;
    using NodePtr = std::shared_ptr<Node>;
    struct Overlaid;
    // What a base is, looked up by its name.
    struct Found {
        enum { Nothing, Whole, Tree } kind = Nothing;
        NodePtr node;
    };

    std::uint32_t idOf(const std::string& text);
    ShapePtr written(std::size_t index);
    NodePtr writtenNodes(std::size_t index);
    ShapePtr shapeOf(Shape shape) const;
    // The tree as OGRE copies it (`asCopied`: without the bases it has yet to
    // inherit, nor the overrides held apart), or as built (those overrides
    // among its properties).
    ShapePtr resolved(const ShapePtr& shape, bool asCopied);
    // The tree of a node as it stands, or as OGRE copies it (`asCopied`).
    bool treeOf(const Node& node, bool asCopied, ShapePtr& tree, std::size_t depth);
    Found find(const std::string& base);
    bool merge(const Node& src, Node& dest, bool& changed, std::size_t depth);
    bool overlay(const ShapePtr& src, const ShapePtr& dest, ShapePtr& out, std::size_t depth);
    bool build(Node& object, std::size_t depth);
    bool spend(std::size_t steps);
    bool past() const;

    const std::vector<ScriptTopNode>& nodes;
    VariableWords variableWords;
    ImportedObject importedObject;
    ScriptCopyBound bound;
    std::unordered_map<std::string, std::uint32_t> ids;  // classes and names, each once
    std::vector<const std::string*> texts;
    std::unordered_map<std::string, std::size_t> lastObject;  // by name, among the nodes
    std::vector<ShapePtr> writtenShapes;
    std::vector<ShapePtr> builtShapes;  // null: not built yet, or reckoned whole
    std::map<std::pair<const Shape*, const Shape*>, Overlaid> overlays;
    std::unordered_map<const Shape*, std::pair<ShapePtr, ShapePtr>> copiedShapes;  // the tree, and as copied
    std::unordered_map<const Shape*, std::pair<ShapePtr, ShapePtr>> builtChildShapes;  // ... and as built
    std::size_t stepsLeft = 0;
    bool exhausted = false;
    // The object being built, and what it has copied so far.
    std::size_t current = 0;
    NodePtr building;
    ScriptCopies copied;
    ScriptCopies variables;
};

}  // namespace qv::loader
