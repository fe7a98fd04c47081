#include "Quivrance/Resource/Decor/DecorManager.h"

#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Loader/DotSceneLoader.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/DescriptionSource.h"
#include "Quivrance/Resource/Physics/CollisionMeshBuilder.h"
#include "Quivrance/Resource/Physics/InteractionsManager.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <Ogre.h>
#include <tinyxml.h>

#include <cstdlib>

namespace qv::resource {

using qv::core::Handle;

namespace {

// The element's text when the element exists and its first child is text.
const char* childText(const TiXmlElement* parent, const char* name) {
    const TiXmlElement* element = parent ? parent->FirstChildElement(name) : nullptr;
    const TiXmlNode* first = element ? element->FirstChild() : nullptr;
    return first && first->ToText() ? first->Value() : nullptr;
}

// Leading decimal integer (blanks, sign, digits); 0 without digits.
long leadingInteger(const char* text) { return text ? std::strtol(text, nullptr, 10) : 0; }

void logMessage(const std::string& message) {
    if (auto* log = Ogre::LogManager::getSingletonPtr()) log->logMessage(message);
}

}  // namespace

DecorDescription DecorDescription::parse(const std::string& xml, const std::string& source) {
    DecorDescription description;
    TiXmlDocument document;
    qv::core::parseXml(document, xml, source);
    // Text that is not XML yields the defaults, not whatever TinyXML got to.
    if (document.Error()) return description;
    const TiXmlElement* root = document.FirstChildElement("decor");
    if (const char* sceneName = childText(root, "sceneName")) description.sceneName = sceneName;
    const char* collideable = childText(root, "collideable");
    description.collideable = collideable && std::string(collideable) == "true";
    const TiXmlElement* groupElement = root ? root->FirstChildElement("collisionGroup") : nullptr;
    description.collisionGroup = int(leadingInteger(childText(root, groupElement ? "collisionGroup" : "group")));
    // Whole numbers in this format: the text 0.5 gives 0.
    description.friction = float(leadingInteger(childText(root, "friction")));
    description.bounce = float(leadingInteger(childText(root, "bounce")));
    return description;
}

DecorManager::DecorManager()
    : LinkedResourceManager(Figures{"Decors"}),
      mSceneManager(Ogre::Root::getSingleton().getSceneManager("default")) {}

Handle<Decor> DecorManager::createResource(const std::string& identifier) {
    Handle<qv::core::Stream> stream = ArchiveManager::fopen(identifier);
    // Held for the whole load: a failure below destroys the half-built decor
    // with everything it created.
    Handle<Decor> decor(new Decor());
    qv::loader::DotSceneLoader loader(1);
    decor->mNode = mSceneManager->getRootSceneNode()->createChildSceneNode(identifier, Ogre::Vector3::ZERO,
                                                                          Ogre::Quaternion::IDENTITY);
    DecorDescription description;
    if (ArchiveManager::formatOf(Decor::kTypeId) == FORMAT_XML)
        description = DecorDescription::parse(stream->readAll(), descriptionSource("decor", identifier, *stream));

    const std::string& group =
        Ogre::ResourceGroupManager::getSingleton().findGroupContainingResource(description.sceneName);
    decor->mAnimationStates = loader.loadScene(description.sceneName, group, mSceneManager, decor->mNode, "");

    decor->mFogMode = mSceneManager->getFogMode();
    decor->mFogColour = mSceneManager->getFogColour();
    decor->mFogDensity = mSceneManager->getFogDensity();
    decor->mFogStart = mSceneManager->getFogStart();
    decor->mFogEnd = mSceneManager->getFogEnd();
    decor->mAmbientLight = mSceneManager->getAmbientLight();
    qv::loader::DotSceneLoader::collectLights(mSceneManager, decor->mNode, decor->mLights);

    if (description.collideable) {
        std::vector<std::string> entityNames = loader.staticEntityNames;
        entityNames.insert(entityNames.end(), loader.movableEntityNames.begin(), loader.movableEntityNames.end());
        buildBody(*decor, description, entityNames);
    }

    mSceneManager->getRootSceneNode()->removeChild(decor->mNode);
    decor->setVisible(true);
    return decor;
}

void DecorManager::buildBody(Decor& decor, const DecorDescription& description,
                             const std::vector<std::string>& entityNames) {
    InteractionsManager* interactions = InteractionsManager::getInstance();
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
    for (const std::string& name : entityNames)
        if (mSceneManager->hasEntity(name)) builder.addEntity(*mSceneManager->getEntity(name));
    if (builder.parts().empty()) return;

    btBvhTriangleMeshShape* shape = builder.createTriangleMeshShape();
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape, btVector3(0, 0, 0));
    auto* body = new btRigidBody(info);
    body->setFriction(description.friction);
    body->setRestitution(description.bounce);
    body->setUserPointer(decor.asUserPointer());
    decor.body = body;
    decor.group = group;
    decor.worldId = interactions->worldId();
    decor.noteBodyOrigin();
    decor.addBodyToWorld();
}

void DecorManager::setVisible(bool visible) {
    std::uint32_t mask = mSceneManager->getVisibilityMask();
    if (visible)
        mSceneManager->setVisibilityMask(mask | 1u);
    else if (mask & 1u)
        mSceneManager->setVisibilityMask(mask & ~1u);
}

}  // namespace qv::resource
