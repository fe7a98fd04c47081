/*
 * Keeps a scene object's origin and home node as keyed user values in its OGRE bindings, reads
 * them back by type, and writes the message for a name defined twice.
 */
#include "Quivrance/Loader/SceneNames.h"

#include <OgreAny.h>

namespace qv::loader {

namespace {
// Beside the user value a scene's "userDataReference" gives.
const char* const kOriginKey = "qv.sceneOrigin";
const char* const kHomeNodeKey = "qv.sceneHomeNode";
}  // namespace

void markSceneOrigin(Ogre::UserObjectBindings& bindings, const SceneOrigin& origin) {
    bindings.setUserAny(kOriginKey, Ogre::Any(origin));
}

const SceneOrigin* sceneOriginOf(const Ogre::UserObjectBindings& bindings) {
    // The pointer form of any_cast gives nullptr when the value under the key is not a
    // SceneOrigin, so an unmarked object reads as nullptr.
    return Ogre::any_cast<SceneOrigin>(&bindings.getUserAny(kOriginKey));
}

void markHomeNode(Ogre::UserObjectBindings& bindings, Ogre::SceneNode* home) {
    bindings.setUserAny(kHomeNodeKey, Ogre::Any(home));
}

Ogre::SceneNode* homeNodeOf(const Ogre::UserObjectBindings& bindings) {
    Ogre::SceneNode* const* home = Ogre::any_cast<Ogre::SceneNode*>(&bindings.getUserAny(kHomeNodeKey));
    return home ? *home : nullptr;
}

std::string definedTwiceText(const std::string& described, const SceneOrigin& second, const SceneOrigin* first) {
    return "line " + std::to_string(second.line) + ": " + described + " is defined twice, first " +
           (first ? "in " + first->file + " at line " + std::to_string(first->line)
                  : std::string("by OGRE or the engine"));
}

}  // namespace qv::loader
