/*
 * Turns a decor identifier into a loaded decor. createResource opens the identifier's stream and
 * makes a scene node under the root of the scene manager "default". It reads the description, but
 * only when the decor format is XML, and refuses a decor whose scene file is unnamed or absent. It
 * then loads that scene under the node, copies the scene manager's fog, ambient light and lights
 * onto the decor, and, if the decor is collideable, builds a static Bullet body through buildBody.
 * Finally it takes the node off the root. setVisible acts on every decor together through bit 0 of
 * the visibility mask.
 */
#include "Quivrance/Resource/Decor/DecorManager.h"

#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Loader/DescriptionSwitches.h"
#include "Quivrance/Loader/DotSceneLoader.h"
#include "Quivrance/Loader/SceneAttributes.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/DescriptionSource.h"
#include "Quivrance/Resource/Physics/CollisionMeshBuilder.h"
#include "Quivrance/Resource/Physics/InteractionsManager.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <Ogre.h>
#include <tinyxml.h>

#include <stdexcept>

namespace qv::resource {

using qv::core::Handle;

namespace {

// The element's text when the element exists and its first child is text.
const char* childText(const TiXmlElement* parent, const char* name) {
    // Each step passes on null: no parent, no such element, an empty element, or a first child
    // that is not text all give null.
    const TiXmlElement* element = parent ? parent->FirstChildElement(name) : nullptr;
    const TiXmlNode* first = element ? element->FirstChild() : nullptr;
    return first && first->ToText() ? first->Value() : nullptr;
}

// The leading decimal integer of the element's text (blanks, sign, digits;
// 0 without digits). Group numbers, frictions and bounces beyond what the
// physics can hold, as in physics templates, are a data error naming the
// description and read as 0.
constexpr long long kMaxDecorNumber = 1000000;
// The bounds are inclusive: 1000000 reads as itself, while 1000001 or -1000001 is reported with
// its text and reads as 0.
int leadingInteger(const TiXmlElement* root, const char* name, const std::string& source) {
    const char* text = childText(root, name);
    const long long value = qv::loader::parseLeadingInteger(text);
    if (value >= -kMaxDecorNumber && value <= kMaxDecorNumber) return int(value);
    qv::core::reportDataError(source, std::string(name) + " " + text + " is not within -" +
                                          std::to_string(kMaxDecorNumber) + " to " + std::to_string(kMaxDecorNumber) +
                                          "; it reads as 0");
    return 0;
}

// A decor the game's data gets wrong is said naming its file, then refused:
// its link fails with the same words instead of OGRE's about an empty name.
[[noreturn]] void refuseDecor(const std::string& source, const std::string& problem) {
    // The reported text and the thrown text are the same words; the exception also puts the source
    // in front.
    const std::string text = problem + "; the decor is not linked";
    qv::core::reportDataError(source, text);
    throw std::runtime_error(source + ": " + text);
}

// Without an OGRE log manager the message is dropped.
void logMessage(const std::string& message) {
    if (auto* log = Ogre::LogManager::getSingletonPtr()) log->logMessage(message);
}

}  // namespace

// A document with no <decor> element leaves root null, and childText and the collisionGroup lookup
// accept that.
DecorDescription DecorDescription::parse(const std::string& xml, const std::string& source) {
    DecorDescription description;
    TiXmlDocument document;
    qv::core::parseXml(document, xml, source);
    // Malformed XML stops here, before any field is read.
    if (document.Error()) refuseDecor(source, qv::core::xmlErrorText(document));
    const TiXmlElement* root = document.FirstChildElement("decor");
    if (const char* sceneName = childText(root, "sceneName")) description.sceneName = sceneName;
    description.collideable = qv::loader::readDescriptionSwitch(root, "collideable", source);
    const TiXmlElement* groupElement = root ? root->FirstChildElement("collisionGroup") : nullptr;
    // An existing <collisionGroup> element wins even if it is empty: with
    // <collisionGroup>3</collisionGroup><group>5</group> the group is 3, and with only
    // <group>5</group> it is 5.
    description.collisionGroup = leadingInteger(root, groupElement ? "collisionGroup" : "group", source);
    // Whole numbers in this format: the text 0.5 gives 0.
    description.friction = float(leadingInteger(root, "friction", source));
    description.bounce = float(leadingInteger(root, "bounce", source));
    return description;
}

// The scene manager is looked up once, here, so "default" must exist before this manager is built.
DecorManager::DecorManager()
    : LinkedResourceManager(Figures{"Decors"}),
      mSceneManager(Ogre::Root::getSingleton().getSceneManager("default")) {}

Handle<Decor> DecorManager::createResource(const std::string& identifier) {
    Handle<qv::core::Stream> stream = ArchiveManager::fopen(identifier);
    // Held for the whole load: a failure below destroys the half-built decor
    // with everything it created.
    Handle<Decor> decor(new Decor());
    qv::loader::DotSceneLoader loader(1);
    // The node takes the identifier as its name, sits at the origin with no rotation, and stays on
    // the root while the scene loads.
    decor->mNode = mSceneManager->getRootSceneNode()->createChildSceneNode(identifier, Ogre::Vector3::ZERO,
                                                                          Ogre::Quaternion::IDENTITY);
    DecorDescription description;
    const std::string source = descriptionSource("decor", identifier, *stream);
    // Any other format keeps the default description, whose empty sceneName is refused just below.
    if (ArchiveManager::formatOf(Decor::kTypeId) == FORMAT_XML)
        description = DecorDescription::parse(stream->readAll(), source);
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    // An empty name is checked before the lookup, so it gets its own message.
    if (description.sceneName.empty()) refuseDecor(source, "it names no .scene file (<decor><sceneName>)");
    if (!groups.resourceExistsInAnyGroup(description.sceneName))
        refuseDecor(source, "its scene file " + description.sceneName + " is not in the game's data");

    const std::string group = qv::ogre::findGroupHolding(description.sceneName);
    // The scene's objects go under the decor's node, and its animation states belong to the decor.
    decor->mAnimationStates = loader.loadScene(description.sceneName, group, mSceneManager, decor->mNode, "");
    decor->mJoinedObjects = std::move(loader.joinedObjects);

    // These are read after loadScene, so they are the scene manager's values once the scene is
    // loaded.
    decor->mFogMode = mSceneManager->getFogMode();
    decor->mFogColour = mSceneManager->getFogColour();
    decor->mFogDensity = mSceneManager->getFogDensity();
    decor->mFogStart = mSceneManager->getFogStart();
    decor->mFogEnd = mSceneManager->getFogEnd();
    decor->mAmbientLight = mSceneManager->getAmbientLight();
    qv::loader::DotSceneLoader::collectLights(mSceneManager, decor->mNode, decor->mLights);

    if (description.collideable) {
        // Static entities come first, then movable ones, and all of them feed one shape.
        std::vector<std::string> entityNames = loader.staticEntityNames;
        entityNames.insert(entityNames.end(), loader.movableEntityNames.begin(), loader.movableEntityNames.end());
        buildBody(*decor, description, entityNames);
    }

    // Detaching happens only after every step that walked the node is done.
    mSceneManager->getRootSceneNode()->removeChild(decor->mNode);
    decor->setVisible(true);
    return decor;
}

void DecorManager::buildBody(Decor& decor, const DecorDescription& description,
                             const std::vector<std::string>& entityNames) {
    InteractionsManager* interactions = InteractionsManager::getInstance();
    // Only groups 0 to 15 are looked up; 16 or -1 gives null and the message below.
    CollisionGroup* group = description.collisionGroup >= 0 && description.collisionGroup <= 15
                                ? interactions->getCollisionGroup(description.collisionGroup)
                                : nullptr;
    // A body without a group could never join the world.
    if (!group) {
        logMessage("Decor: collision group " + std::to_string(description.collisionGroup) +
                   " does not exist (0 to 15); no collision body");
        return;
    }
    CollisionMeshBuilder builder;
    // A name the scene manager does not hold is skipped without a word.
    for (const std::string& name : entityNames)
        if (mSceneManager->hasEntity(name)) builder.addEntity(*mSceneManager->getEntity(name));
    // No triangles means no body and no message.
    if (builder.parts().empty()) return;

    btBvhTriangleMeshShape* shape = builder.createTriangleMeshShape();
    // In Bullet a mass of 0 makes the body static; it has no motion state and no inertia.
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape, btVector3(0, 0, 0));
    auto* body = new btRigidBody(info);
    body->setFriction(description.friction);
    body->setRestitution(description.bounce);
    // The decor reaches the body's user pointer, so a hit on this body can be traced back to the
    // decor.
    body->setUserPointer(decor.asUserPointer());
    decor.body = body;
    decor.group = group;
    decor.worldId = interactions->worldId();
    // body, group and worldId are all set before the origin is noted and the body joins the world.
    decor.noteBodyOrigin();
    decor.addBodyToWorld();
}

// Showing ORs in bit 0; hiding clears it only when it is set. For example, mask 0xFFFFFFFE becomes
// 0xFFFFFFFF when shown.
void DecorManager::setVisible(bool visible) {
    std::uint32_t mask = mSceneManager->getVisibilityMask();
    if (visible)
        mSceneManager->setVisibilityMask(mask | 1u);
    else if (mask & 1u)
        mSceneManager->setVisibilityMask(mask & ~1u);
}

}  // namespace qv::resource
