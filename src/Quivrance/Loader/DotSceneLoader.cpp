#include "Quivrance/Loader/DotSceneLoader.h"

#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "OgreChanges/LocatedNames.h"
#include "OgreChanges/ResourceGroups.h"
#include "Platform/Files/DataSizeBounds.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Loader/Checks/OpenedFileKind.h"
#include "Quivrance/Loader/Checks/ParticleImageCheck.h"
#include "Quivrance/Loader/ParticleQuota.h"
#include "Quivrance/Loader/SceneAttributes.h"
#include "Quivrance/Loader/SceneLog.h"
#include "Quivrance/Loader/SceneNames.h"
#include "Quivrance/Loader/SceneValues.h"

#include <Ogre.h>
#include <tinyxml.h>

#include <memory>
#include <new>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qv::loader {

namespace {

const char* const kPrefix = "[DotSceneLoader] ";
// Consequence text shared by duplicated entities, lights, cameras and particle systems: the
// existing object stays and the element is skipped.
const char* const kNotMade = "the first is kept, this one is not made";

void log(const std::string& message) { logSceneMessage(kPrefix + message); }

// The log is dropped: a scene the game's author got wrong is also said on
// the error stream, naming the file, or the level would just look wrong.
void reportSceneError(const std::string& sceneFile, const std::string& problem) {
    qv::core::reportDataError(sceneFile, problem);
}

// Null-tolerant lookup, so chained lookups on an absent element need no checks.
const TiXmlElement* child(const TiXmlElement* element, const char* name) {
    return element ? element->FirstChildElement(name) : nullptr;
}

// Names an object in messages, e.g. ("entity", "crate") gives "entity 'crate'" and ("entity", "")
// gives "unnamed entity".
std::string described(const char* kind, const std::string& name) {
    return name.empty() ? std::string("unnamed ") + kind : std::string(kind) + " '" + name + "'";
}

void reportMeshFileOutside(const std::string& sceneFile, const TiXmlElement* element,
                           const std::string& reason = "lies outside the game's data") {
    const std::string problem = "line " + std::to_string(element->Row()) + ": " +
                                described("entity", readAttribute(element, "name", "")) + ": its mesh file '" +
                                readAttribute(element, "meshFile", "") + "' " + reason + "; the entity is not made";
    log("Error: " + sceneFile + ": " + problem);
    reportSceneError(sceneFile, problem);
}

// An entity's mesh file is a name the scene chooses: one spelled to leave
// the game's data or to climb above its location (OgreChanges/LocatedNames.h)
// is not looked for (the archives would not give it either) and is said
// with the line of its element.
bool meshFileStaysInGame(const std::string& sceneFile, const TiXmlElement* element) {
    // An empty reason means the name can be located inside the game's data.
    const std::string reason = qv::ogre::unlocatableNameReason(readAttribute(element, "meshFile", ""));
    if (reason.empty()) return true;
    reportMeshFileOutside(sceneFile, element, reason);
    return false;
}

// An entity that could not be made. A mesh file that a folder of the game
// has only through a symbolic link leading out of it is out of reach rather
// than missing, and is said as one spelled to leave.
void reportEntityError(const std::string& sceneFile, const TiXmlElement* element, const Ogre::Exception& error) {
    log("Error loading an entity!");
    // Only a missing file that a folder reaches through an outward link is reworded; any other
    // OGRE error is reported with OGRE's own description.
    if (dynamic_cast<const Ogre::FileNotFoundException*>(&error) &&
        qv::ogre::someFolderLocationReachesOutside(readAttribute(element, "meshFile", ""))) {
        reportMeshFileOutside(sceneFile, element);
        return;
    }
    reportSceneError(sceneFile, described("entity", readAttribute(element, "name", "")) + ": " + error.getDescription());
}

// Any other text, including an absent attribute, gives the parent space.
Ogre::Node::TransformSpace transformSpaceOf(const std::string& text) {
    if (text == "local") return Ogre::Node::TS_LOCAL;
    if (text == "world") return Ogre::Node::TS_WORLD;
    return Ogre::Node::TS_PARENT;
}

// Scales multiply down the tree: each within reach, several together can
// overflow, and a box scaled to infinity turns into NaN, on which OGRE
// asserts. `scale` is the one `node` would take.
std::string scaleWithParentsProblem(const Ogre::Node* node, const Ogre::Vector3& scale) {
    const Ogre::Node* parent = node->getParent();
    // A node without a parent has nothing to multiply with, so its own scale is judged alone by
    // its caller.
    if (!parent) return "";
    const Ogre::Vector3& above = parent->_getDerivedScale();
    const std::string problem =
        componentsProblem({double(above.x) * scale.x, double(above.y) * scale.y, double(above.z) * scale.z});
    if (problem.empty()) return "";
    // The message shows the node's own scale, not the product, since that is what the scene wrote.
    return componentsText({scale.x, scale.y, scale.z}) + " with its parents' scales: " + problem;
}

}  // namespace

// Keeps only the last path component, turning backslashes into slashes first so both separators
// count: "levels\\a\\b.scene" gives "b.scene"; the resource group then finds the file by that
// name.
std::string sceneBaseName(const std::string& fileName) {
    std::string name = fileName;
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// An empty problem accepts; otherwise the problem is logged and reported and false is returned, so
// callers skip the setter and the object keeps the value it already had.
bool DotSceneLoader::accepted(const std::string& what, const std::string& problem) const {
    if (problem.empty()) return true;
    log("Error: " + sceneFile + ": " + what + ": " + problem + "; not applied");
    reportSceneError(sceneFile, what + ": " + problem + "; not applied");
    return false;
}

bool DotSceneLoader::readCheckedVector(const TiXmlElement* element, const std::string& what, Ogre::Vector3& value) const {
    // The value is written even when it is then rejected, so callers use it only on a true result.
    value = readVector3(element);
    return accepted(what, vectorProblem(value));
}

bool DotSceneLoader::readCheckedRotation(const TiXmlElement* element, const std::string& what,
                                         Ogre::Quaternion& value) const {
    value = readQuaternion(element);
    return accepted(what, rotationProblem(value));
}

// The load number tells apart two loads of the same file, which share file name and rows.
SceneOrigin DotSceneLoader::originOf(const TiXmlElement* element) const {
    return {sceneFile, element->Row(), loadNumber};
}

// Only loadSceneActors installs readActorEntity, so the entity reader identifies an actor load.
bool DotSceneLoader::loadsActors() const { return entityReader == &DotSceneLoader::readActorEntity; }

void DotSceneLoader::reportSecondName(const std::string& what, const TiXmlElement* element,
                                      const Ogre::UserObjectBindings& first, const std::string& consequence) const {
    // A cut-scene loads its scene each time it plays, and what no node
    // holds (its camera) outlives the play: met again, it is no second.
    const SceneOrigin* firstOrigin = sceneOriginOf(first);
    // Stays silent only for an actor load meeting an object made by an earlier load from the very
    // same file and row: a camera made at row 30 in load 3 and met again at row 30 in load 5 is
    // not reported; one at row 31 would be.
    if (loadsActors() && firstOrigin && firstOrigin->load != loadNumber && firstOrigin->file == sceneFile &&
        firstOrigin->line == element->Row())
        return;
    // The first origin can be null for an object that carries no origin mark; it is handed on as
    // it is.
    const std::string problem = definedTwiceText(what, originOf(element), firstOrigin) + "; " + consequence;
    log("Error: " + sceneFile + ": " + problem);
    reportSceneError(sceneFile, problem);
}

// Each of position, rotation and scale is optional; setInitialState follows each one, even a
// rejected one, so the node's initial state ends up holding whatever transform it has after the
// last element present.
void DotSceneLoader::readInitialTransform(Ogre::SceneNode* node, const TiXmlElement* element, const std::string& what) {
    Ogre::Vector3 vector;
    Ogre::Quaternion rotation;
    if (const TiXmlElement* e = child(element, "position")) {
        if (readCheckedVector(e, what + " position", vector)) node->setPosition(vector);
        node->setInitialState();
    }
    if (const TiXmlElement* e = child(element, "rotation")) {
        if (readCheckedRotation(e, what + " rotation", rotation)) node->setOrientation(rotation);
        node->setInitialState();
    }
    if (const TiXmlElement* e = child(element, "scale")) {
        // The scale is judged against the parent's derived scale, so the node must already hang
        // under its parent when this runs.
        if (readCheckedVector(e, what + " scale", vector) &&
            accepted(what + " scale", scaleWithParentsProblem(node, vector)))
            node->setScale(vector);
        node->setInitialState();
    }
}

// A plain loader reads entities as decor and builds node animations; the flags become each
// entity's visibility flags and light mask.
DotSceneLoader::DotSceneLoader(std::int32_t flags)
    : objectFlags(flags), entityReader(&DotSceneLoader::readDecorEntity),
      animationsReader(&DotSceneLoader::readNodeAnimations) {}

DotSceneLoader::~DotSceneLoader() = default;

std::vector<Ogre::AnimationState*> DotSceneLoader::loadScene(const std::string& sceneName,
                                                             const std::string& group,
                                                             Ogre::SceneManager* manager, Ogre::SceneNode* attach,
                                                             const std::string& prefix) {
    // One counter for all loaders, so every loadScene call gets a number above any earlier one,
    // starting at 1.
    static unsigned loads = 0;
    loadNumber = ++loads;
    groupName = group;
    sceneManager = manager;
    namePrefix = prefix;
    sceneFile = sceneName;
    // The static and movable name lists describe only the current load.
    staticEntityNames.clear();
    movableEntityNames.clear();

    std::string text;
    try {
        Ogre::DataStreamPtr stream = [&] {
            // The ReadingAs guard lives only inside the lambda, so it covers the opening and ends
            // before the size check and reading.
            const ReadingAs scene(OpenedFileKind::OwnCheck);
            return qv::ogre::openResource(sceneBaseName(sceneName), groupName, true);
        }();
        // Judged by its size as opened, before any of it is read, whatever its name.
        const std::string past = qv::platform::sizePastBoundText(stream->size(), qv::platform::DataKind::Scene);
        if (!past.empty()) {
            stream->close();
            reportSceneError(sceneName, past + "; the scene is not loaded");
            return {};
        }
        text = stream->getAsString();
        stream->close();
    } catch (const std::bad_alloc&) {
        reportSceneError(sceneName, qv::platform::memoryRanOutText("reading it into memory") + "; the scene is not loaded");
        return {};
    } catch (const Ogre::Exception& error) {
        log("Error creating TiXmlDocument");
        reportSceneError(sceneName, "the scene cannot be read: " + error.getDescription());
        return {};
    } catch (...) {
        log("Error creating TiXmlDocument");
        reportSceneError(sceneName, "the scene cannot be read");
        return {};
    }
    auto document = std::make_unique<TiXmlDocument>();
    try {
        qv::core::parseXml(*document, text, sceneName);
    } catch (const qv::platform::DataFileRefused& refused) {
        reportSceneError(sceneName, refused.reason() + "; the scene is not loaded");
        return {};
    } catch (const std::runtime_error& error) {
        log(std::string("Error: ") + error.what());
        reportSceneError(sceneName, error.what());
        return {};
    }
    // Parse errors that TinyXML only records, rather than throws, are caught here.
    if (document->Error()) {
        log("The TiXmlDocument reported an error");
        reportSceneError(sceneName, qv::core::xmlErrorText(*document) + "; the scene is not loaded");
        return {};
    }
    const TiXmlElement* root = document->RootElement();
    // The root must be named exactly "scene", letter case counting.
    if (!root || root->ValueStr() != "scene") {
        log("Error: Invalid .scene File. Missing <scene>");
        reportSceneError(sceneName, "the root element is not <scene>; the scene is not loaded");
        return {};
    }
    // Set only once the file has passed every check; a null attach node means the manager's root
    // node.
    attachNode = attach ? attach : sceneManager->getRootSceneNode();
    return readSceneElement(root);
}

std::vector<std::string> DotSceneLoader::loadSceneActors(const std::set<std::string>& names,
                                                         const std::string& group, const std::string& sceneName,
                                                         Ogre::SceneManager* manager, Ogre::SceneNode* attach) {
    // A fresh loader per call, so its lists start empty and createdEntityNames holds only what
    // this call made.
    DotSceneLoader loader(2);
    loader.actorNames = names;
    loader.entityReader = &DotSceneLoader::readActorEntity;
    loader.animationsReader = &DotSceneLoader::ignoreAnimations;
    // The scene's own name is the prefix, so actor "hero" of "intro.scene" becomes entity
    // "intro.scenehero".
    loader.loadScene(sceneName, group, manager, attach, sceneName);
    return loader.createdEntityNames;
}

namespace {

// Walks up from node itself, so a node counts as within itself.
bool isWithin(const Ogre::Node* node, const Ogre::Node* top) {
    for (; node; node = node->getParent())
        if (node == top) return true;
    return false;
}

// Destroys the node's children and attached objects, but gives an object
// that joined from another load (SceneNames.h) back to its home node when
// that lies outside what is destroyed.
void destroyContentsBelow(Ogre::SceneManager* manager, Ogre::SceneNode* node, const Ogre::SceneNode* top) {
    // Children are emptied first, so every object below is dealt with by the loop further down
    // while its node still exists.
    for (Ogre::Node* childNode : node->getChildren()) {
        destroyContentsBelow(manager, static_cast<Ogre::SceneNode*>(childNode), top);
    }
    node->removeAndDestroyAllChildren();
    // The count is taken up front and index 0 detached each time, since each detach shortens the
    // list.
    for (std::size_t count = node->numAttachedObjects(); count > 0; --count) {
        Ogre::MovableObject* object = node->detachObject(static_cast<unsigned short>(0));
        Ogre::SceneNode* home = homeNodeOf(object->getUserObjectBindings());
        // A home inside the destroyed part goes with it, so the object is destroyed as well.
        if (home && !isWithin(home, top)) {
            home->attachObject(object);
            // Hiding the node it sat on hid it too: it takes its own load's
            // state, shown while that load's node is in the scene.
            object->setVisible(home->getParent() != nullptr);
        } else {
            manager->destroyMovableObject(object);
        }
    }
}

// Objects below the node that joined it from a load whose attach node is
// out of the scene (a hidden decor's) are made invisible again.
void hideObjectsOfHiddenLoads(Ogre::SceneNode* node) {
    // A home node without a parent belongs to a load that is out of the scene.
    for (Ogre::MovableObject* object : node->getAttachedObjects()) {
        const Ogre::SceneNode* home = homeNodeOf(object->getUserObjectBindings());
        if (home && !home->getParent()) object->setVisible(false);
    }
    for (Ogre::Node* childNode : node->getChildren())
        hideObjectsOfHiddenLoads(static_cast<Ogre::SceneNode*>(childNode));
}

}  // namespace

// The cascade shows every object below, including those of hidden loads, so those are hidden again
// afterwards; the order matters.
void DotSceneLoader::showNodeContents(Ogre::SceneNode* node) {
    node->setVisible(true, true);
    hideObjectsOfHiddenLoads(node);
}

void DotSceneLoader::destroyNodeContents(Ogre::SceneManager* manager, Ogre::SceneNode* node) {
    // A null node does nothing; the node itself is kept, and passing it as the top makes any home
    // node below it count as destroyed.
    if (node) destroyContentsBelow(manager, node, node);
}

Ogre::MovableObject* DotSceneLoader::JoinedObject::inScene(Ogre::SceneManager* manager) const {
    // A script may have destroyed it: only the same object of that name counts.
    return manager->hasMovableObject(name, type) && manager->getMovableObject(name, type) == object ? object : nullptr;
}

void DotSceneLoader::destroyJoinedObjects(Ogre::SceneManager* manager, const std::vector<JoinedObject>& objects) {
    // Objects no longer in the manager are skipped rather than destroyed twice.
    for (const JoinedObject& joined : objects)
        if (Ogre::MovableObject* object = joined.inScene(manager)) manager->destroyMovableObject(object);
}

void DotSceneLoader::collectLights(Ogre::SceneManager* manager, Ogre::SceneNode* node,
                                   std::vector<Ogre::Light*>& lights) {
    if (!node) return;
    // An attached object is recognised as a light by finding its name among the manager's lights.
    for (Ogre::MovableObject* object : node->getAttachedObjects()) {
        if (manager->hasLight(object->getName())) lights.push_back(manager->getLight(object->getName()));
    }
    for (Ogre::Node* childNode : node->getChildren()) {
        collectLights(manager, static_cast<Ogre::SceneNode*>(childNode), lights);
    }
}

std::vector<Ogre::AnimationState*> DotSceneLoader::readSceneElement(const TiXmlElement* element) {
    // The header attributes are optional and are only logged.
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
    // Only the animation states from <nodes> are returned; only the first top-level <light> and
    // <camera> are read.
    if (const TiXmlElement* nodes = child(element, "nodes")) result = readNodesElement(nodes);
    if (const TiXmlElement* environment = child(element, "environment")) readEnvironmentElement(environment);
    if (const TiXmlElement* light = child(element, "light")) readLightElement(light, nullptr);
    // With no parent, the top-level light is attached to the attach node and the top-level camera
    // stays unattached.
    if (const TiXmlElement* camera = child(element, "camera")) readCameraElement(camera, nullptr);
    return result;
}

std::vector<Ogre::AnimationState*> DotSceneLoader::readNodesElement(const TiXmlElement* element) {
    std::vector<Ogre::AnimationState*> result;
    for (const TiXmlElement* node = element->FirstChildElement("node"); node; node = node->NextSiblingElement("node")) {
        std::vector<Ogre::AnimationState*> states = readNodeElement(node, nullptr);
        result.insert(result.end(), states.begin(), states.end());
    }
    // The transform of <nodes> goes to the attach node, after the nodes below it were read.
    readInitialTransform(attachNode, element, "nodes");
    return result;
}

std::vector<Ogre::AnimationState*> DotSceneLoader::readNodeElement(const TiXmlElement* element,
                                                                   Ogre::SceneNode* parent) {
    if (!parent) parent = attachNode;
    std::vector<Ogre::AnimationState*> result;
    // The prefix is empty for decor loads, so an unnamed element there gives an anonymous node and
    // is never matched against an existing one.
    const std::string fullName = namePrefix + readAttribute(element, "name", "");
    Ogre::SceneNode* node = nullptr;
    bool joinsAnotherLoad = false;
    if (!fullName.empty() && sceneManager->hasSceneNode(fullName)) {
        // A repeated name reuses the node: only its objects are added. Said
        // for a name the scene gives, unless an earlier load of actors made
        // the node (cut-scenes load their scene again).
        node = sceneManager->getSceneNode(fullName);
        // The origin mark may be absent, or come from an earlier load.
        const SceneOrigin* first = sceneOriginOf(node->getUserObjectBindings());
        // Reported only when the element itself gives a name, and, in an actor load, only when the
        // node was made by this same load.
        if (!readAttribute(element, "name", "").empty() && (!loadsActors() || (first && first->load == loadNumber)))
            reportSecondName(described("node", fullName), element, node->getUserObjectBindings(),
                             "the first is kept, this one's objects join it and the rest of it is left out");
        // In a decor load, a node from another load or without a mark lends itself to this
        // element's objects; actor loads never join.
        joinsAnotherLoad = !loadsActors() && (!first || first->load != loadNumber);
    } else {
        // A reused node keeps its transform, targets, child nodes and animations; only the objects
        // below are read for it.
        node = fullName.empty() ? parent->createChildSceneNode()
                                : parent->createChildSceneNode(fullName, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
        // Marked before its children are read, so duplicates among them can be reported against
        // it.
        markSceneOrigin(node->getUserObjectBindings(), originOf(element));
        (void)readAttribute(element, "id", "");
        (void)readAttribute(element, "isTarget", "");
        readInitialTransform(node, element, described("node", fullName));
        if (const TiXmlElement* look = child(element, "lookTarget")) readLookTarget(node, look);
        if (const TiXmlElement* track = child(element, "trackTarget")) readTrackTarget(node, track);
        for (const TiXmlElement* c = element->FirstChildElement("node"); c; c = c->NextSiblingElement("node")) {
            std::vector<Ogre::AnimationState*> states = readNodeElement(c, node);
            result.insert(result.end(), states.begin(), states.end());
        }
        if (const TiXmlElement* animations = child(element, "animations")) {
            // The state list from the child nodes is replaced by this node's animation states.
            result = (this->*animationsReader)(animations, sceneManager, node, std::string());
            // Runs after the animations reader, also when that reader returns nothing.
            resetAnimatedNodeInitialState(node);
        }
    }
    // New objects are appended, so this count separates them from those the node already had.
    const std::size_t attachedBefore = node->numAttachedObjects();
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
    if (joinsAnotherLoad) {
        // Objects attach at the end: those from attachedBefore on are this element's.
        for (std::size_t i = attachedBefore; i < node->numAttachedObjects(); ++i) {
            Ogre::MovableObject* object = node->getAttachedObject(static_cast<unsigned short>(i));
            // Records this load's attach node as the object's home, for destroyNodeContents and
            // showNodeContents.
            markHomeNode(object->getUserObjectBindings(), attachNode);
            // Name, type and pointer are kept so destroyJoinedObjects can check that the object
            // still exists before destroying it.
            joinedObjects.push_back({object->getName(), object->getMovableType(), object});
        }
    }
    return result;
}

// Keeps the node's current transform but records the identity as its initial state, the state OGRE
// resets a node to before applying keyframes.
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
        // relativeTo "local" or "world" selects that space; anything else, or none, gives the
        // parent space.
        const Ogre::Node::TransformSpace space = transformSpaceOf(readAttribute(element, "relativeTo", ""));
        const TiXmlElement* position = child(element, "position");
        const std::string what = "lookTarget of " + described("node", node->getName());
        // The direction defaults to -Z; a rejected localDirection abandons the whole look target.
        Ogre::Vector3 direction = Ogre::Vector3::NEGATIVE_UNIT_Z;
        if (const TiXmlElement* e = child(element, "localDirection")) {
            if (!readCheckedVector(e, what + " localDirection", direction)) return;
        }
        // A named node gives the target; its position is then not read.
        Ogre::Vector3 target = Ogre::Vector3::ZERO;
        if (!nodeName.empty()) {
            // The node name is used as written, without the load's prefix; an unknown name makes
            // getSceneNode throw, which is reported below.
            target = sceneManager->getSceneNode(nodeName)->_getDerivedPosition();
        } else if (!position) {
            return;  // nothing to look at
        } else if (!readCheckedVector(position, what + " position", target)) {
            return;
        }
        // lookAt runs once, while loading; it does not follow the target afterwards.
        node->lookAt(target, space, direction);
    } catch (const Ogre::Exception& error) {
        log("Error processing a look target!");
        reportSceneError(sceneFile, "lookTarget of " + described("node", node->getName()) + ": " + error.getDescription());
    }
}

void DotSceneLoader::readTrackTarget(Ogre::SceneNode* node, const TiXmlElement* element) {
    try {
        const std::string nodeName = readAttribute(element, "nodeName", "");
        const std::string what = "trackTarget of " + described("node", node->getName());
        Ogre::Vector3 direction = Ogre::Vector3::NEGATIVE_UNIT_Z;
        if (const TiXmlElement* e = child(element, "localDirection")) {
            if (!readCheckedVector(e, what + " localDirection", direction)) return;
        }
        Ogre::Vector3 offset = Ogre::Vector3::ZERO;
        if (const TiXmlElement* e = child(element, "offset")) {
            if (!readCheckedVector(e, what + " offset", offset)) return;
        }
        // The name is used as written; an empty or unknown name throws and is reported below
        // instead of tracking.
        Ogre::SceneNode* target = sceneManager->getSceneNode(nodeName);
        // Auto-tracking keeps turning the node toward the target, with the offset and local
        // direction read above.
        node->setAutoTracking(true, target, direction, offset);
    } catch (const Ogre::Exception& error) {
        log("Error processing a track target!");
        reportSceneError(sceneFile, "trackTarget of " + described("node", node->getName()) + ": " + error.getDescription());
    }
}

Ogre::Entity* DotSceneLoader::createEntity(const TiXmlElement* element, const std::string& fullName,
                                           Ogre::SceneNode* node) {
    const std::string meshFile = readAttribute(element, "meshFile", "");
    const std::string materialFile = readAttribute(element, "materialFile", "");
    const bool castShadows = readBoolAttribute(element, "castShadows", true);
    // The mesh is loaded first with static write-only vertex and index buffers, both with shadow
    // copies, before createEntity needs it.
    Ogre::MeshManager::getSingleton().load(meshFile, groupName, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY,
                                           Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true, true);
    Ogre::Entity* entity = sceneManager->createEntity(fullName, meshFile, groupName);
    // Marked as soon as it exists, so a later duplicate name can be reported against this element.
    markSceneOrigin(entity->getUserObjectBindings(), originOf(element));
    try {
        node->attachObject(entity);
        entity->setCastShadows(castShadows);
        // The loader's flags serve both as visibility flags and as light mask.
        entity->setVisibilityFlags(static_cast<Ogre::uint32>(objectFlags));
        entity->setLightMask(static_cast<Ogre::uint32>(objectFlags));
        if (!materialFile.empty()) {
            // OGRE would only log the name and draw the entity white.
            if (Ogre::MaterialManager::getSingleton().getByName(materialFile, groupName))
                entity->setMaterialName(materialFile, groupName);
            else
                reportSceneError(sceneFile, described("entity", readAttribute(element, "name", "")) + ": material '" +
                                                materialFile + "' is not in the game's data; the mesh's own "
                                                "materials are kept");
        }
    } catch (...) {
        // Half-set-up entities are not left in the scene.
        if (entity->isAttached()) entity->detachFromParent();
        sceneManager->destroyEntity(entity);
        // Rethrown after cleanup so the caller reports the failure.
        throw;
    }
    return entity;
}

// Entity names take no prefix in decor loads; an Ogre exception anywhere leaves the entity out and
// is reported with reportEntityError.
void DotSceneLoader::readDecorEntity(const TiXmlElement* element, Ogre::SceneNode* node) {
    try {
        const std::string name = readAttribute(element, "name", "");
        (void)readAttribute(element, "id", "");
        const bool isStatic = readBoolAttribute(element, "static", false);
        // Checked before loading, so a mesh named outside the game's data is never looked for.
        if (!meshFileStaysInGame(sceneFile, element)) return;
        Ogre::MeshManager::getSingleton().load(readAttribute(element, "meshFile", ""), groupName,
                                               Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY,
                                               Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true, true);
        Ogre::MovableObject* entity = nullptr;
        // An existing entity is reused unchanged, yet it is still listed below and its user data
        // is still set from this element.
        if (sceneManager->hasEntity(name)) {
            // Already there (listed twice): take it unchanged.
            entity = sceneManager->getEntity(name);
            reportSecondName(described("entity", name), element, entity->getUserObjectBindings(),
                             kNotMade);
        } else {
            entity = createEntity(element, name, node);
        }
        (isStatic ? staticEntityNames : movableEntityNames).push_back(name);
        if (const TiXmlElement* user = child(element, "userDataReference")) {
            if (const char* id = user->Attribute("id")) {
                // The reference id is stored on the entity as a std::string.
                entity->getUserObjectBindings().setUserAny(Ogre::Any(std::string(id)));
            }
        }
    } catch (const Ogre::Exception& error) {
        reportEntityError(sceneFile, element, error);
    }
}

void DotSceneLoader::readActorEntity(const TiXmlElement* element, Ogre::SceneNode* node) {
    try {
        const std::string name = readAttribute(element, "name", "");
        (void)readAttribute(element, "id", "");
        const bool isStatic = readBoolAttribute(element, "static", false);
        // Entities not asked for are not made but are still listed as static or movable.
        if (actorNames.count(name)) {
            const std::string fullName = namePrefix + name;
            if (sceneManager->hasEntity(fullName)) {
                // Made by an earlier load of these actors, or named twice in this one.
                const Ogre::UserObjectBindings& first = sceneManager->getEntity(fullName)->getUserObjectBindings();
                const SceneOrigin* origin = sceneOriginOf(first);
                // An entity from an earlier load of the same actors is taken silently; only a name
                // given twice in this load is reported.
                if (origin && origin->load == loadNumber)
                    reportSecondName(described("entity", name), element, first, kNotMade);
            } else {
                if (!meshFileStaysInGame(sceneFile, element)) return;
                Ogre::Entity* entity = createEntity(element, fullName, node);
                // The unprefixed name is returned to the caller of loadSceneActors.
                createdEntityNames.push_back(name);
                if (const TiXmlElement* user = child(element, "userDataReference")) {
                    if (const char* id = user->Attribute("id")) {
                        entity->getUserObjectBindings().setUserAny(Ogre::Any(std::string(id)));
                    }
                }
            }
        }
        (isStatic ? staticEntityNames : movableEntityNames).push_back(name);
    } catch (const Ogre::Exception& error) {
        reportEntityError(sceneFile, element, error);
    }
}

void DotSceneLoader::readLightElement(const TiXmlElement* element, Ogre::SceneNode* parent) {
    const std::string name = readAttribute(element, "name", "");
    (void)readAttribute(element, "id", "");
    // Light names take no prefix; a duplicate is reported and the element skipped before anything
    // is changed.
    if (sceneManager->hasLight(name)) {
        reportSecondName(described("light", name), element,
                         sceneManager->getLight(name)->getUserObjectBindings(), kNotMade);
        return;
    }
    Ogre::Light* light = sceneManager->createLight(name);
    markSceneOrigin(light->getUserObjectBindings(), originOf(element));
    (parent ? parent : attachNode)->attachObject(light);

    const std::string type = readAttribute(element, "type", "");
    // "radPoint" is read as a point light; an unknown or absent type leaves the light's default
    // type.
    if (type == "point" || type == "radPoint") {
        light->setType(Ogre::Light::LT_POINT);
    } else if (type == "directional") {
        light->setType(Ogre::Light::LT_DIRECTIONAL);
    } else if (type == "spot") {
        light->setType(Ogre::Light::LT_SPOTLIGHT);
    }
    light->setVisible(readBoolAttribute(element, "visible", true));
    light->setCastShadows(readBoolAttribute(element, "castShadows", true));

    const std::string what = described("light", name);
    Ogre::Vector3 vector;
    if (const TiXmlElement* e = child(element, "position")) {
        // Position and normal are relative to the node the light hangs on.
        if (readCheckedVector(e, what + " position", vector)) light->setPosition(vector);
    }
    if (const TiXmlElement* e = child(element, "normal")) {
        if (readCheckedVector(e, what + " normal", vector)) light->setDirection(vector);
    }
    if (const TiXmlElement* e = child(element, "colourDiffuse")) {
        const Ogre::ColourValue colour = readColour(e);
        if (accepted(what + " colourDiffuse", colourProblem(colour))) light->setDiffuseColour(colour);
    }
    if (const TiXmlElement* e = child(element, "colourSpecular")) {
        const Ogre::ColourValue colour = readColour(e);
        if (accepted(what + " colourSpecular", colourProblem(colour))) light->setSpecularColour(colour);
    }
    if (const TiXmlElement* e = child(element, "lightRange")) {
        const double inner = readRealAttribute(e, "inner", 0), outer = readRealAttribute(e, "outer", 0);
        const double falloff = readRealAttribute(e, "falloff", 1);
        // Inner and outer angles are limited to ±360 and the falloff to the scene magnitude; the
        // chain stops at the first rejection, so inner 400 leaves the range unchanged and outer
        // and falloff unjudged.
        if (accepted(what + " lightRange inner", realProblem(inner, -360, 360)) &&
            accepted(what + " lightRange outer", realProblem(outer, -360, 360)) &&
            accepted(what + " lightRange falloff", realProblem(falloff, -kMaxSceneMagnitude, kMaxSceneMagnitude))) {
            light->setSpotlightRange(Ogre::Angle(Ogre::Real(inner)), Ogre::Angle(Ogre::Real(outer)), Ogre::Real(falloff));
        }
    }
    if (const TiXmlElement* e = child(element, "lightAttenuation")) {
        const double range = readRealAttribute(e, "range", 0), constant = readRealAttribute(e, "constant", 0);
        const double linear = readRealAttribute(e, "linear", 0), quadratic = readRealAttribute(e, "quadratic", 0);
        // Attenuation terms must not be negative; the first rejected term keeps all four
        // unchanged.
        if (accepted(what + " lightAttenuation range", realProblem(range, 0, kMaxSceneMagnitude)) &&
            accepted(what + " lightAttenuation constant", realProblem(constant, 0, kMaxSceneMagnitude)) &&
            accepted(what + " lightAttenuation linear", realProblem(linear, 0, kMaxSceneMagnitude)) &&
            accepted(what + " lightAttenuation quadratic", realProblem(quadratic, 0, kMaxSceneMagnitude))) {
            light->setAttenuation(Ogre::Real(range), Ogre::Real(constant), Ogre::Real(linear), Ogre::Real(quadratic));
        }
    }
    // The light mask comes from lightGroup, parsed from its leading digits, with "2" when absent.
    light->setLightMask(static_cast<Ogre::uint32>(parseLeadingInteger(readAttribute(element, "lightGroup", "2").c_str())));
}

void DotSceneLoader::readCameraElement(const TiXmlElement* element, Ogre::SceneNode* parent) {
    const std::string name = readAttribute(element, "name", "");
    (void)readAttribute(element, "id", "");
    // fov is in degrees, e.g. 45 becomes about 0.785 radians for setFOVy.
    const double fov = readRealAttribute(element, "fov", 45);
    const double aspectRatio = readRealAttribute(element, "aspectRatio", 1.3333);
    const std::string projection = readAttribute(element, "projectionType", "perspective");

    // A camera is also a renderable, which has bindings of its own.
    auto bindingsOf = [](Ogre::Camera* camera) -> Ogre::UserObjectBindings& {
        return static_cast<Ogre::MovableObject*>(camera)->getUserObjectBindings();
    };
    if (sceneManager->hasCamera(name)) {
        reportSecondName(described("camera", name), element, bindingsOf(sceneManager->getCamera(name)),
                         kNotMade);
        return;
    }
    Ogre::Camera* camera = sceneManager->createCamera(name);
    markSceneOrigin(bindingsOf(camera), originOf(element));
    // Only a camera inside a node is attached; a top-level one stays detached.
    if (parent) parent->attachObject(camera);
    const std::string what = described("camera", name);
    // The fov must lie strictly between 0 and 180 degrees.
    if (accepted(what + " fov", realProblem(fov, 1e-6, 180 - 1e-6))) {
        camera->setFOVy(Ogre::Radian(Ogre::Real(fov * Ogre::Math::PI / 180.0)));
    }
    if (accepted(what + " aspectRatio", positiveProblem(aspectRatio))) camera->setAspectRatio(Ogre::Real(aspectRatio));
    // Any other projection type keeps the camera's own one.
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
            if (accepted(what + " clipping near", positiveProblem(nearClip)))
                camera->setNearClipDistance(Ogre::Real(nearClip));
        } else {
            // A non-positive near distance is only logged, not reported as a data error.
            log("Camera '" + name + "': near clip distance must be positive, kept " +
                Ogre::StringConverter::toString(camera->getNearClipDistance()));
        }
        // 0 is a far clip at infinity; any other must lie beyond the near one.
        const double farClip = readRealAttribute(clipping, "far", 0);
        // The far distance is judged against the near distance the camera has after the step
        // above: with near 0.5, a far of 0.2 is rejected and the old far kept.
        if (farClip == 0 || accepted(what + " clipping far", realProblem(farClip, camera->getNearClipDistance(),
                                                                          kMaxSceneMagnitude))) {
            camera->setFarClipDistance(Ogre::Real(farClip));
        }
    }
    Ogre::Vector3 position;
    Ogre::Quaternion rotation;
    if (const TiXmlElement* e = child(element, "position")) {
        // Position and rotation are set on the camera itself, relative to its node when attached.
        if (readCheckedVector(e, what + " position", position)) camera->setPosition(position);
    }
    if (const TiXmlElement* e = child(element, "rotation")) {
        if (readCheckedRotation(e, what + " rotation", rotation)) camera->setOrientation(rotation);
    }
}

void DotSceneLoader::readParticleSystemElement(const TiXmlElement* element, Ogre::SceneNode* parent) {
    // .scene particle systems are plain OGRE particle systems made from their
    // template; the engine's particle emitters are a different resource.
    try {
        // Particle system names take no prefix; the file attribute names the template, and an
        // unknown one throws and is reported below.
        const std::string name = readAttribute(element, "name", "");
        (void)readAttribute(element, "id", "");
        const std::string file = readAttribute(element, "file", "");
        if (sceneManager->hasParticleSystem(name)) {
            reportSecondName(described("particle system", name), element,
                             sceneManager->getParticleSystem(name)->getUserObjectBindings(), kNotMade);
            return;
        }
        Ogre::ParticleSystem* system = sceneManager->createParticleSystem(name, file);
        markSceneOrigin(system->getUserObjectBindings(), originOf(element));
        // The quota is limited and imageless affectors removed before the system is attached.
        limitParticleQuota(*system, "scene " + sceneFile);
        leaveOutAffectorsWithoutImage(*system, "scene " + sceneFile);
        (parent ? parent : attachNode)->attachObject(system);
    } catch (const Ogre::Exception& error) {
        log("Error creating a particle system!");
        reportSceneError(sceneFile, described("particle system", readAttribute(element, "name", "")) + ": " +
                                        error.getDescription());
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
        const double distance = readRealAttribute(sky, "distance", 5000);
        const TiXmlElement* e = child(sky, "rotation");
        // A missing rotation passes; a present one must be valid, and the distance positive, for
        // the sky box to be set.
        if ((!e || readCheckedRotation(e, "skyBox rotation", rotation)) &&
            accepted("skyBox distance", positiveProblem(distance))) {
            sceneManager->setSkyBox(true, readAttribute(sky, "material", ""), Ogre::Real(distance),
                                    readBoolAttribute(sky, "drawFirst", true), rotation, groupName);
        }
    }
    if (const TiXmlElement* sky = child(element, "skyDome")) {
        if (!sky->Attribute("material")) {
            // A sky dome without a material is only logged, not reported as a data error.
            log("Error: <skyDome> without a material, sky dome skipped");
        } else {
            Ogre::Quaternion rotation = Ogre::Quaternion::IDENTITY;
            const double curvature = readRealAttribute(sky, "curvature", 10), tiling = readRealAttribute(sky, "tiling", 8);
            const double distance = readRealAttribute(sky, "distance", 4000);
            const TiXmlElement* e = child(sky, "rotation");
            if ((!e || readCheckedRotation(e, "skyDome rotation", rotation)) &&
                accepted("skyDome curvature", realProblem(curvature, -kMaxSceneMagnitude, kMaxSceneMagnitude)) &&
                accepted("skyDome tiling", realProblem(tiling, -kMaxSceneMagnitude, kMaxSceneMagnitude)) &&
                accepted("skyDome distance", positiveProblem(distance))) {
                // The dome is built with 16 by 16 segments and -1 for the kept y segments.
                sceneManager->setSkyDome(true, sky->Attribute("material"), Ogre::Real(curvature), Ogre::Real(tiling),
                                         Ogre::Real(distance), readBoolAttribute(sky, "drawFirst", true), rotation, 16,
                                         16, -1, groupName);
            }
        }
    }
    if (const TiXmlElement* sky = child(element, "skyPlane")) {
        // The plane's normal has no z attribute in the format: "planeZ" (default 0) completes it.
        Ogre::Plane plane;
        // Defaults give a normal of (0, -1, 0) at distance 5000.
        plane.normal = Ogre::Vector3(Ogre::Real(readRealAttribute(sky, "planeX", 0)), Ogre::Real(readRealAttribute(sky, "planeY", -1)),
                                     Ogre::Real(readRealAttribute(sky, "planeZ", 0)));
        const double d = readRealAttribute(sky, "planeD", 5000), scale = readRealAttribute(sky, "scale", 1000);
        const double tiling = readRealAttribute(sky, "tiling", 10), bow = readRealAttribute(sky, "bow", 0);
        plane.d = Ogre::Real(d);
        std::string normalProblem = vectorProblem(plane.normal);
        // A normal of length zero gives no plane, so it is rejected even though each component is
        // valid.
        if (normalProblem.empty() && plane.normal.isZeroLength()) normalProblem = "the plane has no normal";
        if (accepted("skyPlane normal", normalProblem) &&
            accepted("skyPlane planeD", realProblem(d, -kMaxSceneMagnitude, kMaxSceneMagnitude)) &&
            accepted("skyPlane scale", positiveProblem(scale)) &&
            accepted("skyPlane tiling", realProblem(tiling, -kMaxSceneMagnitude, kMaxSceneMagnitude)) &&
            accepted("skyPlane bow", realProblem(bow, -kMaxSceneMagnitude, kMaxSceneMagnitude))) {
            sceneManager->setSkyPlane(true, plane, readAttribute(sky, "material", ""), Ogre::Real(scale),
                                      Ogre::Real(tiling), readBoolAttribute(sky, "drawFirst", true), Ogre::Real(bow), 1,
                                      1, groupName);
        }
    }
    if (const TiXmlElement* clipping = child(element, "clipping")) {
        (void)readRealAttribute(clipping, "near", 0);
        (void)readRealAttribute(clipping, "far", 1);
    }
    if (const TiXmlElement* ambient = child(element, "colourAmbient")) {
        const Ogre::ColourValue colour = readColour(ambient);
        if (accepted("colourAmbient", colourProblem(colour))) sceneManager->setAmbientLight(colour);
    }
}

// Sets the scene manager from its argument, so it relies on no earlier loadScene; each <animation>
// gives one animation, one new track for the node and one state, in the order of the elements.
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
    // An empty animationName lets each element use its own name attribute; a given one makes every
    // element share that animation.
    const std::string name = animationName.empty() ? readAttribute(element, "name", "") : animationName;
    // An existing animation is reused as it is: its length and modes are not read again.
    if (sceneManager->hasAnimation(name)) return sceneManager->getAnimation(name);
    double length = readRealAttribute(element, "length", 0);
    // A rejected length still creates the animation, with length 0.
    if (!accepted(described("animation", name) + " length", realProblem(length, 0, kMaxSceneMagnitude))) length = 0;
    Ogre::Animation* animation = sceneManager->createAnimation(name, Ogre::Real(length));
    // Anything other than "spline" is linear, and anything other than "spherical" for rotation is
    // linear.
    animation->setInterpolationMode(readAttribute(element, "interpolationMode", "") == "spline"
                                        ? Ogre::Animation::IM_SPLINE
                                        : Ogre::Animation::IM_LINEAR);
    animation->setRotationInterpolationMode(readAttribute(element, "rotationInterpolationMode", "") == "spherical"
                                                ? Ogre::Animation::RIM_SPHERICAL
                                                : Ogre::Animation::RIM_LINEAR);
    return animation;
}

void DotSceneLoader::readNodeTrack(const TiXmlElement* element, Ogre::Animation* animation, Ogre::SceneNode* node) {
    // The handle is one past the number of tracks, e.g. 3 for a reused animation that already has
    // two tracks.
    const auto handle = static_cast<unsigned short>(animation->getNumNodeTracks() + 1);
    Ogre::NodeAnimationTrack* track = animation->createNodeTrack(handle, node);
    const std::string animationWhat = described("animation", animation->getName());
    for (const TiXmlElement* key = element->FirstChildElement("keyframe"); key; key = key->NextSiblingElement("keyframe")) {
        const double time = readRealAttribute(key, "time", 0);
        // The time text as written names the keyframe in messages, e.g. "animation 'door' keyframe
        // at 2.5".
        const std::string what = animationWhat + " keyframe at " + readAttribute(key, "time", "0");
        // A keyframe out of time is left out whole.
        if (!accepted(what, realProblem(time, -kMaxSceneMagnitude, kMaxSceneMagnitude))) continue;
        Ogre::TransformKeyFrame* frame = track->createNodeKeyFrame(Ogre::Real(time));
        Ogre::Vector3 vector;
        Ogre::Quaternion rotation;
        // Children other than translation, rotation and scale are ignored; a rejected one leaves
        // that part of the frame at its default.
        for (const TiXmlElement* e = key->FirstChildElement(); e; e = e->NextSiblingElement()) {
            if (e->ValueStr() == "translation") {
                if (readCheckedVector(e, what + " translation", vector)) frame->setTranslate(vector);
            } else if (e->ValueStr() == "rotation") {
                if (readCheckedRotation(e, what + " rotation", rotation)) frame->setRotation(rotation);
            } else if (e->ValueStr() == "scale") {
                // The key's scale stands in for the node's own while it plays.
                if (readCheckedVector(e, what + " scale", vector) &&
                    accepted(what + " scale", scaleWithParentsProblem(node, vector)))
                    frame->setScale(vector);
            }
        }
    }
}

// An existing state is reused, but its enabled and loop settings are set again from this element,
// defaulting to disabled and looping.
Ogre::AnimationState* DotSceneLoader::readAnimationState(const TiXmlElement* element, Ogre::SceneManager* manager,
                                                         Ogre::Animation* animation) {
    const std::string& name = animation->getName();
    Ogre::AnimationState* state =
        manager->hasAnimationState(name) ? manager->getAnimationState(name) : manager->createAnimationState(name);
    state->setEnabled(readBoolAttribute(element, "enable", false));
    state->setLoop(readBoolAttribute(element, "loop", true));
    return state;
}

// The animations reader of actor loads: no animations and no states are made, and the caller still
// gives the node an identity initial state.
std::vector<Ogre::AnimationState*> DotSceneLoader::ignoreAnimations(const TiXmlElement*, Ogre::SceneManager*,
                                                                    Ogre::SceneNode*, const std::string&) {
    return {};
}

}  // namespace qv::loader

// The files after this one in a unity batch keep the warning.
#pragma GCC diagnostic pop
