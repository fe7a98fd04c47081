/*
 * Judges a compiled material script's passes before the material is made. materialPassProblem
 * walks the material, technique and pass objects of the abstract node tree and builds a place name
 * such as "material 'Rock', technique 0, pass 'Base'". passProblem counts each pass's texture_unit
 * children and reads its iteration properties, and the first problem found ends the walk.
 * maxPassTextureUnits gives the bound that is passed in.
 */
#include "Quivrance/Loader/Checks/MaterialScriptCheck.h"

#include <OgreRenderSystem.h>
#include <OgreRenderSystemCapabilities.h>
#include <OgreRoot.h>

#include <algorithm>
#include <cstdlib>

namespace qv::loader {

namespace {
std::string partName(const Ogre::ObjectAbstractNode& object, unsigned index) {
    // A named part is quoted and an unnamed one gets its index, as in "technique 0" or "pass
    // 'Shadow'".
    return object.cls + " " + (object.name.empty() ? std::to_string(index) : "'" + object.name + "'");
}

// The leading whole number of an `iteration` value ("once" and the other
// words are no number: 0).
long iterationCountOf(const Ogre::PropertyAbstractNode& property) {
    if (property.values.empty() || property.values.front()->type != Ogre::ANT_ATOM) return 0;
    const std::string& text = static_cast<const Ogre::AtomAbstractNode&>(*property.values.front()).value;
    // strtol takes the leading digits and stops at the first other character: "3 per_light" gives
    // 3, and "once" gives 0.
    return std::strtol(text.c_str(), nullptr, 10);
}

std::string passProblem(const Ogre::ObjectAbstractNode& pass, const std::string& where, unsigned maxTextureUnits) {
    unsigned textureUnits = 0;
    for (const Ogre::AbstractNodePtr& child : pass.children) {
        // Only the pass's direct children are counted; other object classes and plain values are
        // passed over.
        if (child->type == Ogre::ANT_OBJECT &&
            static_cast<const Ogre::ObjectAbstractNode&>(*child).cls == "texture_unit") {
            ++textureUnits;
        } else if (child->type == Ogre::ANT_PROPERTY) {
            const auto& property = static_cast<const Ogre::PropertyAbstractNode&>(*child);
            const long iterations = property.name == "iteration" ? iterationCountOf(property) : 0;
            // "iteration 100" gives 100, which is above 64, and ends the check at once, before the
            // texture units are counted. A negative count never fails.
            if (iterations > kMaxPassIterations)
                return where + ", line " + std::to_string(property.line) + ": iteration " +
                       std::to_string(iterations) + " is more than " + std::to_string(kMaxPassIterations);
        }
    }
    if (textureUnits > maxTextureUnits)
        return where + ", line " + std::to_string(pass.line) + ": " + std::to_string(textureUnits) +
               " texture units, more than the " + std::to_string(maxTextureUnits) + " the render system has";
    return "";
}
}  // namespace

unsigned maxPassTextureUnits() {
    // OGRE_MAX_TEXTURE_LAYERS holds when there is no root, no render system, no capabilities, or a
    // count of 0. A count of 8 gives 8.
    unsigned units = OGRE_MAX_TEXTURE_LAYERS;
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    Ogre::RenderSystem* renderSystem = root ? root->getRenderSystem() : nullptr;
    const Ogre::RenderSystemCapabilities* capabilities = renderSystem ? renderSystem->getCapabilities() : nullptr;
    if (capabilities && capabilities->getNumTextureUnits() > 0)
        units = std::min<unsigned>(units, capabilities->getNumTextureUnits());
    return units;
}

std::string materialPassProblem(const Ogre::ObjectAbstractNode& material, unsigned maxTextureUnits) {
    const std::string materialText = "material '" + material.name + "'";
    unsigned techniqueIndex = 0;
    for (const Ogre::AbstractNodePtr& child : material.children) {
        if (child->type != Ogre::ANT_OBJECT) continue;
        const auto& technique = static_cast<const Ogre::ObjectAbstractNode&>(*child);
        if (technique.cls != "technique") continue;
        // The indices count only technique and pass objects, so "pass 1" is the second pass
        // whatever other children come between.
        unsigned passIndex = 0;
        for (const Ogre::AbstractNodePtr& inner : technique.children) {
            if (inner->type != Ogre::ANT_OBJECT) continue;
            const auto& pass = static_cast<const Ogre::ObjectAbstractNode&>(*inner);
            if (pass.cls != "pass") continue;
            const std::string where =
                materialText + ", " + partName(technique, techniqueIndex) + ", " + partName(pass, passIndex);
            const std::string problem = passProblem(pass, where, maxTextureUnits);
            if (!problem.empty()) return problem;
            ++passIndex;
        }
        ++techniqueIndex;
    }
    return "";
}

}  // namespace qv::loader
