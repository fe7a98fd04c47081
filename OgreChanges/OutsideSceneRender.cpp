#include "OgreChanges/OutsideSceneRender.h"

#include <OGRE/OgreAutoParamDataSource.h>

#include "OgreChanges/GlslArraySizes.h"

namespace qv::ogre {

void renderOutsideScene(Ogre::SceneManager& scene, Ogre::RenderOperation& operation, Ogre::Pass* pass,
                        Ogre::Viewport* viewport) {
    static const Ogre::LightList noLights;
    // The scene manager owns a modifiable source and hands it out read-only.
    const_cast<Ogre::AutoParamDataSource*>(scene._getAutoParamDataSource())->setCurrentLightList(&noLights);
    agreeGlslArraySizes(*pass);
    scene.manualRender(&operation, pass, viewport, Ogre::Affine3::IDENTITY, Ogre::Affine3::IDENTITY,
                       Ogre::Matrix4::IDENTITY);
}

}  // namespace qv::ogre
