#pragma once
#include <OGRE/OgreRenderOperation.h>
#include <OGRE/OgreSceneManager.h>

namespace qv::ogre {

// Draws one operation with one pass straight into a viewport, in clip space
// (identity world, view and projection), outside the scene's own rendering:
// the loading screen, the intro and video textures.
//
// OGRE's parameter source keeps pointing at the light list of the last object
// the scene drew, and refreshes the fixed-function light parameters from it
// on every draw, programmable pass or not. That object may be gone by now (a
// reset destroys the level while the loading screen plays), so the draw first
// points the source at an empty list that outlives every draw.
void renderOutsideScene(Ogre::SceneManager& scene, Ogre::RenderOperation& operation, Ogre::Pass* pass,
                        Ogre::Viewport* viewport);

}  // namespace qv::ogre
