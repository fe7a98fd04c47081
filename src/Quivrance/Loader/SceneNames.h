#pragma once
// Names a .scene gives the objects it makes (nodes, entities, lights,
// cameras, particle systems) are one scene manager's, shared by every scene
// loaded into it. Each object made from a scene keeps where it was made, so
// that a second object of its name, which OGRE would refuse (lights,
// cameras, particle systems) or which the loader takes for the first
// (entities, nodes), is said with both places: the file and line of the
// second, and those of the first.

#include <OgrePrerequisites.h>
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

// "line 12: light 'lamp' is defined twice, first in hall.scene at line 4",
// as names defined twice in OGRE's scripts are said; "first by OGRE or the
// engine" when no scene made the first.
std::string definedTwiceText(const std::string& described, const SceneOrigin& second, const SceneOrigin* first);

// An object a scene attaches to a node that another load made (a node of
// the same name in a decor linked before) keeps the node it belongs with:
// the attach node of its own load. Destroying the other load's nodes gives
// it back to that node instead of destroying it (DotSceneLoader's
// destroyNodeContents), so that it goes with what loaded it.
void markHomeNode(Ogre::UserObjectBindings& bindings, Ogre::SceneNode* home);
// nullptr for an object that joined no other load's node.
Ogre::SceneNode* homeNodeOf(const Ogre::UserObjectBindings& bindings);

}  // namespace qv::loader
