#include "Quivrance/Loader/Checks/OgreScriptOutline.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "Quivrance/Loader/Checks/ScriptCheckWork.h"

namespace qv::loader {

// Words compared by their size first: each node of a script is compared with several.
using namespace std::string_view_literals;

namespace {

constexpr std::size_t kNotTop = ~std::size_t(0);

// One link of the parser's chain of parents: the word that starts an object
// or property, or the '{' of an object.
struct OutlineParent {
    bool brace;
    int line;
    std::size_t topNode;  // its index among the top nodes, for a word outside any object
    // For a word: whether it is "abstract" (its name comes second), the
    // tokens read after it, and whether its name holds a '*'.
    bool abstract = false;
    int values = 0;
    bool wildcardName = false;
    // For a word with bases: the first of them among its top node's, how
    // many, and the top node's objects when its '{' was read.
    std::size_t firstBase = kNotTop;
    std::size_t baseCount = 0;
    std::size_t objectsAtOpen = 0;
    // For a '{': the nodes read in it, not in its children.
    std::size_t children = 0;
    // For a word: what OGRE makes of it, as read so far: its class and name,
    // its words (and of those, "abstract", its ':' and its bases, which a
    // copy does not hold), the variables used and its bases; once its '{' is
    // read, its index among its top node's objects and the objects around
    // its own (objectsAroundWith).
    std::string cls;
    std::string name;
    bool nameExcluded = false;
    std::size_t words = 0;
    std::size_t wordBytes = 0;
    std::size_t uncopiedWords = 0;
    std::size_t uncopiedBytes = 0;
    std::vector<std::string> uses;
    std::vector<std::string> objectBases;
    std::size_t object = kNotTop;
    unsigned aroundChildren = 0;
};

class ScriptOutliner {
public:
    ScriptOutliner(const std::vector<ScriptToken>& tokens, OutlinedNodes nodes)
        : tokens(tokens), keepNodes(nodes == OutlinedNodes::Kept) {}

    ScriptOutline run() {
        for (std::size_t i = 0; i < tokens.size() && outline.parseThrow == ScriptParseThrow::None; ++i) {
            noteMisreadText(i);
            // Outside any object, or in the head of one outside any object
            // (its '}' is read with its '{' among the parents).
            const bool head = parents.size() <= 1 ||
                              (parents.size() == 2 && tokens[i].kind == ScriptTokenKind::CloseBrace && !inNode);
            const std::size_t read = inNode ? readInNode(i) : readBetweenNodes(i);
            if (ScriptTopNode* top = currentTopNode())
                for (std::size_t at = i; at <= read && at < tokens.size(); ++at) noteInTopNode(*top, at, head);
            i = read;
        }
        for (const OutlineParent& parent : parents) {
            if (parent.brace) {
                outline.openObjectLine = parent.line;
                break;
            }
        }
        // Moved out: a copy of every variable and node cost a script of many
        // "set" statements a twentieth of OGRE's parse.
        return std::move(outline);
    }

private:
    void noteMisreadText(std::size_t i) {
        const ScriptToken& token = tokens[i];
        if (token.kind == ScriptTokenKind::Word && (token.text[0] == '{' || token.text[0] == '}') &&
            !outline.gluedWord)
            outline.gluedWord = {i, token.line};
        if (token.kind == ScriptTokenKind::Quote && !outline.quoteOverLines) {
            // Its line is the one it ends on.
            int lineEnds = 0;
            for (std::size_t at = 1; at < token.text.size(); ++at) {
                const char c = token.text[at];
                lineEnds += c == '\r' || (c == '\n' && token.text[at - 1] != '\r');
            }
            if (lineEnds > 0) outline.quoteOverLines = {i, token.line - lineEnds};
        }
    }

    // The node outside any object that the token just read belongs to.
    ScriptTopNode* currentTopNode() {
        if (parents.empty() || parents.front().topNode == kNotTop) return nullptr;
        return &outline.topNodes[parents.front().topNode];
    }

    void noteInTopNode(ScriptTopNode& top, std::size_t at, bool head) {
        const ScriptToken& token = tokens[at];
        switch (token.kind) {
        case ScriptTokenKind::LineEnd: return;
        case ScriptTokenKind::Variable:
            if (inNode) return void(top.variableUses.emplace_back(token.text));
            break;
        default: break;
        }
        ++top.nodes;
        top.bytes += token.text.size();
        top.wordBytes += token.text.size();
        if (head) {
            ++top.headNodes;
            top.headBytes += token.text.size();
        }
    }

    // The object whose '{' was read last of those open; null outside any.
    ScriptObject* enclosingObject() {
        if (objectWords.empty()) return nullptr;
        return &currentTopNode()->objectTree[parents[objectWords.back()].object];
    }

    // A token read where no node is being read, in an object: OGRE's parser
    // passes over most of them (a '{', a quoted text), which are counted as
    // the object's own all the same; a statement as one.
    void noteOwn(std::size_t first, std::size_t last, bool statement) {
        ScriptObject* object = enclosingObject();
        if (!object) return;
        for (std::size_t at = first; at <= last && at < tokens.size(); ++at) {
            if (tokens[at].kind == ScriptTokenKind::LineEnd) continue;
            ++object->ownNodes;
            object->ownBytes += tokens[at].text.size();
        }
        object->statements += statement;
    }

    // A token of the node being read (a variable among its values is a use).
    void noteInWord(OutlineParent& word, const ScriptToken& token, bool uncopied) {
        if (token.kind == ScriptTokenKind::LineEnd) return;
        if (token.kind == ScriptTokenKind::Variable && !uncopied) return void(word.uses.emplace_back(token.text));
        ++word.words;
        word.wordBytes += token.text.size();
        if (uncopied) {
            ++word.uncopiedWords;
            word.uncopiedBytes += token.text.size();
        }
    }

    // The node being read is a property, ended: it is its object's own.
    void endProperty(OutlineParent& word) {
        ScriptObject* object = enclosingObject();
        if (!object) return;
        object->ownNodes += word.words;
        object->ownBytes += word.wordBytes;
        ++object->statements;
        object->variableUses.insert(object->variableUses.end(), word.uses.begin(), word.uses.end());
    }

    // Its '{' read, the node being read is an object.
    void startObject(OutlineParent& word, const ScriptToken& brace) {
        ScriptTopNode* top = currentTopNode();
        if (!top) return;
        ScriptObject object;
        object.parent = objectWords.empty() ? ScriptObject::kNone : parents[objectWords.back()].object;
        object.cls = word.cls;
        if (!word.nameExcluded) object.name = word.name;
        // Its braces among its head, the closing one to come.
        object.headNodes = word.words - word.uncopiedWords + 2;
        object.headBytes = word.wordBytes - word.uncopiedBytes + brace.text.size() + 1;
        object.variableUses = std::move(word.uses);
        object.bases = std::move(word.objectBases);
        word.aroundChildren = objectsAroundWith(objectWords.empty() ? 0u : parents[objectWords.back()].aroundChildren, word.cls);
        word.object = top->objectTree.size();
        top->objectTree.push_back(std::move(object));
        objectWords.push_back(parents.size() - 1);
    }

    bool isName(std::size_t i) const {
        return i < tokens.size() &&
               (tokens[i].kind == ScriptTokenKind::Word || tokens[i].kind == ScriptTokenKind::Quote);
    }

    std::size_t skipLineEnds(std::size_t i) const {
        while (i < tokens.size() && tokens[i].kind == ScriptTokenKind::LineEnd) ++i;
        return i;
    }

    std::size_t fail(ScriptParseThrow what, int line) {
        outline.parseThrow = what;
        outline.throwLine = line;
        return tokens.size();
    }

    // Where no node is being read (OGRE's READY state): returns the index of
    // the last token read.
    std::size_t readBetweenNodes(std::size_t i) {
        const ScriptToken& token = tokens[i];
        // Each word here starts a child of the '{'; quoted texts and
        // variables, which OGRE's parser passes over here, are counted too:
        // more than it holds, which bounds it still.
        if (!parents.empty() && token.kind != ScriptTokenKind::LineEnd && token.kind != ScriptTokenKind::CloseBrace)
            ++parents.back().children;
        switch (token.kind) {
        case ScriptTokenKind::Word:
            if (token.text == "import"sv) {
                if (!isName(i + 1)) return fail(ScriptParseThrow::ImportTarget, token.line);
                // The word after the target ("from") is skipped, whatever it is.
                if (!isName(i + 3)) return fail(ScriptParseThrow::ImportSource, token.line);
                if (parents.empty()) {
                    outline.imports.push_back({tokenValue(tokens[i + 3]), tokenValue(tokens[i + 1]), token.line});
                    outline.hasNodes = true;
                }
                // A property to OGRE's compiler in an object, of the target and source.
                noteOwn(i, i + 1, true);
                noteOwn(i + 3, i + 3, false);
                return i + 3;
            }
            if (token.text == "set"sv) {
                if (i + 1 >= tokens.size() || tokens[i + 1].kind != ScriptTokenKind::Variable)
                    return fail(ScriptParseThrow::VariableName, token.line);
                if (!isName(i + 2)) return fail(ScriptParseThrow::VariableValue, token.line);
                if (keepNodes)
                    outline.variables.push_back({std::string(tokens[i + 1].text), tokenValue(tokens[i + 2]), token.line});
                noteOwn(i, i + 2, true);
                return i + 2;
            }
            startNode(token);
            break;
        case ScriptTokenKind::CloseBrace:
            if (parents.empty()) {
                passCloseBrace(i);
            } else {
                closeBrace();
            }
            break;
        case ScriptTokenKind::OpenBrace:
            if (!outline.passedOpenBrace) outline.passedOpenBrace = {i, token.line};
            noteOwn(i, i, true);
            break;
        case ScriptTokenKind::LineEnd: break;
        default:
            noteOwn(i, i, true);
            break;  // quoted texts, variables and colons start nothing
        }
        return i;
    }

    // After the word that starts a node (OGRE's OBJECT state).
    std::size_t readInNode(std::size_t i) {
        const ScriptToken& token = tokens[i];
        if (token.kind != ScriptTokenKind::LineEnd) nameNode(token);
        switch (token.kind) {
        case ScriptTokenKind::LineEnd: {
            const std::size_t next = skipLineEnds(i);
            if (next == tokens.size() || tokens[next].kind != ScriptTokenKind::OpenBrace) {
                endProperty(parents.back());
                parents.pop_back();  // a property, ended
                inNode = false;
            }
            break;
        }
        case ScriptTokenKind::Colon: {
            std::size_t base = skipLineEnds(i + 1);
            if (!isName(base)) return fail(ScriptParseThrow::BaseName, token.line);
            ScriptTopNode* top = currentTopNode();
            OutlineParent& holder = parents.back();
            if (top && holder.firstBase == kNotTop) {
                holder.firstBase = top->bases.size();
                ++holders;
            }
            for (std::size_t at = i; at < base; ++at) noteInWord(holder, tokens[at], true);
            // As OGRE keeps them: a quoted one with its quotes.
            for (; isName(base); ++base) {
                noteInWord(holder, tokens[base], true);
                holder.objectBases.emplace_back(tokens[base].text);
                if (!top) continue;
                top->bases.emplace_back(tokens[base].text);
                top->baseHolders.push_back(holders - 1);
                top->baseHolderObjects.push_back(0);
                ++holder.baseCount;
            }
            return base - 1;
        }

        case ScriptTokenKind::OpenBrace:
            startObject(parents.back(), token);
            if (ScriptTopNode* top = currentTopNode()) {
                if (parents.size() > 1) {
                    ++top->objects;
                    top->wildcard = top->wildcard || parents.back().wildcardName;
                }
                parents.back().objectsAtOpen = top->objects;
            }
            parents.push_back({true, token.line, kNotTop});
            ++nesting;
            if (nesting > outline.deepestNesting) outline.deepestNesting = nesting;
            if (nesting > kMaxScriptNesting && outline.tooDeepLine == 0) outline.tooDeepLine = token.line;
            inNode = false;
            break;
        case ScriptTokenKind::CloseBrace:
            endProperty(parents.back());
            parents.pop_back();  // the property it ends
            if (parents.empty()) {
                passCloseBrace(i);
            } else {
                closeBrace();
            }
            inNode = false;
            break;
        default:
            noteInWord(parents.back(), token, false);
            break;  // the node's values
        }
        return i;
    }

    void startNode(const ScriptToken& token) {
        std::size_t top = kNotTop;
        if (parents.empty()) {
            holders = 0;
            if (keepNodes) {
                top = outline.topNodes.size();
                outline.topNodes.push_back({std::string(token.text), token.line});
            }
            outline.hasNodes = true;
        }
        parents.push_back({false, token.line, top, token.text == "abstract"sv});
        OutlineParent& word = parents.back();
        if (!word.abstract) word.cls = std::string(token.text);
        noteInWord(word, token, word.abstract);
        inNode = true;
    }

    // A token after the word that starts the node being read: its name when
    // it comes first (second after "abstract") and is a word or quoted text.
    void nameNode(const ScriptToken& token) {
        OutlineParent& node = parents.back();
        if (node.abstract && node.values == 0) node.cls = tokenValue(token);
        if (node.values++ != (node.abstract ? 1 : 0) ||
            (token.kind != ScriptTokenKind::Word && token.kind != ScriptTokenKind::Quote))
            return;
        const std::string name = tokenValue(token);
        node.name = name;
        node.nameExcluded =
            objectNameTakenAsValue(node.cls, objectWords.empty() ? 0u : parents[objectWords.back()].aroundChildren);
        node.wildcardName = name.find('*') != std::string::npos;
        if (node.topNode != kNotTop) outline.topNodes[node.topNode].name = name;
    }

    // The innermost parent is a '{': it and the object it opened are closed.
    void closeBrace() {
        const std::size_t children = parents.back().children;
        parents.pop_back();
        --nesting;
        if (!objectWords.empty() && objectWords.back() == parents.size() - 1) objectWords.pop_back();
        const OutlineParent& object = parents.back();
        if (ScriptTopNode* top = currentTopNode()) top->widest = std::max(top->widest, children);
        if (ScriptTopNode* top = currentTopNode(); top && object.firstBase != kNotTop)
            for (std::size_t at = object.firstBase; at < object.firstBase + object.baseCount; ++at)
                top->baseHolderObjects[at] = top->objects - object.objectsAtOpen;
        const std::size_t topNode = object.topNode;
        parents.pop_back();
        if (topNode != kNotTop) outline.topNodes[topNode].object = true;
    }

    // A '}' outside any object: a node of its own, which builds nothing.
    void passCloseBrace(std::size_t i) {
        if (!outline.passedCloseBrace) outline.passedCloseBrace = {i, tokens[i].line};
        outline.hasNodes = true;
    }

    const std::vector<ScriptToken>& tokens;
    const bool keepNodes;
    ScriptOutline outline;
    std::vector<OutlineParent> parents;
    int nesting = 0;
    bool inNode = false;
    std::size_t holders = 0;  // objects that inherit in the top node being read
    std::vector<std::size_t> objectWords;  // the words among the parents of the objects open
};

}  // namespace

namespace {
enum ObjectsAround : unsigned {
    kInParticleSystem = 1,
    kInCompositor = 2,
    kInTextureUnit = 4,
};
}  // namespace

unsigned objectsAroundWith(unsigned around, const std::string& cls) {
    if (cls == "particle_system"sv) return around | kInParticleSystem;
    if (cls == "compositor"sv) return around | kInCompositor;
    if (cls == "texture_unit"sv) return around | kInTextureUnit;
    return around;
}

bool objectNameTakenAsValue(const std::string& cls, unsigned around) {
    if (cls == "emitter"sv || cls == "affector"sv) return around & kInParticleSystem;
    if (cls == "pass"sv) return around & kInCompositor;
    if (cls == "texture_source"sv) return around & kInTextureUnit;
    return false;
}

ScriptOutline outlineScript(const std::vector<ScriptToken>& tokens, OutlinedNodes nodes) {
    countScriptCheckWork(tokens.size() + 1);
    return ScriptOutliner(tokens, nodes).run();
}

}  // namespace qv::loader
