#include "Quivrance/Loader/Checks/DefinedTwiceCheck.h"

#include <OgreCompositorManager.h>
#include <OgreGpuProgramManager.h>
#include <OgreHighLevelGpuProgramManager.h>
#include <OgreMaterialManager.h>
#include <OgreMovableObject.h>  // before the manager, whose header needs it
#include <OgreParticleSystemManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreTextureManager.h>
#include <OGRE/Overlay/OgreFontManager.h>
#include <OGRE/Overlay/OgreOverlayManager.h>

#include <set>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/ScriptFileNames.h"

namespace qv::loader {

namespace {

using Pool = DefinedTwiceCheck::Pool;
using Place = DefinedTwiceCheck::Place;

const std::set<std::string> kProgramClasses = {
    "vertex_program",          "fragment_program",           "geometry_program",
    "tessellation_hull_program", "tessellation_domain_program", "compute_program",
};

std::string firstAtom(const Ogre::AbstractNodeList& values) {
    for (const Ogre::AbstractNodePtr& value : values)
        if (value->type == Ogre::ANT_ATOM) return static_cast<const Ogre::AtomAbstractNode&>(*value).value;
    return "";
}

// The language OGRE makes a program in: the first of those listed that is
// "asm" or one its high-level manager supports, else the last; "" where
// OGRE says the program wrong itself.
std::string programLanguage(const Ogre::ObjectAbstractNode& program) {
    Ogre::HighLevelGpuProgramManager* highLevel = Ogre::HighLevelGpuProgramManager::getSingletonPtr();
    std::string language;
    for (const Ogre::AbstractNodePtr& value : program.values) {
        if (value->type != Ogre::ANT_ATOM) return "";
        language = static_cast<const Ogre::AtomAbstractNode&>(*value).value;
        if (language == "asm" || (highLevel && highLevel->isLanguageSupported(language))) break;
    }
    return language;
}

// Whether OGRE's overlay translators take the top-level object in the older
// form of their file's kind, named by its class ("Hud { }" in a .overlay):
// a class OGRE knows no word for, in a file of that extension.
bool isOlderFormIn(const Ogre::ObjectAbstractNode& object, const std::string& extension) {
    return !object.parent && object.id == 0 && Ogre::StringUtil::endsWith(object.file, extension);
}

// The pool the top-level object's name goes to, its name there and what
// the data error calls it; false for objects OGRE keeps by no name.
bool poolOf(const Ogre::ObjectAbstractNode& object, Pool& pool, std::string& name, std::string& what) {
    what = object.cls;
    name = object.name;
    if (kProgramClasses.count(object.cls)) {
        // OGRE makes "asm" programs with its manager of assembler programs,
        // every other language with that of high-level ones.
        const std::string language = programLanguage(object);
        if (language.empty()) return false;
        pool = language == "asm" ? Pool::assemblerProgram : Pool::highLevelProgram;
        return true;
    }
    if (isOverlayElementObject(object)) {
        // An element outside any overlay is a template.
        pool = Pool::elementTemplate;
        name = overlayElementName(object);
        what = "overlay element template";
        return true;
    }
    if (isFontObject(object) || isOverlayObject(object)) {
        pool = isFontObject(object) ? Pool::font : Pool::overlay;
        what = pool == Pool::font ? "font" : "overlay";
        if (object.cls != what) name = object.cls;
        return true;
    }
    static const std::map<std::string, Pool> kPools = {
        {"material", Pool::material},     {"shared_params", Pool::sharedParams},
        {"compositor", Pool::compositor}, {"particle_system", Pool::particleSystem},
        {"sampler", Pool::sampler},
    };
    const auto found = kPools.find(object.cls);
    if (found == kPools.end()) return false;
    pool = found->second;
    return true;
}

bool isResourcePool(Pool pool) {
    return pool == Pool::material || pool == Pool::assemblerProgram || pool == Pool::highLevelProgram ||
           pool == Pool::compositor || pool == Pool::font;
}

bool heldIn(Ogre::ResourceManager* manager, const std::string& name, const std::string& group) {
    return manager && manager->getResourceByName(name, group);
}

// Whether OGRE holds the name in the pool, looked up where OGRE's own
// creation looks (resources: in the group, or in the global pool when the
// group is one of it).
bool heldByOgre(Pool pool, const std::string& name, const std::string& group) {
    Ogre::OverlayManager* overlays = Ogre::OverlayManager::getSingletonPtr();
    Ogre::GpuProgramManager* programs = Ogre::GpuProgramManager::getSingletonPtr();
    try {
        switch (pool) {
            case Pool::material: return heldIn(Ogre::MaterialManager::getSingletonPtr(), name, group);
            case Pool::assemblerProgram:
                // Its own map: GpuProgramManager's lookup by name would look among high-level programs first.
                return programs && programs->Ogre::ResourceManager::getResourceByName(name, group);
            case Pool::highLevelProgram:
                return heldIn(Ogre::HighLevelGpuProgramManager::getSingletonPtr(), name, group);
            case Pool::sharedParams: return programs && programs->getAvailableSharedParameters().count(name);
            case Pool::compositor: return heldIn(Ogre::CompositorManager::getSingletonPtr(), name, group);
            case Pool::particleSystem: {
                Ogre::ParticleSystemManager* particles = Ogre::ParticleSystemManager::getSingletonPtr();
                return particles && particles->getTemplate(name);
            }
            case Pool::overlay: return overlays && overlays->getByName(name);
            case Pool::overlayElement: return overlays && overlays->hasOverlayElement(name, false);
            case Pool::elementTemplate: return overlays && overlays->hasOverlayElement(name, true);
            case Pool::font: return heldIn(Ogre::FontManager::getSingletonPtr(), name, group);
            case Pool::sampler: {
                Ogre::TextureManager* textures = Ogre::TextureManager::getSingletonPtr();
                return textures && textures->getSampler(name);
            }
        }
    } catch (const Ogre::Exception&) {
        // A group OGRE does not know holds nothing.
    }
    return false;
}

// Names of resources are taken within their group, unless it is one of
// the global pool, which share theirs.
std::string scopeOf(Pool pool, const std::string& group) {
    if (!isResourcePool(pool)) return "";
    try {
        return Ogre::ResourceGroupManager::getSingleton().isResourceGroupInGlobalPool(group) ? "" : group;
    } catch (const Ogre::Exception&) {
        return group;
    }
}

// The one wording of a name defined twice; first is null when OGRE holds
// the name but no script the check saw defined it.
std::string definedTwice(const std::string& what, const std::string& name, const Place* first) {
    return what + " '" + name + "' is defined twice, first " +
           (first ? "in " + first->file + " at line " + std::to_string(first->line)
                  : std::string("by OGRE or the engine")) +
           "; the first is kept, this one is not made";
}

void reportAt(const Ogre::AbstractNode& node, const std::string& text) {
    qv::core::reportDataError(scriptFileSaid(node.file), "line " + std::to_string(node.line) + ": " + text);
}

Place placeOf(const Ogre::AbstractNode& node) { return Place{scriptFileSaid(node.file), int(node.line)}; }

// A compositor's textures (texture, texture_ref) are named within their technique.
void admitTextures(Ogre::ObjectAbstractNode& compositor) {
    for (const Ogre::AbstractNodePtr& child : compositor.children) {
        if (child->type != Ogre::ANT_OBJECT) continue;
        auto& technique = static_cast<Ogre::ObjectAbstractNode&>(*child);
        if (technique.cls != "technique") continue;
        std::map<std::string, Place> definedHere;
        for (auto node = technique.children.begin(); node != technique.children.end();) {
            const auto* property = (*node)->type == Ogre::ANT_PROPERTY
                                       ? static_cast<const Ogre::PropertyAbstractNode*>(node->get())
                                       : nullptr;
            const std::string name =
                property && (property->name == "texture" || property->name == "texture_ref") ? firstAtom(property->values)
                                                                                              : "";
            if (!name.empty()) {
                const auto [first, isNew] = definedHere.emplace(name, placeOf(*property));
                if (!isNew) {
                    reportAt(*property, definedTwice(property->name, name, &first->second));
                    node = technique.children.erase(node);
                    continue;
                }
            }
            ++node;
        }
    }
}

}  // namespace

bool isOverlayElementObject(const Ogre::ObjectAbstractNode& object) {
    return object.cls == "overlay_element" || object.cls == "element" || object.cls == "container" ||
           object.cls == "template";
}

std::string overlayElementName(const Ogre::ObjectAbstractNode& element) {
    // As OGRE's element translator reads it: an old-style template's name
    // is its first value, and a name with no type after it is "Type(Name)".
    const bool oldTemplate = element.cls == "template";
    std::string name = element.name;
    if (oldTemplate && !element.values.empty()) {
        const Ogre::AbstractNode& first = *element.values.front();
        name = first.type == Ogre::ANT_ATOM ? static_cast<const Ogre::AtomAbstractNode&>(first).value : "";
    }
    if (element.values.empty() || (oldTemplate && element.values.size() == 1)) {
        const Ogre::StringVector typeAndName = Ogre::StringUtil::split(name, "()", 2);
        return typeAndName.size() == 2 ? typeAndName[1] : "";
    }
    return name;
}

bool isOverlayObject(const Ogre::ObjectAbstractNode& object) {
    return object.cls == "overlay" || isOlderFormIn(object, ".overlay");
}

bool isFontObject(const Ogre::ObjectAbstractNode& object) {
    return object.cls == "font" || isOlderFormIn(object, ".fontdef");
}

bool DefinedTwiceCheck::taken(const Key& key, const std::map<Key, Place>& definedHere) const {
    return definedHere.count(key) || heldByOgre(std::get<0>(key), std::get<2>(key), mGroup);
}

void DefinedTwiceCheck::sayDefinedTwice(const Ogre::AbstractNode& second, const std::string& what, const Key& key,
                                        const std::map<Key, Place>& definedHere) const {
    const Place* first = nullptr;
    if (auto here = definedHere.find(key); here != definedHere.end()) {
        first = &here->second;
    } else if (auto before = mFirst.find(key); before != mFirst.end()) {
        first = &before->second;
    }
    reportAt(second, definedTwice(what, std::get<2>(key), first));
}

void DefinedTwiceCheck::admitElements(Ogre::ObjectAbstractNode& parent, std::map<Key, Place>& definedHere) {
    for (auto node = parent.children.begin(); node != parent.children.end();) {
        auto* element = (*node)->type == Ogre::ANT_OBJECT ? static_cast<Ogre::ObjectAbstractNode*>(node->get())
                                                          : nullptr;
        if (!element || !isOverlayElementObject(*element)) {
            ++node;
            continue;
        }
        // Elements inside an overlay or a template are made as elements,
        // whose names all overlays share.
        const Key key{Pool::overlayElement, "", overlayElementName(*element)};
        if (!std::get<2>(key).empty()) {
            if (taken(key, definedHere)) {
                sayDefinedTwice(*element, "overlay element", key, definedHere);
                node = parent.children.erase(node);
                continue;
            }
            definedHere.emplace(key, placeOf(*element));
        }
        admitElements(*element, definedHere);
        ++node;
    }
}

bool DefinedTwiceCheck::admit(Ogre::ObjectAbstractNode& object, const std::string& group) {
    mGroup = group;
    Pool pool{};
    std::string name;
    std::string what;
    if (!poolOf(object, pool, name, what)) return true;
    // OGRE says a missing name itself.
    if (name.empty()) return true;
    std::map<Key, Place> definedHere;
    const Key key{pool, scopeOf(pool, group), name};
    if (taken(key, definedHere)) {
        sayDefinedTwice(object, what, key, definedHere);
        return false;
    }
    definedHere.emplace(key, placeOf(object));
    if (pool == Pool::overlay || pool == Pool::elementTemplate) admitElements(object, definedHere);
    if (pool == Pool::compositor) admitTextures(object);
    for (auto& [admitted, place] : definedHere) mFirst[admitted] = place;
    return true;
}

}  // namespace qv::loader
