#pragma once
#include <OGRE/OgreRenderObjectListener.h>
#include <OGRE/OgreRenderOperation.h>
#include <OGRE/OgreVector.h>

#include <string>

namespace qv::ogre {

// The one transparent material of the game that is drawn with its triangles
// sorted back to front, so that it shows no depth-sorting artefacts.
extern const char* const sortedAlphaMaterial;

// Before each draw of a renderable whose material is exactly the sorted one
// (letter case counts), rewrites its index buffer so that the farthest
// triangle comes first. The order stays in the buffer: the next draw starts
// from it.
class AlphaSortListener : public Ogre::RenderObjectListener {
public:
    void notifyRenderSingleObject(Ogre::Renderable* renderable, const Ogre::Pass* pass,
                                  const Ogre::AutoParamDataSource* source, const Ogre::LightList* lights,
                                  bool suppressRenderStateChanges) override;
};

// Sorts a triangle list of 16-bit indices by squared distance to a point in
// the mesh's own space, farthest first; triangles at equal distance come out
// in the reverse of their order. Does nothing for what it cannot sort (no
// position, 32-bit indices, another primitive type). Returns whether it sorted.
bool sortTrianglesBackToFront(const Ogre::RenderOperation& operation, const Ogre::Vector3& eye);

// Adds the listener to a scene manager; adding it again changes nothing.
void installAlphaSort(Ogre::SceneManager* sceneManager);

}  // namespace qv::ogre
