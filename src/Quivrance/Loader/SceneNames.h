#pragma once
// Names a .scene gives the objects it makes (nodes, entities, lights,
// cameras, particle systems) are one scene manager's, shared by every scene
// loaded into it. Each object made from a scene keeps where it was made, so
// that a second object of its name, which OGRE would refuse (lights,
// cameras, particle systems) or which the loader takes for the first
// (entities, nodes), is said with both places: the file and line of the
// second, and those of the first.

#include <OgreUserObjectBindings.h>

#include <string>

namespace qv::loader {

struct SceneOrigin {
    std::string file;
    int line = 0;
    unsigned load = 0;  // which load made it: one number per loadScene
};

void markSceneOrigin(Ogre::UserObjectBindings& bindings, const SceneOrigin& origin);
// nullptr for an object no scene made.
const SceneOrigin* sceneOriginOf(const Ogre::UserObjectBindings& bindings);

// "line 12: light 'lamp' has the name of the light at line 4", naming the
// first's file when it is another, or saying that no scene made it.
std::string secondNameText(const std::string& described, const char* kind, const SceneOrigin& second,
                           const SceneOrigin* first);

}  // namespace qv::loader
