#pragma once
// Reads an animated-camera file: the OGRE camera's projection and clip
// distances, the placement and node animations of the node that carries it,
// field-of-view animations and the takes of a cut-scene. One loader per load.

#include <OgreAnimable.h>
#include <OgrePrerequisites.h>

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

namespace qv::loader {

class DotSceneLoader;

class AnimatedCameraLoader {
public:
    explicit AnimatedCameraLoader(Ogre::SceneManager* sceneManager);
    virtual ~AnimatedCameraLoader();

    // The states of the animations created (node animation, then field of
    // view). A file that cannot be opened or parsed is logged and gives none.
    std::vector<Ogre::AnimationState*> load(const std::string& groupName, Ogre::Camera* ogreCamera,
                                            const Ogre::AnimableValuePtr& fovValue, const std::string& fileName);

    // False when the last load found no readable document (missing file,
    // unreadable or malformed XML).
    bool documentRead() const { return mDocumentRead; }

    // (start, end) times of the takes, in document order.
    std::list<std::pair<double, double>> takes;

private:
    void openDocument(const std::string& fileName, const std::string& groupName);
    std::vector<Ogre::AnimationState*> readCameraDocument(const TiXmlElement* root, Ogre::Camera* ogreCamera,
                                                          const Ogre::AnimableValuePtr& fovValue);
    std::vector<Ogre::AnimationState*> readFovAnimations(const TiXmlElement* animationsElement,
                                                         const Ogre::AnimableValuePtr& fovValue,
                                                         DotSceneLoader& sceneReader);
    void readTakes(const TiXmlElement* animationsElement);

    Ogre::SceneManager* mSceneManager;
    std::unique_ptr<TiXmlDocument> mDocument;
    std::string mCameraName;
    std::string mFileName;
    bool mDocumentRead = false;
};

}  // namespace qv::loader
