// The 3D scene the frame benchmarks draw behind what they measure: 64 cubes
// in an 8 x 8 wall in front of the default camera.
#pragma once

#include <Ogre.h>

namespace qvbench {

inline void buildCubeWall() {
    Ogre::SceneManager* scene = Ogre::Root::getSingleton().getSceneManager("default");
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 8; ++y) {
            Ogre::Entity* cube = scene->createEntity(Ogre::SceneManager::PT_CUBE);
            Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
            node->attachObject(cube);
            node->setPosition(-200.0f, (y - 3.5f) * 60.0f, (x - 3.5f) * 60.0f);
            node->setScale(0.3f, 0.3f, 0.3f);
        }
    }
}

}  // namespace qvbench
