/*
 * Finds texture trouble in materials at two points: while OGRE compiles a script, and after a
 * material has loaded. installMaterialTextureCheck registers a resource-group watch that attaches
 * one load listener to each material OGRE creates. When a material finishes loading, that listener
 * walks its techniques, passes and texture units and reports each unit whose texture failed. It
 * also adds a translator manager that claims texture units inside passes, erases and reports
 * properties whose texture names leave the game's data, then hands the node to the translator OGRE
 * would otherwise have picked.
 */
#include "Quivrance/Loader/MaterialTextureCheck.h"

#include <OgreMaterial.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreScriptTranslator.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <string>

#include "OgreChanges/ResourceGroups.h"
#include "Platform/Files/ConfinedNames.h"
#include "Quivrance/Core/ErrorReport.h"

namespace qv::loader {

namespace {

// The wording separates a texture that no resource group holds from one that exists but still
// failed to load.
std::string textureProblem(const Ogre::TextureUnitState& unit) {
    const std::string& texture = unit.getTextureName();
    const bool found = Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(texture);
    return "texture '" + texture + "' " + (found ? "cannot be loaded" : "is not in the game's data") +
           "; the layer is drawn blank";
}

void reportFailedTextures(const Ogre::Material& material) {
    // A material made in code has no script origin, so the message names the material instead of a
    // file.
    const std::string file = material.getOrigin().empty() ? "material " + material.getName() : material.getOrigin();
    for (const Ogre::Technique* technique : material.getTechniques())
        for (const Ogre::Pass* pass : technique->getPasses())
            for (const Ogre::TextureUnitState* unit : pass->getTextureUnitStates())
                if (unit->isTextureLoadFailing())
                    qv::core::reportDataError(file, "material '" + material.getName() + "': " + textureProblem(*unit));
}

class MaterialLoadCheck : public Ogre::Resource::Listener {
public:
    void loadingComplete(Ogre::Resource* resource) override {
        // The cast holds because resourceCreated attaches this listener only to resources that the
        // material manager created.
        reportFailedTextures(*static_cast<Ogre::Material*>(resource));
    }
};

// Gives every material the check as soon as OGRE creates it.
class MaterialCreationWatch : public Ogre::ResourceGroupListener {
public:
    void resourceCreated(const Ogre::ResourcePtr& resource) override {
        // One static listener serves every material and lasts until the program ends, so it
        // outlives the materials it is attached to.
        static MaterialLoadCheck check;
        if (resource && resource->getCreator() == Ogre::MaterialManager::getSingletonPtr())
            resource->addListener(&check);
    }
};

// "material 'Name', " of the material the node lies in ("" outside any).
std::string materialOf(const Ogre::AbstractNode& node) {
    // The search starts at the parent and climbs the tree, so the nearest enclosing material
    // object gives the name.
    for (const Ogre::AbstractNode* at = node.parent; at; at = at->parent) {
        if (at->type != Ogre::ANT_OBJECT) continue;
        const auto& object = static_cast<const Ogre::ObjectAbstractNode&>(*at);
        if (object.id == Ogre::ID_MATERIAL) return "material '" + object.name + "', ";
    }
    return "";
}

// Texture units go through here on their way to OGRE's own translator,
// which takes them without the properties whose names leave the game's data.
// OGRE asks its translator managers the last added first: this one claims
// the texture units of passes, as OGRE's own manager does, and steps aside
// while it asks for OGRE's.
class TextureUnitCheck : public Ogre::ScriptTranslatorManager {
public:
    Ogre::ScriptTranslator* getTranslator(const Ogre::AbstractNodePtr& node) override {
        // While passingOn is set, this manager claims nothing, so the compiler's lookup falls
        // through to OGRE's own manager instead of returning this one again and recursing.
        if (passingOn || node->type != Ogre::ANT_OBJECT) return nullptr;
        const auto& object = static_cast<const Ogre::ObjectAbstractNode&>(*node);
        const Ogre::AbstractNode* parent = object.parent;
        const bool inPass = parent && parent->type == Ogre::ANT_OBJECT &&
                            static_cast<const Ogre::ObjectAbstractNode*>(parent)->id == Ogre::ID_PASS;
        // Only texture_unit objects whose direct parent is a pass are claimed; any other node goes
        // on to the remaining managers.
        return object.id == Ogre::ID_TEXTURE_UNIT && inPass ? &translator : nullptr;
    }

private:
    struct Translator : Ogre::ScriptTranslator {
        explicit Translator(TextureUnitCheck& check) : check(check) {}
        void translate(Ogre::ScriptCompiler* compiler, const Ogre::AbstractNodePtr& node) override {
            check.translate(compiler, node);
        }
        TextureUnitCheck& check;
    };

    void translate(Ogre::ScriptCompiler* compiler, const Ogre::AbstractNodePtr& node) {
        auto& unit = static_cast<Ogre::ObjectAbstractNode&>(*node);
        // erase returns the following child, so the iterator is advanced by hand only when the
        // child is kept.
        for (auto child = unit.children.begin(); child != unit.children.end();) {
            const std::string leaving =
                (*child)->type == Ogre::ANT_PROPERTY
                    ? textureNameLeaving(static_cast<const Ogre::PropertyAbstractNode&>(**child))
                    : "";
            if (leaving.empty()) {
                ++child;
                continue;
            }
            // The line comes from the erased property itself, so each leaving name is reported
            // where it was written.
            qv::core::reportDataError((*child)->file, materialOf(unit) + "line " + std::to_string((*child)->line) +
                                                          ": " + leaving +
                                                          " lies outside the game's data; the layer is drawn blank");
            child = unit.children.erase(child);
        }
        passingOn = true;
        Ogre::ScriptTranslator* own = Ogre::ScriptCompilerManager::getSingleton().getTranslator(node);
        passingOn = false;
        // If no other manager claims the node, the unit is not translated at all.
        if (own) own->translate(compiler, node);
    }

    Translator translator{*this};
    bool passingOn = false;
};

}  // namespace

// The first atom value spelled to leave decides the result. For example, a texture property with
// the value '../x.dds' gives "texture '../x.dds'". Values that are not atoms are skipped.
std::string textureNameLeaving(const Ogre::PropertyAbstractNode& property) {
    // The other values of these properties (texture types, frame counts,
    // durations, pixel formats) are words and numbers, which never leave.
    if (property.id != Ogre::ID_TEXTURE && property.id != Ogre::ID_ANIM_TEXTURE &&
        property.id != Ogre::ID_CUBIC_TEXTURE)
        return "";
    for (const Ogre::AbstractNodePtr& value : property.values) {
        if (value->type != Ogre::ANT_ATOM) continue;
        const std::string& name = static_cast<const Ogre::AtomAbstractNode&>(*value).value;
        if (qv::platform::spelledToLeave(name)) return property.name + " '" + name + "'";
    }
    return "";
}

void installMaterialTextureCheck() {
    static MaterialCreationWatch watch;
    qv::ogre::listenToResourceGroups(watch);
    static TextureUnitCheck textureUnits;
    // If no compiler manager exists yet, only the material watch is installed. A later call adds
    // the texture-unit check to a compiler made after that.
    if (Ogre::ScriptCompilerManager* compilers = Ogre::ScriptCompilerManager::getSingletonPtr()) {
        // On the list once, however often installed.
        compilers->removeTranslatorManager(&textureUnits);
        compilers->addTranslatorManager(&textureUnits);
    }
}

}  // namespace qv::loader
