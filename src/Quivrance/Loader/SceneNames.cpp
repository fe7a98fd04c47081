#include "Quivrance/Loader/SceneNames.h"

#include <OgreAny.h>

namespace qv::loader {

namespace {
// Beside the user value a scene's "userDataReference" gives.
const char* const kOriginKey = "qv.sceneOrigin";
}  // namespace

void markSceneOrigin(Ogre::UserObjectBindings& bindings, const SceneOrigin& origin) {
    bindings.setUserAny(kOriginKey, Ogre::Any(origin));
}

const SceneOrigin* sceneOriginOf(const Ogre::UserObjectBindings& bindings) {
    return Ogre::any_cast<SceneOrigin>(&bindings.getUserAny(kOriginKey));
}

std::string definedTwiceText(const std::string& described, const SceneOrigin& second, const SceneOrigin* first) {
    return "line " + std::to_string(second.line) + ": " + described + " is defined twice, first " +
           (first ? "in " + first->file + " at line " + std::to_string(first->line)
                  : std::string("by OGRE or the engine"));
}

}  // namespace qv::loader
