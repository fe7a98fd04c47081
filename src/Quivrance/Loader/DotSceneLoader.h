#pragma once
// Builds OGRE scene content from a .scene file: nodes with entities, lights,
// cameras and particle systems, the environment (sky, ambient light) and node
// animations. Decors load whole scenes, cut-scenes only their actors'
// entities, and the animated-camera loader borrows the animation readers.
// One loader per load, on the caller's stack.
//
// An entity's meshFile is a name the game's data chooses: one spelled to
// leave the game's data ("..", an absolute path, a scheme or drive) is not
// looked for, and is taken as a mesh that cannot be loaded (a data error at
// the element's line; the entity is not made and its name not recorded),
// where OGRE would open whatever file it names.
//
// An object named as one the scene manager already has (SceneNames.h) is a
// data error at the element's line naming the first's file and line: a
// light, camera or particle system is not made, an entity is the first one
// taken unchanged, a node's objects join the first node. The first is kept
// and the rest of the scene loads. Objects that join a node another load
// made still belong with their own load (joinedObjects).

#include <OgrePrerequisites.h>
#include <OgreQuaternion.h>
#include <OgreVector.h>

#include "Quivrance/Loader/SceneNames.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class TiXmlElement;

namespace qv::loader {

class DotSceneLoader {
public:
    // Visibility flags and light mask of every entity created: 1 for decors,
    // 2 for cut-scene actors, -1 when only the animation readers are used.
    explicit DotSceneLoader(std::int32_t objectFlags);
    virtual ~DotSceneLoader();

    // Never throws for a file that cannot be opened or parsed (it logs and
    // returns nothing); OGRE exceptions not caught per element pass through.
    std::vector<Ogre::AnimationState*> loadScene(const std::string& sceneName, const std::string& groupName,
                                                 Ogre::SceneManager* sceneManager, Ogre::SceneNode* attachNode,
                                                 const std::string& namePrefix);

    // Only the entities named in actorNames, under names prefixed with the
    // scene name; returns the unprefixed names of the entities created.
    static std::vector<std::string> loadSceneActors(const std::set<std::string>& actorNames,
                                                    const std::string& groupName, const std::string& sceneName,
                                                    Ogre::SceneManager* sceneManager, Ogre::SceneNode* attachNode);

    // Destroys the node's children and every object attached below it; the
    // node itself stays.
    // An object that joined another load's node (below) is not destroyed
    // but given back to its home node, when that lies outside the node.
    static void destroyNodeContents(Ogre::SceneManager* sceneManager, Ogre::SceneNode* node);

    // An entity, light, camera or particle system this load attached to a
    // node of that name an earlier load made (two decors whose scenes share
    // a node name): it sits with that node, but belongs with this load's
    // attach node, which its owner shows, hides and destroys with it.
    struct JoinedObject {
        std::string name;
        std::string type;
        Ogre::MovableObject* object;
        // The object while the scene manager still has it, else nullptr.
        Ogre::MovableObject* inScene(Ogre::SceneManager* manager) const;
    };
    std::vector<JoinedObject> joinedObjects;
    // Destroys those of the objects still in the scene manager.
    static void destroyJoinedObjects(Ogre::SceneManager* sceneManager, const std::vector<JoinedObject>& objects);
    // Lights attached to the node and its descendants, depth first.
    static void collectLights(Ogre::SceneManager* sceneManager, Ogre::SceneNode* node,
                              std::vector<Ogre::Light*>& lights);

    std::vector<Ogre::AnimationState*> readNodeAnimations(const TiXmlElement* animationsElement,
                                                          Ogre::SceneManager* sceneManager, Ogre::SceneNode* node,
                                                          const std::string& animationName);
    Ogre::AnimationState* readAnimationState(const TiXmlElement* animationElement, Ogre::SceneManager* sceneManager,
                                             Ogre::Animation* animation);
    // Makes zero/identity/one the node's initial state and puts its current
    // transform back, so that keyframes are absolute values in the parent.
    static void resetAnimatedNodeInitialState(Ogre::SceneNode* node);
    // The scene manager of the target readers when no scene is being loaded.
    void setSceneManager(Ogre::SceneManager* manager) { sceneManager = manager; }
    // Look-at and auto-tracking of a node, shared with the camera loader.
    void readLookTarget(Ogre::SceneNode* node, const TiXmlElement* element);
    void readTrackTarget(Ogre::SceneNode* node, const TiXmlElement* element);
    // The file named in error messages when no scene is being loaded.
    void setFileName(const std::string& fileName) { sceneFile = fileName; }

    // Values OGRE cannot take (SceneValues.h) are not applied: the error
    // "[DotSceneLoader] Error: <file>: <element>: <reason>; not applied" is
    // logged and false returned.
    bool accepted(const std::string& what, const std::string& problem) const;
    bool readCheckedVector(const TiXmlElement* element, const std::string& what, Ogre::Vector3& value) const;
    bool readCheckedRotation(const TiXmlElement* element, const std::string& what, Ogre::Quaternion& value) const;

    std::vector<std::string> staticEntityNames;
    std::vector<std::string> movableEntityNames;

private:
    // Where an element's object is made, for a second of its name.
    SceneOrigin originOf(const TiXmlElement* element) const;
    // A cut-scene's load of its actors (loadSceneActors).
    bool loadsActors() const;
    // Says that the element's object has the name of `first`, as a data
    // error "line L: <what> is defined twice, first in F at line K;
    // <consequence>" (SceneNames.h); nothing for an object a cut-scene's
    // earlier load of the same element made.
    void reportSecondName(const std::string& what, const TiXmlElement* element, const Ogre::UserObjectBindings& first,
                          const std::string& consequence) const;

    using EntityReader = void (DotSceneLoader::*)(const TiXmlElement*, Ogre::SceneNode*);
    using AnimationsReader = std::vector<Ogre::AnimationState*> (DotSceneLoader::*)(
        const TiXmlElement*, Ogre::SceneManager*, Ogre::SceneNode*, const std::string&);

    std::vector<Ogre::AnimationState*> readSceneElement(const TiXmlElement* element);
    std::vector<Ogre::AnimationState*> readNodesElement(const TiXmlElement* element);
    std::vector<Ogre::AnimationState*> readNodeElement(const TiXmlElement* element, Ogre::SceneNode* parent);
    // "position", "rotation" and "scale" children, each made the initial state.
    void readInitialTransform(Ogre::SceneNode* node, const TiXmlElement* element, const std::string& what);
    void readDecorEntity(const TiXmlElement* element, Ogre::SceneNode* node);
    void readActorEntity(const TiXmlElement* element, Ogre::SceneNode* node);
    Ogre::Entity* createEntity(const TiXmlElement* element, const std::string& fullName, Ogre::SceneNode* node);
    void readLightElement(const TiXmlElement* element, Ogre::SceneNode* parent);
    void readCameraElement(const TiXmlElement* element, Ogre::SceneNode* parent);
    void readParticleSystemElement(const TiXmlElement* element, Ogre::SceneNode* parent);
    void readEnvironmentElement(const TiXmlElement* element);
    Ogre::Animation* readAnimationElement(const TiXmlElement* element, const std::string& animationName);
    void readNodeTrack(const TiXmlElement* element, Ogre::Animation* animation, Ogre::SceneNode* node);
    std::vector<Ogre::AnimationState*> ignoreAnimations(const TiXmlElement*, Ogre::SceneManager*, Ogre::SceneNode*,
                                                        const std::string&);

    Ogre::SceneManager* sceneManager = nullptr;
    Ogre::SceneNode* attachNode = nullptr;
    std::string groupName;
    std::string namePrefix;
    std::string sceneFile;
    unsigned loadNumber = 0;
    std::int32_t objectFlags;
    EntityReader entityReader;
    AnimationsReader animationsReader;
    std::set<std::string> actorNames;
    std::vector<std::string> createdEntityNames;
};

// The part of a file name after its last slash or backslash.
std::string sceneBaseName(const std::string& fileName);

}  // namespace qv::loader
