#pragma once
// Shows or hides the objects attached to a scene node, and those of its child
// nodes only when `cascade` is set. (OGRE 1.12's SceneNode::setVisible always
// walks the children, whatever its cascade argument says.)

#include <OgreMovableObject.h>
#include <OgreSceneNode.h>

namespace qv::bindings {

inline void setSceneNodeVisible(Ogre::SceneNode* node, bool visible, bool cascade) {
    for (Ogre::MovableObject* object : node->getAttachedObjects()) object->setVisible(visible);
    if (!cascade) return;
    for (Ogre::Node* child : node->getChildren())
        if (auto* sceneNode = dynamic_cast<Ogre::SceneNode*>(child)) setSceneNodeVisible(sceneNode, visible, true);
}

}  // namespace qv::bindings
