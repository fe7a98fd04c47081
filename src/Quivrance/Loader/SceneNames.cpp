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

std::string secondNameText(const std::string& described, const char* kind, const SceneOrigin& second,
                           const SceneOrigin* first) {
    std::string text = "line " + std::to_string(second.line) + ": " + described + " has the name of ";
    if (!first) return text + "a " + kind + " no scene file made";
    text += std::string("the ") + kind + " ";
    if (first->file != second.file) text += "of " + first->file + " ";
    return text + "at line " + std::to_string(first->line);
}

}  // namespace qv::loader
