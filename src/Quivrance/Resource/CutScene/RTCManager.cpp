/*
 * Creates, builds and unlinks cut-scenes for the cut-scene manager. The constructor gets or
 * creates the overlay scene manager, installs its draw hooks and registers the manager as a frame
 * listener. createResource opens the identifier's stream, parses the XML description and passes it
 * to build. build fills the RTC with its scene manager, camera, node, actors, lights, skeleton
 * links, animation states and markers. The unlink paths drop Lua stop-callback references before
 * stopping and unlinking, and release removes the listener, unlinks, stops playback and destroys
 * the overlay scene manager, in that order.
 */
#include "Quivrance/Resource/CutScene/RTCManager.h"

#include "OgreChanges/ResourceGroups.h"
#include "OgreChanges/AlphaSortListener.h"
#include "Quivrance/Loader/Checks/CompositorLayerCheck.h"
#include "OgreChanges/GlslArraySizes.h"
#include "Quivrance/Loader/DotSceneLoader.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/Camera/Camera.h"
#include "Quivrance/Resource/Camera/CameraManager.h"
#include "Quivrance/Resource/DescriptionSource.h"
#include "Quivrance/Resource/CutScene/LinkedSkeletons.h"

#include <Ogre.h>

#include <stdexcept>

namespace qv::resource {

using qv::core::Handle;

namespace {
// Visibility flag given to every actor entity of an overlay cut-scene in build.
constexpr std::uint32_t kOverlayFlag = 4;

// Applies the animation at time 0 with weight 1 and scale 1, so the skeleton starts in the
// animation's first pose.
void applyAtStart(Ogre::Animation* animation, Ogre::Skeleton* skeleton) { animation->apply(skeleton, 0.0f, 1.0f, 1.0f); }
}  // namespace

RTCManager::RTCManager() : LinkedResourceManager(Figures{"RTCs", nullptr, false}) {
    Ogre::Root& root = Ogre::Root::getSingleton();
    // A scene manager already registered under that name is reused, since OGRE refuses to create a
    // second one with the same name.
    mOverlaySceneManager = root.hasSceneManager(kOverlaySceneManager)
                               ? root.getSceneManager(kOverlaySceneManager)
                               : root.createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME,
                                                         kOverlaySceneManager);
    // The sorted transparent material is drawn back to front here too.
    qv::ogre::installAlphaSort(mOverlaySceneManager);
    // A layer of a compositor drawn outside it is drawn blank, said.
    qv::loader::installCompositorLayerCheck(*mOverlaySceneManager);
    qv::ogre::installGlslArraySizes(mOverlaySceneManager);
    root.addFrameListener(this);
    // Records the registration so that the destructor and release remove the listener only once.
    mListening = true;
}

RTCManager::~RTCManager() {
    if (mListening) {
        // Root may already be gone when the manager is destroyed late, so the listener is only
        // removed if getSingletonPtr returns a Root.
        if (auto* root = Ogre::Root::getSingletonPtr()) root->removeFrameListener(this);
    }
}

Handle<RTC> RTCManager::createResource(const std::string& identifier) {
    Handle<qv::core::Stream> stream = ArchiveManager::fopen(identifier);
    // Held for the whole load: a failure below destroys the half-built
    // cut-scene with everything it created, and nothing is linked.
    Handle<RTC> cutScene(new RTC());
    RTCDescription description;
    // Only the XML format is parsed. Otherwise the description stays default: empty names, no
    // overlay, no actors and no markers.
    if (ArchiveManager::formatOf(RTC::kTypeId) == FORMAT_XML)
        description = RTCDescription::parse(stream->readAll(), identifier, descriptionSource("cut-scene", identifier, *stream));
    build(*cutScene, description);
    return cutScene;
}

void RTCManager::build(RTC& cutScene, const RTCDescription& description) {
    // release sets mOverlaySceneManager to null, so after it no overlay cut-scene can be built.
    if (description.overlay && !mOverlaySceneManager)
        throw std::runtime_error("RTC: the scene manager \"overlaySceneManager\" was released");
    cutScene.mOverlay = description.overlay;
    cutScene.mModelName = description.modelName;
    Ogre::SceneManager* sceneManager =
        description.overlay ? mOverlaySceneManager : Ogre::Root::getSingleton().getSceneManager("default");
    cutScene.mSceneManager = sceneManager;
    cutScene.mSceneManagerName = sceneManager->getName();

    cutScene.mCamera = CameraManager::getInstance()->loadAnimatedCamera(
        description.modelName, description.overlay ? mOverlaySceneManager : nullptr);

    // The node takes the scene's name and starts at the origin with no rotation.
    cutScene.mNode = sceneManager->getRootSceneNode()->createChildSceneNode(
        description.sceneName, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);

    const std::string group = qv::ogre::findGroupHolding(description.sceneName);
    std::set<std::string> actorNames;
    for (const auto& actor : description.actors) actorNames.insert(actor.first);
    // Only the entities named in the description's actors are loaded; the names actually created
    // are returned and drive the loop below.
    std::vector<std::string> created = qv::loader::DotSceneLoader::loadSceneActors(
        actorNames, group, description.sceneName, sceneManager, cutScene.mNode);

    // Read after the scene is loaded; play copies it onto the overlay scene manager.
    cutScene.mAmbientLight = sceneManager->getAmbientLight();
    qv::loader::DotSceneLoader::collectLights(sceneManager, cutScene.mNode, cutScene.mLights);

    Ogre::SceneManager* cameraScene = cutScene.sceneManager();
    // When the node hangs from the camera's scene root, it is hidden with its children and taken
    // out of the graph. It stays created, but nothing shows it until it is attached again.
    if (cameraScene && cutScene.mNode->getParent() == cameraScene->getRootSceneNode()) {
        cutScene.mNode->setVisible(false, true);
        cameraScene->getRootSceneNode()->removeChild(cutScene.mNode);
    }

    for (const std::string& actor : created) {
        // Entities are named scene name plus actor name, for example "intro" and "hero" give
        // "introhero".
        Ogre::Entity* entity = sceneManager->getEntity(description.sceneName + actor);
        const std::string& animation = description.actors.at(actor);
        if (description.overlay) entity->setVisibilityFlags(kOverlayFlag);
        Ogre::SkeletonInstance* skeleton = entity->getSkeleton();
        if (!skeleton)
            throw std::runtime_error("RTC: the actor '" + actor + "' of '" + description.sceneName +
                                     "' has no skeleton to play '" + animation + "'");
        // When the requested skeleton is not the mesh's own, the states are cleared and refreshed,
        // the source is linked, and they are refreshed again so that the linked animations get
        // states. mLinkedSources records the link.
        if (entity->getMesh()->getSkeletonName() != animation) {
            entity->getAllAnimationStates()->removeAllAnimationStates();
            entity->refreshAvailableAnimationState();
            linkSkeletonSource(skeleton, animation);
            entity->refreshAvailableAnimationState();
            cutScene.mLinkedSources[entity] = animation;
        }
        for (unsigned short i = 0; i < skeleton->getNumAnimations(); ++i)
            applyAtStart(skeleton->getAnimation(i), skeleton);
        // Only the linked source named like the requested animation contributes states. An entity
        // without such a source gets no animation states.
        for (const auto& source : skeleton->getLinkedSkeletonAnimationSources()) {
            if (source.skeletonName != animation || !source.pSkeleton) continue;
            for (unsigned short i = 0; i < source.pSkeleton->getNumAnimations(); ++i) {
                Ogre::Animation* sourceAnimation = source.pSkeleton->getAnimation(i);
                cutScene.mAnimationStates[entity].insert(entity->getAnimationState(sourceAnimation->getName()));
                applyAtStart(sourceAnimation, skeleton);
            }
        }
    }

    // description.markers is sorted by time, so mMarkers is too, which the pending-marker loop in
    // frameStarted relies on.
    for (const auto& marker : description.markers) {
        auto record = std::make_unique<RTC::Marker>();
        record->name = marker.second;
        record->time = marker.first;
        cutScene.mMarkers.push_back(std::move(record));
    }
}

void RTCManager::beforeUnlink(const std::string&) {
    // Whatever identifier is unlinked, it is the current cut-scene's stop callback that is
    // released.
    if (mCurrent) RTC::releaseReference(mCurrent->mStopCallbackState, mCurrent->mStopCallbackReference);
}

void RTCManager::unlinkUnreferenced() {
    LinkedResourceManager::unlinkUnreferenced();
    // Cut-scenes are unlinked first, then every camera. peekInstance may return null, and then no
    // camera is unlinked.
    if (CameraManager* cameras = CameraManager::peekInstance()) cameras->unlinkAllCameras();
}

void RTCManager::unlinkAll() {
    // Every stop callback is released before the stop and the unlink, so none stays referenced in
    // the registry.
    for (auto& entry : table().entries())
        if (entry.second) RTC::releaseReference(entry.second->mStopCallbackState, entry.second->mStopCallbackReference);
    stopCurrent();
    unlinkUnreferenced();
}

void RTCManager::pause() {
    mPaused = true;
    // A mask of 0 hides everything the overlay scene manager draws; resume sets every bit again.
    if (mOverlaySceneManager) mOverlaySceneManager->setVisibilityMask(0);
}

void RTCManager::resume() {
    if (mOverlaySceneManager) mOverlaySceneManager->setVisibilityMask(0xFFFFFFFF);
    mPaused = false;
}

bool RTCManager::release() {
    if (mListening) {
        Ogre::Root::getSingleton().removeFrameListener(this);
        mListening = false;
    }
    LinkedResourceManager::release();
    // A cut-scene that scripts still hold may be playing: nothing may pose
    // it once its scene manager is gone.
    stopCurrent();
    if (mOverlaySceneManager) {
        Ogre::Root::getSingleton().destroySceneManager(mOverlaySceneManager);
        mOverlaySceneManager = nullptr;
    }
    return true;
}

}  // namespace qv::resource
