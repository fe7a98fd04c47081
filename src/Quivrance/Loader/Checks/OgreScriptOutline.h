#pragma once
// What OGRE 1.12's script parser makes of a script's tokens
// (OgreScriptTokens.h), in outline: the parser is not exported either, and
// the checks must know, before OGRE reads a script, what it will throw on,
// how deep its objects nest, what it imports and sets, and which objects it
// builds.
//
// The parser's rules that lose objects: a word where an object or property
// may start begins one, which a line end ends unless a '{' is next (after
// blank lines); a '{' anywhere else is passed over; a '}' closes the object
// around the property or brace it ends, and one that closes nothing is
// passed over; an object is made only when its '{' and '}' are both read.
// It throws (the whole script is then lost, and the exception leaves the
// resource group's set-up) on an "import" without a target and a source
// after it, a "set" without a variable and a value, and a ':' without the
// name of an object after it (line ends between allowed). An "import" whose
// target is the script's last token makes it read past the end of the
// tokens: it is counted as a throw.

#include <cstddef>
#include <string>
#include <vector>

#include "Quivrance/Loader/Checks/OgreScriptTokens.h"

namespace qv::loader {

// The deepest objects may nest in a script (each '{' the parser opens
// inside another): far above any real script (a material's texture unit is
// 4 deep), and far below what OGRE's recursive compiler, which nests its
// calls as deep as the objects, can take on a thread's stack.
constexpr int kMaxScriptNesting = 256;

enum class ScriptParseThrow {
    None,
    ImportTarget,   // "import" without a word or quoted text after it
    ImportSource,   // ... or without one two tokens later
    VariableName,   // "set" without a variable after it
    VariableValue,  // ... or without a word or quoted text after that
    BaseName,       // ':' without a word or quoted text after it
};

// A statement of the script: an import ("import TARGET from SOURCE") or a
// variable's value ("set $NAME VALUE"); quoted texts without their quotes.
struct ScriptStatement {
    std::string name;  // the import's source, the variable's name
    std::string value;  // the import's target, the variable's value
    int line = 0;
};

// An object inside a node outside any object (the node among them), as
// OGRE's compiler holds it: an object that inherits copies it whole, or
// merges it into one of its own of the same class and name
// (ScriptExpansionCheck.h).
struct ScriptObject {
    static constexpr std::size_t kNone = ~std::size_t(0);
    std::size_t parent = kNone;  // its index among the node's objects; kNone for the node itself
    std::string cls;
    // The word or quoted text after its class, as OGRE names it: none for an
    // emitter or affector in a particle system, a pass in a compositor or a
    // texture source in a texture unit (OGRE pairs those by place).
    std::string name;
    // What a copy of it holds of its head: its class, name and values and its
    // braces (not the word "abstract", its ':' and bases, which OGRE does not copy).
    std::size_t headNodes = 0;
    std::size_t headBytes = 0;  // of the words and quoted texts among them
    // The nodes in it but in its objects: its properties with their values,
    // and what OGRE's parser passes over there (counted too).
    std::size_t ownNodes = 0;
    std::size_t ownBytes = 0;
    std::size_t statements = 0;  // of its children, those that are no object
    std::vector<std::string> variableUses;  // in its head and its own nodes
    std::vector<std::string> bases;
};

// OGRE's compiler takes the word after an object's class for a value, not
// its name, for an emitter or affector in a particle system, a pass in a
// compositor and a texture source in a texture unit, at any depth. What
// the objects around one hold of that (0 outside any), with the class of
// one more around it; and whether a name is so taken.
unsigned objectsAroundWith(unsigned around, const std::string& cls);
bool objectNameTakenAsValue(const std::string& cls, unsigned around);

// A word or quoted text that starts a node outside any object.
struct ScriptTopNode {
    std::string word;
    int line = 0;
    bool object = false;  // both its '{' and its '}' were read: OGRE builds it
    // What OGRE's compiler copies into it (ScriptExpansionCheck.h): its name
    // (the word or quoted text after its class, or after "abstract CLASS"),
    // the words, quoted texts and braces in it, the variables used in it and
    // the objects inherited from in it (after a ':'), at any depth.
    std::string name;
    std::size_t nodes = 0;
    std::size_t bytes = 0;  // of the words and quoted texts among them
    // Of those, its head: its word, the words before its '{' (its name and
    // bases) and its braces. An object that inherits it copies the rest,
    // its children, not the object itself.
    std::size_t headNodes = 0;
    std::size_t headBytes = 0;
    std::vector<std::string> variableUses;
    std::vector<std::string> bases;  // in the order OGRE copies them: its own, then those inside it
    // For each base, the object that inherits it (0 for the first such
    // object in it, and so on) and the objects written inside that object:
    // OGRE pairs their children with those of the base.
    std::vector<std::size_t> baseHolders;
    std::vector<std::size_t> baseHolderObjects;
    // The objects inside it, at any depth, and whether the name of one holds
    // a '*' (OGRE copies such an object for each object it matches in what
    // is inherited; ScriptExpansionCheck.h).
    std::size_t objects = 0;
    bool wildcard = false;
    // The most children (nodes between its '{' and '}') of one object in
    // it, it among them: OGRE pairs each child object of an object that
    // inherits with each child of what it inherits there.
    std::size_t widest = 0;
    // Of an object, it and the objects in it, each after the one it is in,
    // in the order of their words. The bytes of each node the node holds
    // beyond its words (the name of its script) are those of `bytes` beyond
    // `wordBytes`.
    std::vector<ScriptObject> objectTree;
    std::size_t wordBytes = 0;
};

// A token the parser reads otherwise than it is written.
struct ScriptMisread {
    static constexpr std::size_t kNone = ~std::size_t(0);
    std::size_t token = kNone;  // its index among the tokens
    int line = 0;
    explicit operator bool() const { return token != kNone; }
};

struct ScriptOutline {
    // Where the parser throws, with the line OGRE names; nothing past it is outlined.
    ScriptParseThrow parseThrow = ScriptParseThrow::None;
    int throwLine = 0;

    int deepestNesting = 0;
    int tooDeepLine = 0;  // of the first '{' past kMaxScriptNesting; 0 for none

    std::vector<ScriptStatement> imports;    // outside any object, in order (OGRE imports only those)
    std::vector<ScriptStatement> variables;  // every "set", in order
    std::vector<ScriptTopNode> topNodes;     // in order
    // Whether OGRE's compiler gets any node from the script: an empty
    // import is not kept (a script of "set" statements only is empty).
    bool hasNodes = false;

    // Braces the parser reads otherwise than they are written, each the first
    // of its kind: a word that a brace starts ("{technique"), a '{' passed
    // over, a '}' that closes nothing; and a quoted text that runs over a
    // line end, which holds the braces and objects of its lines (its line
    // is where it starts).
    ScriptMisread gluedWord;
    ScriptMisread passedOpenBrace;
    ScriptMisread passedCloseBrace;
    ScriptMisread quoteOverLines;
    // The '{' of the outermost object left open at the end (0 for none).
    int openObjectLine = 0;
};

// What an outline holds: all of it, or all but its nodes outside any object
// (`topNodes` empty) and its variables (`variables` empty), which the check
// at a script's open has no use for (the variables are taken from OGRE's
// tree, ScriptTreeCheck.h) and which cost a script of many small nodes
// several times what OGRE's parse of it does, and one of many "set"
// statements a tenth.
enum class OutlinedNodes { Kept, Left };

ScriptOutline outlineScript(const std::vector<ScriptToken>& tokens, OutlinedNodes nodes = OutlinedNodes::Kept);

}  // namespace qv::loader
