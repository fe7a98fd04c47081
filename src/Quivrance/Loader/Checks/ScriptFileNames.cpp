/*
 * Keeps, per thread, the name OGRE's compiler was handed for the script being compiled and the
 * name the engine says it by. noteScriptCompiledAs sets this pair. nameScriptNodesAsSaid renames
 * the matching nodes of the parsed tree and then clears the pair, so scriptFileSaid afterwards
 * returns names as given. keepOriginAsSaid retells the origin of a top-level resource the script
 * defined.
 */
#include "Quivrance/Loader/Checks/ScriptFileNames.h"

#include <OgreCompositorManager.h>
#include <OgreGpuProgramManager.h>
#include <OgreHighLevelGpuProgramManager.h>
#include <OgreMaterialManager.h>
#include <OgreMovableObject.h>  // before the manager, whose header needs it
#include <OgreParticleSystem.h>
#include <OgreParticleSystemManager.h>
#include <OGRE/Overlay/OgreFontManager.h>

#include <vector>

namespace qv::loader {

namespace {
// Scripts are parsed on the thread that initialises the group.
thread_local std::string compiledAs;
thread_local std::string compiledSaid;

// Looks the object up by name in the group and retells its origin only while it still equals the
// node's file, so a same-named resource from another script is left alone.
void keepOriginOf(Ogre::ResourceManager* manager, const Ogre::ObjectAbstractNode& object, const std::string& group,
                  const std::string& said) {
    if (!manager) return;
    try {
        const Ogre::ResourcePtr made = manager->getResourceByName(object.name, group);
        if (made && made->getOrigin() == object.file) made->_notifyOrigin(said);
    } catch (const Ogre::Exception&) {
        // A group OGRE does not know holds nothing.
    }
}
}  // namespace

void noteScriptCompiledAs(const std::string& ogreName, const std::string& file) {
    compiledAs = ogreName;
    compiledSaid = file;
}

void forgetScriptCompiled() {
    compiledAs.clear();
    compiledSaid.clear();
}

const std::string& scriptCompiledAs() { return compiledAs; }

void nameScriptNodesAsSaid(Ogre::ConcreteNodeList& nodes) {
    // With nothing noted, every node keeps its name.
    if (compiledAs.empty()) return;
    // Walked without recursion: the nesting is OGRE's to bound.
    std::vector<Ogre::ConcreteNodeList*> pending{&nodes};
    while (!pending.empty()) {
        Ogre::ConcreteNodeList& list = *pending.back();
        pending.pop_back();
        for (const Ogre::ConcreteNodePtr& node : list) {
            // Only nodes carrying the handed name change; those of imported scripts under other
            // names keep theirs.
            if (node->file == compiledAs) node->file = compiledSaid;
            if (!node->children.empty()) pending.push_back(&node->children);
        }
    }
    // Cleared after the walk, so every later lookup returns names as they stand.
    forgetScriptCompiled();
}

const std::string& scriptFileSaid(const std::string& ogreName) {
    // Returns a reference either to the thread-local name or to the caller's own argument, so the
    // result lives only as long as that argument.
    return !compiledAs.empty() && ogreName == compiledAs ? compiledSaid : ogreName;
}

void keepOriginAsSaid(const Ogre::ObjectAbstractNode& object, const std::string& group) {
    const std::string& said = scriptFileSaid(object.file);
    // The same address means the name was not rewritten; nested objects are skipped, since only
    // top-level ones are looked up as resources.
    if (&said == &object.file || object.parent) return;
    const std::string& kind = object.cls;
    if (kind == "material") {
        keepOriginOf(Ogre::MaterialManager::getSingletonPtr(), object, group, said);
    } else if (kind == "compositor") {
        keepOriginOf(Ogre::CompositorManager::getSingletonPtr(), object, group, said);
    } else if (kind == "particle_system") {
        Ogre::ParticleSystemManager* particles = Ogre::ParticleSystemManager::getSingletonPtr();
        // Particle templates are found by name alone, without the group.
        Ogre::ParticleSystem* made = particles ? particles->getTemplate(object.name) : nullptr;
        if (made && made->getOrigin() == object.file) made->_notifyOrigin(said);
    } else if (kind == "font") {
        keepOriginOf(Ogre::FontManager::getSingletonPtr(), object, group, said);
    } else if (kind.size() > 8 && kind.compare(kind.size() - 8, 8, "_program") == 0) {
        // Assembler programs and high-level ones are kept apart.
        keepOriginOf(Ogre::HighLevelGpuProgramManager::getSingletonPtr(), object, group, said);
        // For example "vertex_program" (14 characters) ends in "_program", so both managers are
        // tried, each only retelling a resource it holds under that name.
        Ogre::ResourceManager* assembler = Ogre::GpuProgramManager::getSingletonPtr();
        keepOriginOf(assembler, object, group, said);
    }
}

}  // namespace qv::loader
