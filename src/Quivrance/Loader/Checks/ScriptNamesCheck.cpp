#include "Quivrance/Loader/Checks/ScriptNamesCheck.h"

#include "OgreChanges/LocatedNames.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/DefinedTwiceCheck.h"
#include "Quivrance/Loader/Checks/ScriptFileNames.h"

namespace qv::loader {

namespace {

bool isTextureProperty(const std::string& name) {
    return name == "texture" || name == "anim_texture" || name == "cubic_texture";
}

// A GPU program (vertex_program, fragment_program...; not a reference to
// one) or a font (of the older form too): objects whose source is a file.
bool hasSourceFile(const Ogre::ObjectAbstractNode& object) {
    static const std::string program = "_program";
    const std::string& cls = object.cls;
    return isFontObject(object) ||
           (cls.size() > program.size() && cls.compare(cls.size() - program.size(), program.size(), program) == 0);
}

const Ogre::ObjectAbstractNode* parentObject(const Ogre::ObjectAbstractNode& object) {
    const Ogre::AbstractNode* parent = object.parent;
    return parent && parent->type == Ogre::ANT_OBJECT ? static_cast<const Ogre::ObjectAbstractNode*>(parent)
                                                      : nullptr;
}

bool isTextureUnitOfPass(const Ogre::ObjectAbstractNode& object) {
    const Ogre::ObjectAbstractNode* parent = parentObject(object);
    return object.cls == "texture_unit" && parent && parent->cls == "pass";
}

// A colour-image affector ("affector ColourImage"), whose picture is a file.
bool isColourImageAffector(const Ogre::ObjectAbstractNode& object) {
    if (object.cls != "affector") return false;
    for (const Ogre::AbstractNodePtr& value : object.values)
        if (value->type == Ogre::ANT_ATOM)
            return static_cast<const Ogre::AtomAbstractNode&>(*value).value == "ColourImage";
    return false;
}

// "material 'Name', " of the material the node lies in ("" outside any).
std::string materialOf(const Ogre::AbstractNode& node) {
    for (const Ogre::AbstractNode* at = node.parent; at; at = at->parent) {
        if (at->type != Ogre::ANT_OBJECT) continue;
        const auto& object = static_cast<const Ogre::ObjectAbstractNode&>(*at);
        if (object.cls == "material") return "material '" + object.name + "', ";
    }
    return "";
}

// The object as a data error names it: "vertex_program 'Wave'", or for an
// affector, "particle_system 'Sparks', affector ColourImage".
std::string fileObjectNamed(const Ogre::ObjectAbstractNode& object) {
    if (object.cls != "font" && isFontObject(object)) return "font '" + object.cls + "'";  // named by its class
    if (!isColourImageAffector(object)) return object.cls + " '" + object.name + "'";
    const Ogre::ObjectAbstractNode* system = parentObject(object);
    return (system ? system->cls + " '" + system->name + "', " : std::string()) + "affector ColourImage";
}

// The first property named `property` of the object that names a file
// outside, said at its line; "" when none does.
std::string fileLeaving(const Ogre::ObjectAbstractNode& object, const std::string& property) {
    for (const Ogre::AbstractNodePtr& child : object.children) {
        if (child->type != Ogre::ANT_PROPERTY) continue;
        const auto& named = static_cast<const Ogre::PropertyAbstractNode&>(*child);
        if (named.name != property) continue;
        const std::string leaving = fileNameLeaving(named);
        if (!leaving.empty()) return "line " + std::to_string(named.line) + ": " + leaving;
    }
    return "";
}

// Leaves out the object's properties that `counts` and that name a file no
// location holds, each said as "WHERE line N: PROPERTY 'NAME' REASON;
// CONSEQUENCE".
template <typename Counts>
void leavePropertiesOut(Ogre::ObjectAbstractNode& object, Counts counts, const std::string& where,
                        const std::string& consequence) {
    for (auto child = object.children.begin(); child != object.children.end();) {
        const auto* property = (*child)->type == Ogre::ANT_PROPERTY
                                   ? static_cast<const Ogre::PropertyAbstractNode*>(child->get())
                                   : nullptr;
        const std::string leaving = property && counts(property->name) ? fileNameLeaving(*property) : "";
        if (leaving.empty()) {
            ++child;
            continue;
        }
        qv::core::reportDataError(scriptFileSaid((*child)->file),
                                  where + "line " + std::to_string((*child)->line) + ": " + leaving + "; " + consequence);
        child = object.children.erase(child);
    }
}

}  // namespace

std::string fileNameLeaving(const Ogre::PropertyAbstractNode& property) {
    if (!isTextureProperty(property.name) && property.name != "set_texture_alias" && property.name != "source" &&
        property.name != "image")
        return "";
    for (const Ogre::AbstractNodePtr& value : property.values) {
        if (value->type != Ogre::ANT_ATOM) continue;
        const std::string& name = static_cast<const Ogre::AtomAbstractNode&>(*value).value;
        const std::string reason = qv::ogre::unlocatableNameReason(name);
        if (!reason.empty()) return property.name + " '" + name + "' " + reason;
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
        // Objects made from a file: without it they are not made.
        const std::string fileProperty =
            hasSourceFile(object) ? "source" : isColourImageAffector(object) ? "image" : "";
        const std::string leaving = fileProperty.empty() ? "" : fileLeaving(object, fileProperty);
        if (!leaving.empty()) {
            qv::core::reportDataError(scriptFileSaid(object.file), fileObjectNamed(object) + ", " + leaving + "; " +
                                                       (fileProperty == "image" ? "the affector is left out"
                                                                                : "it is not made"));
            node = nodes.erase(node);
            continue;
        }
        if (isTextureUnitOfPass(object))
            leavePropertiesOut(object, isTextureProperty, materialOf(object), "the layer is drawn blank");
        if (object.cls == "material")
            leavePropertiesOut(
                object, [](const std::string& name) { return name == "set_texture_alias"; },
                "material '" + object.name + "', ", "the alias is not set");
        leaveOutNamesOutsideTheGame(object.children);
        ++node;
    }
}

}  // namespace qv::loader
