// The smallest OGRE program that shows a frame the way the launcher does:
// GL render system, a window, a scene with a camera and a viewport, one
// rendered frame; prints "first frame" once it is drawn.
#include <OGRE/Ogre.h>

#include <cstdio>

int main() {
    auto* logs = new Ogre::LogManager();
    logs->createLog("bare", true, false, true);
    auto* root = new Ogre::Root("", "", "");
    root->loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/RenderSystem_GL");
    root->setRenderSystem(root->getAvailableRenderers().front());
    root->initialise(false);
    Ogre::RenderWindow* window = root->createRenderWindow("bare", 640, 480, false);
    Ogre::SceneManager* scene = root->createSceneManager();
    Ogre::Camera* camera = scene->createCamera("camera");
    scene->getRootSceneNode()->createChildSceneNode()->attachObject(camera);
    window->addViewport(camera);
    root->renderOneFrame();
    std::printf("first frame\n");
    std::fflush(stdout);
    delete root;
    delete logs;
    return 0;
}
