#include "Quivrance/Loader/DotSceneLoader.h"

#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Loader/SceneAttributes.h"
#include "Quivrance/Loader/SceneLog.h"

#include <Ogre.h>
#include <tinyxml.h>

#include <memory>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qv::loader {

namespace {

const char* const kPrefix = "[DotSceneLoader] ";

void log(const std::string& message) { logSceneMessage(kPrefix + message); }

const TiXmlElement* child(const TiXmlElement* element, const char* name) {
    return element ? element->FirstChildElement(name) : nullptr;
}

void setInitialTransform(Ogre::SceneNode* node, const TiXmlElement* element) {
    if (const TiXmlElement* e = child(element, "position")) {
        node->setPosition(readVector3(e));
        node->setInitialState();
    }
    if (const TiXmlElement* e = child(element, "rotation")) {
        node->setOrientation(readQuaternion(e));
        node->setInitialState();
    }
    if (const TiXmlElement* e = child(element, "scale")) {
        node->setScale(readVector3(e));
        node->setInitialState();
    }
}

Ogre::Node::TransformSpace transformSpaceOf(const std::string& text) {
    if (text == "local") return Ogre::Node::TS_LOCAL;
    if (text == "world") return Ogre::Node::TS_WORLD;
    return Ogre::Node::TS_PARENT;
}

}  // namespace

std::string sceneBaseName(const std::string& fileName) {
    std::string name = fileName;
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

DotSceneLoader::DotSceneLoader(std::int32_t flags)
    : objectFlags(flags), entityReader(&DotSceneLoader::readDecorEntity),
      animationsReader(&DotSceneLoader::readNodeAnimations) {}

DotSceneLoader::~DotSceneLoader() = default;

std::vector<Ogre::AnimationState*> DotSceneLoader::loadScene(const std::string& sceneName,
                                                             const std::string& group,
                                                             Ogre::SceneManager* manager, Ogre::SceneNode* attach,
                                                             const std::string& prefix) {
    groupName = group;
    sceneManager = manager;
    namePrefix = prefix;
    staticEntityNames.clear();
    movableEntityNames.clear();

    std::string text;
    try {
        Ogre::DataStreamPtr stream = qv::ogre::openResource(sceneBaseName(sceneName), groupName, true);
        text = stream->getAsString();
        stream->close();
    } catch (...) {
        log("Error creating TiXmlDocument");
        return {};
    }
    auto document = std::make_unique<TiXmlDocument>();
    try {
        qv::core::parseXml(*document, text, sceneName);
    } catch (const std::runtime_error& error) {
        log(std::string("Error: ") + error.what());
        return {};
    }
    if (document->Error()) {
        log("The TiXmlDocument reported an error");
        return {};
    }
    const TiXmlElement* root = document->RootElement();
    if (!root || root->ValueStr() != "scene") {
        log("Error: Invalid .scene File. Missing <scene>");
        return {};
    }
    attachNode = attach ? attach : sceneManager->getRootSceneNode();
    return readSceneElement(root);
}

std::vector<std::string> DotSceneLoader::loadSceneActors(const std::set<std::string>& names,
                                                         const std::string& group, const std::string& sceneName,
                                                         Ogre::SceneManager* manager, Ogre::SceneNode* attach) {
    DotSceneLoader loader(2);
    loader.actorNames = names;
    loader.entityReader = &DotSceneLoader::readActorEntity;
    loader.animationsReader = &DotSceneLoader::ignoreAnimations;
    loader.loadScene(sceneName, group, manager, attach, sceneName);
    return loader.createdEntityNames;
}

void DotSceneLoader::destroyNodeContents(Ogre::SceneManager* manager, Ogre::SceneNode* node) {
    if (!node) return;
    for (Ogre::Node* childNode : node->getChildren()) {
        destroyNodeContents(manager, static_cast<Ogre::SceneNode*>(childNode));
    }
    node->removeAndDestroyAllChildren();
    for (std::size_t count = node->numAttachedObjects(); count > 0; --count) {
        Ogre::MovableObject* object = node->detachObject(static_cast<unsigned short>(0));
        manager->destroyMovableObject(object);
    }
}

void DotSceneLoader::collectLights(Ogre::SceneManager* manager, Ogre::SceneNode* node,
                                   std::vector<Ogre::Light*>& lights) {
    if (!node) return;
    for (Ogre::MovableObject* object : node->getAttachedObjects()) {
        if (manager->hasLight(object->getName())) lights.push_back(manager->getLight(object->getName()));
    }
    for (Ogre::Node* childNode : node->getChildren()) {
        collectLights(manager, static_cast<Ogre::SceneNode*>(childNode), lights);
    }
}

std::vector<Ogre::AnimationState*> DotSceneLoader::readSceneElement(const TiXmlElement* element) {
    std::string header = std::string(kPrefix) + "Parsing dotScene file with version " +
                         readAttribute(element, "formatVersion", "unknown");
    if (element->Attribute("ID")) header += ", id " + std::string(element->Attribute("ID"));
    if (element->Attribute("sceneManager")) header += ", scene manager " + std::string(element->Attribute("sceneManager"));
    if (element->Attribute("minOgreVersion")) {
        header += ", min. Ogre version " + std::string(element->Attribute("minOgreVersion"));
    }
    if (element->Attribute("author")) header += ", author " + std::string(element->Attribute("author"));
    logSceneMessage(header);

    std::vector<Ogre::AnimationState*> result;
    if (const TiXmlElement* nodes = child(element, "nodes")) result = readNodesElement(nodes);
    if (const TiXmlElement* environment = child(element, "environment")) readEnvironmentElement(environment);
    if (const TiXmlElement* light = child(element, "light")) readLightElement(light, nullptr);
    if (const TiXmlElement* camera = child(element, "camera")) readCameraElement(camera, nullptr);
    return result;
}

std::vector<Ogre::AnimationState*> DotSceneLoader::readNodesElement(const TiXmlElement* element) {
    std::vector<Ogre::AnimationState*> result;
    for (const TiXmlElement* node = element->FirstChildElement("node"); node; node = node->NextSiblingElement("node")) {
        std::vector<Ogre::AnimationState*> states = readNodeElement(node, nullptr);
        result.insert(result.end(), states.begin(), states.end());
    }
    setInitialTransform(attachNode, element);
    return result;
}

std::vector<Ogre::AnimationState*> DotSceneLoader::readNodeElement(const TiXmlElement* element,
                                                                   Ogre::SceneNode* parent) {
    if (!parent) parent = attachNode;
    std::vector<Ogre::AnimationState*> result;
    const std::string fullName = namePrefix + readAttribute(element, "name", "");
    Ogre::SceneNode* node = nullptr;
    if (!fullName.empty() && sceneManager->hasSceneNode(fullName)) {
        // A repeated name reuses the node: only its objects are added.
        node = sceneManager->getSceneNode(fullName);
    } else {
        node = fullName.empty() ? parent->createChildSceneNode()
                                : parent->createChildSceneNode(fullName, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
        (void)readAttribute(element, "id", "");
        (void)readAttribute(element, "isTarget", "");
        setInitialTransform(node, element);
        if (const TiXmlElement* look = child(element, "lookTarget")) readLookTarget(node, look);
        if (const TiXmlElement* track = child(element, "trackTarget")) readTrackTarget(node, track);
        for (const TiXmlElement* c = element->FirstChildElement("node"); c; c = c->NextSiblingElement("node")) {
            std::vector<Ogre::AnimationState*> states = readNodeElement(c, node);
            result.insert(result.end(), states.begin(), states.end());
        }
        if (const TiXmlElement* animations = child(element, "animations")) {
            result = (this->*animationsReader)(animations, sceneManager, node, std::string());
            resetAnimatedNodeInitialState(node);
        }
    }
    for (const TiXmlElement* e = element->FirstChildElement("entity"); e; e = e->NextSiblingElement("entity")) {
        (this->*entityReader)(e, node);
    }
    for (const TiXmlElement* e = element->FirstChildElement("light"); e; e = e->NextSiblingElement("light")) {
        readLightElement(e, node);
    }
    for (const TiXmlElement* e = element->FirstChildElement("camera"); e; e = e->NextSiblingElement("camera")) {
        readCameraElement(e, node);
    }
    for (const TiXmlElement* e = element->FirstChildElement("particleSystem"); e;
         e = e->NextSiblingElement("particleSystem")) {
        readParticleSystemElement(e, node);
    }
    return result;
}

void DotSceneLoader::resetAnimatedNodeInitialState(Ogre::SceneNode* node) {
    const Ogre::Vector3 position = node->getPosition();
    const Ogre::Quaternion orientation = node->getOrientation();
    const Ogre::Vector3 scale = node->getScale();
    node->setPosition(Ogre::Vector3::ZERO);
    node->setOrientation(Ogre::Quaternion::IDENTITY);
    node->setScale(Ogre::Vector3::UNIT_SCALE);
    node->setInitialState();
    node->setPosition(position);
    node->setOrientation(orientation);
    node->setScale(scale);
}

void DotSceneLoader::readLookTarget(Ogre::SceneNode* node, const TiXmlElement* element) {
    try {
        const std::string nodeName = readAttribute(element, "nodeName", "");
        const Ogre::Node::TransformSpace space = transformSpaceOf(readAttribute(element, "relativeTo", ""));
        const TiXmlElement* position = child(element, "position");
        Ogre::Vector3 direction = Ogre::Vector3::NEGATIVE_UNIT_Z;
        if (const TiXmlElement* e = child(element, "localDirection")) direction = readVector3(e);
        Ogre::Vector3 target = Ogre::Vector3::ZERO;
        if (position) target = readVector3(position);
        if (!nodeName.empty()) {
            target = sceneManager->getSceneNode(nodeName)->_getDerivedPosition();
        } else if (!position) {
            return;  // nothing to look at
        }
        node->lookAt(target, space, direction);
    } catch (const Ogre::Exception&) {
        log("Error processing a look target!");
    }
}

void DotSceneLoader::readTrackTarget(Ogre::SceneNode* node, const TiXmlElement* element) {
    try {
        const std::string nodeName = readAttribute(element, "nodeName", "");
        Ogre::Vector3 direction = Ogre::Vector3::NEGATIVE_UNIT_Z;
        if (const TiXmlElement* e = child(element, "localDirection")) direction = readVector3(e);
        Ogre::Vector3 offset = Ogre::Vector3::ZERO;
        if (const TiXmlElement* e = child(element, "offset")) offset = readVector3(e);
        Ogre::SceneNode* target = sceneManager->getSceneNode(nodeName);
        node->setAutoTracking(true, target, direction, offset);
    } catch (const Ogre::Exception&) {
        log("Error processing a track target!");
    }
}

Ogre::Entity* DotSceneLoader::createEntity(const TiXmlElement* element, const std::string& fullName,
                                           Ogre::SceneNode* node) {
    const std::string meshFile = readAttribute(element, "meshFile", "");
    const std::string materialFile = readAttribute(element, "materialFile", "");
    const bool castShadows = readBoolAttribute(element, "castShadows", true);
    Ogre::MeshManager::getSingleton().load(meshFile, groupName, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY,
                                           Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true, true);
    Ogre::Entity* entity = sceneManager->createEntity(fullName, meshFile, groupName);
    try {
        node->attachObject(entity);
        entity->setCastShadows(castShadows);
        entity->setVisibilityFlags(static_cast<Ogre::uint32>(objectFlags));
        entity->setLightMask(static_cast<Ogre::uint32>(objectFlags));
        if (!materialFile.empty()) entity->setMaterialName(materialFile, groupName);
    } catch (...) {
        // Half-set-up entities are not left in the scene.
        if (entity->isAttached()) entity->detachFromParent();
        sceneManager->destroyEntity(entity);
        throw;
    }
    return entity;
}

void DotSceneLoader::readDecorEntity(const TiXmlElement* element, Ogre::SceneNode* node) {
    try {
        const std::string name = readAttribute(element, "name", "");
        (void)readAttribute(element, "id", "");
        const bool isStatic = readBoolAttribute(element, "static", false);
        Ogre::MeshManager::getSingleton().load(readAttribute(element, "meshFile", ""), groupName,
                                               Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY,
                                               Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true, true);
        Ogre::MovableObject* entity = nullptr;
        if (sceneManager->hasEntity(name)) {
            // Already there (listed twice): take it unchanged.
            entity = sceneManager->getEntity(name);
        } else {
            entity = createEntity(element, name, node);
        }
        (isStatic ? staticEntityNames : movableEntityNames).push_back(name);
        if (const TiXmlElement* user = child(element, "userDataReference")) {
            if (const char* id = user->Attribute("id")) {
                entity->getUserObjectBindings().setUserAny(Ogre::Any(std::string(id)));
            }
        }
    } catch (const Ogre::Exception&) {
        log("Error loading an entity!");
    }
}

void DotSceneLoader::readActorEntity(const TiXmlElement* element, Ogre::SceneNode* node) {
    try {
        const std::string name = readAttribute(element, "name", "");
        (void)readAttribute(element, "id", "");
        const bool isStatic = readBoolAttribute(element, "static", false);
        if (actorNames.count(name)) {
            const std::string fullName = namePrefix + name;
            if (!sceneManager->hasEntity(fullName)) {
                Ogre::Entity* entity = createEntity(element, fullName, node);
                createdEntityNames.push_back(name);
                if (const TiXmlElement* user = child(element, "userDataReference")) {
                    if (const char* id = user->Attribute("id")) {
                        entity->getUserObjectBindings().setUserAny(Ogre::Any(std::string(id)));
                    }
                }
            }
        }
        (isStatic ? staticEntityNames : movableEntityNames).push_back(name);
    } catch (const Ogre::Exception&) {
        log("Error loading an entity!");
    }
}

void DotSceneLoader::readLightElement(const TiXmlElement* element, Ogre::SceneNode* parent) {
    const std::string name = readAttribute(element, "name", "");
    (void)readAttribute(element, "id", "");
    Ogre::Light* light = sceneManager->createLight(name);
    (parent ? parent : attachNode)->attachObject(light);

    const std::string type = readAttribute(element, "type", "");
    if (type == "point" || type == "radPoint") {
        light->setType(Ogre::Light::LT_POINT);
    } else if (type == "directional") {
        light->setType(Ogre::Light::LT_DIRECTIONAL);
    } else if (type == "spot") {
        light->setType(Ogre::Light::LT_SPOTLIGHT);
    }
    light->setVisible(readBoolAttribute(element, "visible", true));
    light->setCastShadows(readBoolAttribute(element, "castShadows", true));

    if (const TiXmlElement* e = child(element, "position")) light->setPosition(readVector3(e));
    if (const TiXmlElement* e = child(element, "normal")) light->setDirection(readVector3(e));
    if (const TiXmlElement* e = child(element, "colourDiffuse")) light->setDiffuseColour(readColour(e));
    if (const TiXmlElement* e = child(element, "colourSpecular")) light->setSpecularColour(readColour(e));
    if (const TiXmlElement* e = child(element, "lightRange")) {
        light->setSpotlightRange(Ogre::Angle(Ogre::Real(readRealAttribute(e, "inner", 0))),
                                 Ogre::Angle(Ogre::Real(readRealAttribute(e, "outer", 0))),
                                 Ogre::Real(readRealAttribute(e, "falloff", 1)));
    }
    if (const TiXmlElement* e = child(element, "lightAttenuation")) {
        light->setAttenuation(Ogre::Real(readRealAttribute(e, "range", 0)), Ogre::Real(readRealAttribute(e, "constant", 0)),
                              Ogre::Real(readRealAttribute(e, "linear", 0)),
                              Ogre::Real(readRealAttribute(e, "quadratic", 0)));
    }
    light->setLightMask(static_cast<Ogre::uint32>(parseLeadingInteger(readAttribute(element, "lightGroup", "2").c_str())));
}

void DotSceneLoader::readCameraElement(const TiXmlElement* element, Ogre::SceneNode* parent) {
    const std::string name = readAttribute(element, "name", "");
    (void)readAttribute(element, "id", "");
    const double fov = readRealAttribute(element, "fov", 45);
    const double aspectRatio = readRealAttribute(element, "aspectRatio", 1.3333);
    const std::string projection = readAttribute(element, "projectionType", "perspective");

    Ogre::Camera* camera = sceneManager->createCamera(name);
    if (parent) parent->attachObject(camera);
    camera->setFOVy(Ogre::Radian(Ogre::Real(fov * Ogre::Math::PI / 180.0)));
    camera->setAspectRatio(Ogre::Real(aspectRatio));
    if (projection == "perspective") {
        camera->setProjectionType(Ogre::PT_PERSPECTIVE);
    } else if (projection == "orthographic") {
        camera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
    }
    if (const TiXmlElement* clipping = child(element, "clipping")) {
        const double nearClip = readRealAttribute(clipping, "near", 0);
        // OGRE refuses a near distance that is not positive: keep the
        // camera's own one rather than abandon the rest of the scene.
        if (nearClip > 0) {
            camera->setNearClipDistance(Ogre::Real(nearClip));
        } else {
            log("Camera '" + name + "': near clip distance must be positive, kept " +
                Ogre::StringConverter::toString(camera->getNearClipDistance()));
        }
        camera->setFarClipDistance(Ogre::Real(readRealAttribute(clipping, "far", 0)));
    }
    if (const TiXmlElement* e = child(element, "position")) camera->setPosition(readVector3(e));
    if (const TiXmlElement* e = child(element, "rotation")) camera->setOrientation(readQuaternion(e));
}

void DotSceneLoader::readParticleSystemElement(const TiXmlElement* element, Ogre::SceneNode* parent) {
    // .scene particle systems are plain OGRE particle systems made from their
    // template; the engine's particle emitters are a different resource.
    try {
        const std::string name = readAttribute(element, "name", "");
        (void)readAttribute(element, "id", "");
        const std::string file = readAttribute(element, "file", "");
        Ogre::ParticleSystem* system = sceneManager->createParticleSystem(name, file);
        (parent ? parent : attachNode)->attachObject(system);
    } catch (const Ogre::Exception&) {
        log("Error creating a particle system!");
    }
}

void DotSceneLoader::readEnvironmentElement(const TiXmlElement* element) {
    if (const TiXmlElement* fog = child(element, "fog")) {
        // The engine's scene managers keep the fog they were created with, so
        // the values are read and applied nowhere.
        (void)readRealAttribute(fog, "expDensity", 0.001);
        (void)readRealAttribute(fog, "linearStart", 0);
        (void)readRealAttribute(fog, "linearEnd", 1);
        (void)readAttribute(fog, "mode", "");
        if (const TiXmlElement* colour = child(fog, "colourDiffuse")) (void)readColour(colour);
    }
    if (const TiXmlElement* sky = child(element, "skyBox")) {
        Ogre::Quaternion rotation = Ogre::Quaternion::IDENTITY;
        if (const TiXmlElement* e = child(sky, "rotation")) rotation = readQuaternion(e);
        sceneManager->setSkyBox(true, readAttribute(sky, "material", ""), Ogre::Real(readRealAttribute(sky, "distance", 5000)),
                                readBoolAttribute(sky, "drawFirst", true), rotation, groupName);
    }
    if (const TiXmlElement* sky = child(element, "skyDome")) {
        if (!sky->Attribute("material")) {
            log("Error: <skyDome> without a material, sky dome skipped");
        } else {
            Ogre::Quaternion rotation = Ogre::Quaternion::IDENTITY;
            if (const TiXmlElement* e = child(sky, "rotation")) rotation = readQuaternion(e);
            sceneManager->setSkyDome(true, sky->Attribute("material"), Ogre::Real(readRealAttribute(sky, "curvature", 10)),
                                     Ogre::Real(readRealAttribute(sky, "tiling", 8)),
                                     Ogre::Real(readRealAttribute(sky, "distance", 4000)),
                                     readBoolAttribute(sky, "drawFirst", true), rotation, 16, 16, -1, groupName);
        }
    }
    if (const TiXmlElement* sky = child(element, "skyPlane")) {
        // The plane's normal has no z attribute in the format: "planeZ" (default 0) completes it.
        Ogre::Plane plane;
        plane.normal = Ogre::Vector3(Ogre::Real(readRealAttribute(sky, "planeX", 0)), Ogre::Real(readRealAttribute(sky, "planeY", -1)),
                                     Ogre::Real(readRealAttribute(sky, "planeZ", 0)));
        plane.d = Ogre::Real(readRealAttribute(sky, "planeD", 5000));
        sceneManager->setSkyPlane(true, plane, readAttribute(sky, "material", ""), Ogre::Real(readRealAttribute(sky, "scale", 1000)),
                                  Ogre::Real(readRealAttribute(sky, "tiling", 10)), readBoolAttribute(sky, "drawFirst", true),
                                  Ogre::Real(readRealAttribute(sky, "bow", 0)), 1, 1, groupName);
    }
    if (const TiXmlElement* clipping = child(element, "clipping")) {
        (void)readRealAttribute(clipping, "near", 0);
        (void)readRealAttribute(clipping, "far", 1);
    }
    if (const TiXmlElement* ambient = child(element, "colourAmbient")) {
        sceneManager->setAmbientLight(readColour(ambient));
    }
}

std::vector<Ogre::AnimationState*> DotSceneLoader::readNodeAnimations(const TiXmlElement* animationsElement,
                                                                      Ogre::SceneManager* manager,
                                                                      Ogre::SceneNode* node,
                                                                      const std::string& animationName) {
    sceneManager = manager;
    std::vector<Ogre::AnimationState*> result;
    for (const TiXmlElement* e = animationsElement->FirstChildElement("animation"); e;
         e = e->NextSiblingElement("animation")) {
        Ogre::Animation* animation = readAnimationElement(e, animationName);
        readNodeTrack(e, animation, node);
        result.push_back(readAnimationState(e, sceneManager, animation));
    }
    return result;
}

Ogre::Animation* DotSceneLoader::readAnimationElement(const TiXmlElement* element, const std::string& animationName) {
    const std::string name = animationName.empty() ? readAttribute(element, "name", "") : animationName;
    if (sceneManager->hasAnimation(name)) return sceneManager->getAnimation(name);
    Ogre::Animation* animation = sceneManager->createAnimation(name, Ogre::Real(readRealAttribute(element, "length", 0)));
    animation->setInterpolationMode(readAttribute(element, "interpolationMode", "") == "spline"
                                        ? Ogre::Animation::IM_SPLINE
                                        : Ogre::Animation::IM_LINEAR);
    animation->setRotationInterpolationMode(readAttribute(element, "rotationInterpolationMode", "") == "spherical"
                                                ? Ogre::Animation::RIM_SPHERICAL
                                                : Ogre::Animation::RIM_LINEAR);
    return animation;
}

void DotSceneLoader::readNodeTrack(const TiXmlElement* element, Ogre::Animation* animation, Ogre::SceneNode* node) {
    const auto handle = static_cast<unsigned short>(animation->getNumNodeTracks() + 1);
    Ogre::NodeAnimationTrack* track = animation->createNodeTrack(handle, node);
    for (const TiXmlElement* key = element->FirstChildElement("keyframe"); key; key = key->NextSiblingElement("keyframe")) {
        Ogre::TransformKeyFrame* frame = track->createNodeKeyFrame(Ogre::Real(readRealAttribute(key, "time", 0)));
        for (const TiXmlElement* e = key->FirstChildElement(); e; e = e->NextSiblingElement()) {
            if (e->ValueStr() == "translation") {
                frame->setTranslate(readVector3(e));
            } else if (e->ValueStr() == "rotation") {
                frame->setRotation(readQuaternion(e));
            } else if (e->ValueStr() == "scale") {
                frame->setScale(readVector3(e));
            }
        }
    }
}

Ogre::AnimationState* DotSceneLoader::readAnimationState(const TiXmlElement* element, Ogre::SceneManager* manager,
                                                         Ogre::Animation* animation) {
    const std::string& name = animation->getName();
    Ogre::AnimationState* state =
        manager->hasAnimationState(name) ? manager->getAnimationState(name) : manager->createAnimationState(name);
    state->setEnabled(readBoolAttribute(element, "enable", false));
    state->setLoop(readBoolAttribute(element, "loop", true));
    return state;
}

std::vector<Ogre::AnimationState*> DotSceneLoader::ignoreAnimations(const TiXmlElement*, Ogre::SceneManager*,
                                                                    Ogre::SceneNode*, const std::string&) {
    return {};
}

}  // namespace qv::loader
