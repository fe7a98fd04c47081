/*
 * Builds a compiled script's top-level nodes one at a time with the translator OGRE's compiler
 * manager gives for each, and takes each one out of the list so it is not built again. Each object
 * node is first passed to `admit`; an object it refuses is removed without being built. A
 * std::exception out of translating or out of `built` becomes a data error with the node's file,
 * line, object and the exception's text, and the loop goes on to the next node. Nodes without a
 * translator, and abstract objects, are stepped over and stay in the list.
 */
#include "Quivrance/Loader/Checks/ScriptObjectBuild.h"

#include <OgreScriptTranslator.h>

#include <exception>
#include <string>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/DefinedTwiceCheck.h"
#include "Quivrance/Loader/Checks/ScriptFileNames.h"

namespace qv::loader {

namespace {

// "overlay 'Hud'", also for an overlay or a font of the older form, named
// by its class; an old-style template as written ("template container Panel(T)").
std::string describedObject(const Ogre::ObjectAbstractNode& object) {
    // An object isOverlayObject takes but whose class is not "overlay" is said as "overlay" plus
    // its class, since its class stands for its name.
    if (object.cls != "overlay" && isOverlayObject(object)) return "overlay '" + object.cls + "'";
    if (object.cls != "font" && isFontObject(object)) return "font '" + object.cls + "'";
    if (object.cls == "template") {
        std::string text = object.cls + " " + object.name;
        for (const Ogre::AbstractNodePtr& value : object.values)
            if (value->type == Ogre::ANT_ATOM) text += " " + static_cast<const Ogre::AtomAbstractNode&>(*value).value;
        return text;
    }
    // An unnamed object is said by its class alone, with no empty quotes.
    return object.name.empty() ? object.cls : object.cls + " '" + object.name + "'";
}

std::string thrownText(const std::exception& thrown) {
    if (const auto* ogre = dynamic_cast<const Ogre::Exception*>(&thrown)) {
        // The function that threw tells which value it was; OGRE's own
        // source file and line are left out.
        const std::string& source = ogre->getSource();
        // The source is added only when OGRE gave one.
        return ogre->getDescription() + (source.empty() ? "" : " (OGRE's " + source + ")");
    }
    return thrown.what();
}

}  // namespace

void buildObjectsOneByOne(Ogre::ScriptCompiler& compiler, Ogre::AbstractNodeList& nodes, const ObjectAdmission& admit,
                          const ObjectBuilt& built) {
    Ogre::ScriptCompilerManager& compilers = Ogre::ScriptCompilerManager::getSingleton();
    for (auto node = nodes.begin(); node != nodes.end();) {
        auto* object = (*node)->type == Ogre::ANT_OBJECT ? static_cast<Ogre::ObjectAbstractNode*>(node->get())
                                                         : nullptr;
        // An abstract object gets no translator, so the check below passes it over and it stays in
        // the list.
        Ogre::ScriptTranslator* translator = object && object->abstract ? nullptr : compilers.getTranslator(*node);
        if (!translator) {
            ++node;
            continue;
        }
        // Only object nodes go to `admit`; any other node with a translator is built unasked.
        if (!object || admit(*object)) {
            try {
                translator->translate(&compiler, *node);
                // `built` runs only after translate returned, inside the same try, so its throw is
                // reported as this object's.
                if (object && built) built(*object);
            } catch (const std::exception& thrown) {
                qv::core::reportDataError(scriptFileSaid((*node)->file), "line " + std::to_string((*node)->line) + ": " +
                                                             (object ? describedObject(*object) + ": " : "") +
                                                             thrownText(thrown) + "; OGRE made it only as far as that");
            }
        }
        // Erased whether it was built, refused or threw, so that OGRE's later pass neither builds
        // it again nor retries it.
        node = nodes.erase(node);
    }
}

}  // namespace qv::loader
