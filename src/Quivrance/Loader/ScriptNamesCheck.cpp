/*
 * Prunes OGRE's abstract tree of references to files outside the game's data, each with a data
 * error. leaveOutNamesOutsideTheGame recurses over the tree: a GPU program or font whose source
 * names such a file is removed with its whole subtree, and in a texture unit directly inside a
 * pass each texture property naming one is removed. fileNameLeaving judges one property. Abstract
 * objects are passed over.
 */
#include "Quivrance/Loader/ScriptNamesCheck.h"

#include "Platform/Files/ConfinedNames.h"
#include "Quivrance/Core/ErrorReport.h"

namespace qv::loader {

namespace {

bool isTextureProperty(const std::string& name) {
    return name == "texture" || name == "anim_texture" || name == "cubic_texture";
}

// A GPU program (vertex_program, fragment_program...; not a reference to
// one) or a font: objects whose source is a file.
bool hasSourceFile(const Ogre::ObjectAbstractNode& object) {
    static const std::string program = "_program";
    const std::string& cls = object.cls;
    // The class must end in "_program" with something before it: "vertex_program" counts; a bare
    // "_program" or "vertex_program_ref" does not.
    return cls == "font" ||
           (cls.size() > program.size() && cls.compare(cls.size() - program.size(), program.size(), program) == 0);
}

bool isTextureUnitOfPass(const Ogre::ObjectAbstractNode& object) {
    // Only a texture unit whose direct parent is a pass object; texture units elsewhere keep their
    // texture properties.
    const Ogre::AbstractNode* parent = object.parent;
    return object.cls == "texture_unit" && parent && parent->type == Ogre::ANT_OBJECT &&
           static_cast<const Ogre::ObjectAbstractNode*>(parent)->cls == "pass";
}

// "material 'Name', " of the material the node lies in ("" outside any).
std::string materialOf(const Ogre::AbstractNode& node) {
    // Walks up through the parents, skipping non-object nodes, to the nearest enclosing material.
    for (const Ogre::AbstractNode* at = node.parent; at; at = at->parent) {
        if (at->type != Ogre::ANT_OBJECT) continue;
        const auto& object = static_cast<const Ogre::ObjectAbstractNode&>(*at);
        if (object.cls == "material") return "material '" + object.name + "', ";
    }
    return "";
}

// The first property of the object that names a file outside, said at its
// line; "" when none does.
std::string sourceLeaving(const Ogre::ObjectAbstractNode& object) {
    for (const Ogre::AbstractNodePtr& child : object.children) {
        if (child->type != Ogre::ANT_PROPERTY) continue;
        const auto& property = static_cast<const Ogre::PropertyAbstractNode&>(*child);
        if (property.name != "source") continue;
        const std::string leaving = fileNameLeaving(property);
        // Only the first offending source is said; the object is dropped either way.
        if (!leaving.empty()) return "line " + std::to_string(property.line) + ": " + leaving;
    }
    return "";
}

void leaveOutTexturesOutside(Ogre::ObjectAbstractNode& unit) {
    // erase hands back the next child, so the iterator moves on only past a kept child; a unit
    // with two leaving textures loses both, with one report each.
    for (auto child = unit.children.begin(); child != unit.children.end();) {
        const std::string leaving =
            (*child)->type == Ogre::ANT_PROPERTY &&
                    isTextureProperty(static_cast<const Ogre::PropertyAbstractNode&>(**child).name)
                ? fileNameLeaving(static_cast<const Ogre::PropertyAbstractNode&>(**child))
                : "";
        if (leaving.empty()) {
            ++child;
            continue;
        }
        qv::core::reportDataError((*child)->file, materialOf(unit) + "line " + std::to_string((*child)->line) +
                                                      ": " + leaving +
                                                      " lies outside the game's data; the layer is drawn blank");
        child = unit.children.erase(child);
    }
}

}  // namespace

std::string fileNameLeaving(const Ogre::PropertyAbstractNode& property) {
    if (!isTextureProperty(property.name) && property.name != "source") return "";
    for (const Ogre::AbstractNodePtr& value : property.values) {
        // Only atom values are read; the first that spells a way out names the property, as in
        // "texture 'x'".
        if (value->type != Ogre::ANT_ATOM) continue;
        const std::string& name = static_cast<const Ogre::AtomAbstractNode&>(*value).value;
        if (qv::platform::spelledToLeave(name)) return property.name + " '" + name + "'";
    }
    return "";
}

void leaveOutNamesOutsideTheGame(Ogre::AbstractNodeList& nodes) {
    for (auto node = nodes.begin(); node != nodes.end();) {
        if ((*node)->type != Ogre::ANT_OBJECT) {
            ++node;
            continue;
        }
        auto& object = static_cast<Ogre::ObjectAbstractNode&>(**node);
        // Abstract objects are not made: their children were copied into
        // the objects that inherit them, which are checked.
        if (object.abstract) {
            ++node;
            continue;
        }
        if (hasSourceFile(object)) {
            const std::string leaving = sourceLeaving(object);
            if (!leaving.empty()) {
                qv::core::reportDataError(object.file, object.cls + " '" + object.name + "', " + leaving +
                                                           " lies outside the game's data; it is not made");
                // The erased node takes its children with it, so nothing inside it is checked or
                // reported.
                node = nodes.erase(node);
                continue;
            }
        }
        // The unit's texture properties are pruned before descending; the recursion then passes
        // over properties as non-objects.
        if (isTextureUnitOfPass(object)) leaveOutTexturesOutside(object);
        leaveOutNamesOutsideTheGame(object.children);
        ++node;
    }
}

}  // namespace qv::loader
