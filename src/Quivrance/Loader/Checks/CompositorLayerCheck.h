#pragma once
// A texture unit may show a texture of a compositor ("content_type
// compositor Blur rt0"), which OGRE finds, as it sets the pass, among the
// compositors of the viewport being drawn: drawn anywhere else (a visual's
// material in a viewport without that compositor, or with it disabled),
// OGRE throws out of the frame and the game ends, naming neither the
// material nor its file. As each object of a scene manager is queued to be
// drawn, a technique with such a layer whose compositor the viewport lacks
// is drawn through a copy of it where that layer is blank, as a missing
// texture is (OGRE's placeholder), with a data error naming the material,
// and the file and line that give the layer its compositor, said once
// ("Data error in ./media/glow.material: line 9: material 'Glow': the
// layer shows the texture 'rt0' of compositor 'Blur', which the viewport it
// is drawn in does not run; the layer is drawn blank"; a compositor that no
// script defines, or one without a texture of that name, is said as such,
// and so is, in a viewport running the compositor, a texture it only refers
// to in another compositor or a surface past those of its texture).
// The material itself is left as written: drawn where that compositor runs,
// and in the compositor's own quads, it shows its texture. A copy is made
// once for each technique and set of blank layers, and made again once the
// material is loaded again or given other passes; one of a material that
// OGRE removes is released.

#include <OgreScriptCompiler.h>

namespace Ogre {
class SceneManager;
}

namespace qv::loader {

// Notes where a material script object gives its layers a compositor's
// texture, for the data error of a layer drawn outside that compositor.
void noteCompositorLayers(const Ogre::ObjectAbstractNode& object);

// Watches what the scene manager queues to be drawn (once per scene manager).
void installCompositorLayerCheck(Ogre::SceneManager& scene);

}  // namespace qv::loader
