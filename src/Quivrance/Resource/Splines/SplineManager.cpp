#include "Quivrance/Resource/Splines/SplineManager.h"

#include "Quivrance/Resource/ArchiveManager.h"

#include <Ogre.h>
#include <tinyxml.h>

#include <cstdlib>

namespace qv::resource {

using qv::core::Handle;

namespace {

Ogre::SceneManager* defaultSceneManager() {
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    return root && root->hasSceneManager("default") ? root->getSceneManager("default") : nullptr;
}

// Control points: the first "vertex" of the first "spline" and every sibling
// element after it, whatever its name. A point without all of x, y and z is
// skipped (and logged) rather than read as zeros.
void readControlPoints(const std::string& identifier, const std::string& xml, Spline& spline) {
    TiXmlDocument document;
    document.Parse(xml.c_str());
    TiXmlElement* root = document.FirstChildElement("spline");
    TiXmlElement* element = root ? root->FirstChildElement("vertex") : nullptr;
    for (int index = 0; element; element = element->NextSiblingElement(), ++index) {
        const char* x = element->Attribute("x");
        const char* y = element->Attribute("y");
        const char* z = element->Attribute("z");
        if (!x || !y || !z) {
            if (auto* log = Ogre::LogManager::getSingletonPtr())
                log->logMessage("Spline " + identifier + ": control point " + std::to_string(index) +
                                " lacks x, y or z and is skipped");
            continue;
        }
        spline.addPoint(Ogre::Vector3(float(std::strtod(x, nullptr)), float(std::strtod(y, nullptr)),
                                      float(std::strtod(z, nullptr))));
    }
}

}  // namespace

SplineManager::SplineManager() : mSceneManager(defaultSceneManager()) {}

Handle<Spline> SplineManager::loadSpline(const std::string& identifier) {
    auto found = mSplines.find(identifier);
    if (found != mSplines.end()) return found->second;

    Handle<qv::core::Stream> stream = ArchiveManager::fopen(identifier);
    Handle<Spline> spline(new Spline());
    mSplines[identifier] = spline;
    if (ArchiveManager::formatOf(Spline::kTypeId) == FORMAT_XML) readControlPoints(identifier, stream->readAll(), *spline);
    return spline;
}

void SplineManager::unlink(const std::string& identifier) {
    auto found = mSplines.find(identifier);
    if (found == mSplines.end()) return;
    if (found->second && found->second->referenceCount() > 1) return;
    mSplines.erase(found);
}

void SplineManager::unlinkAll() {
    std::vector<std::string> unused;
    for (const auto& entry : mSplines)
        if (entry.second && entry.second->referenceCount() == 1) unused.push_back(entry.first);
    for (const std::string& identifier : unused) unlink(identifier);
}

std::vector<std::string> SplineManager::linkedIdentifiers() const {
    std::vector<std::string> identifiers;
    for (const auto& entry : mSplines) identifiers.push_back(entry.first);
    return identifiers;
}

void SplineManager::setDebugVisible(bool visible) {
    if (!mDebugNode) {
        if (!mSceneManager) mSceneManager = Ogre::Root::getSingleton().getSceneManager("default");
        mDebugNode = mSceneManager->getRootSceneNode()->createChildSceneNode("__Spline_Node", Ogre::Vector3::ZERO,
                                                                            Ogre::Quaternion::IDENTITY);
    }
    if (!visible) {
        mDebugNode->detachAllObjects();
        for (Ogre::ManualObject* object : mDebugObjects) mSceneManager->destroyManualObject(object);
        mDebugObjects.clear();
        return;
    }
    if (!mDebugObjects.empty()) return;
    for (const auto& entry : mSplines) {
        Ogre::ManualObject* object = mSceneManager->createManualObject("__SplineDebug" + entry.first);
        std::vector<Ogre::Vector3> points = entry.second->controlPoints();
        // OGRE refuses a section without vertices.
        if (!points.empty()) {
            object->begin("BaseWhiteNoLighting", Ogre::RenderOperation::OT_LINE_STRIP);
            for (const Ogre::Vector3& point : points) {
                object->position(point);
                object->colour(Ogre::ColourValue::White);
            }
            object->end();
        }
        mDebugNode->attachObject(object);
        mDebugObjects.push_back(object);
    }
}

void SplineManager::notify(qv::core::Statistics& statistics) {
    statistics.child("Quivrance").child("Splines").setValue(std::uint32_t(mSplines.size()));
    qv::core::Statistics::Entry& identifiers = statistics.child("Identifier");
    for (const auto& entry : mSplines) identifiers.child(entry.first).setValue(entry.second->referenceCount());
}

bool SplineManager::release() {
    for (const std::string& identifier : linkedIdentifiers()) unlink(identifier);
    return true;
}

ResourceType SplineManager::resourceType() {
    ResourceType type;
    type.id = Spline::kTypeId;
    type.link = [](std::string identifier) { SplineManager::getInstance()->loadSpline(identifier); };
    // A manager not created yet has nothing linked: the registry's sweeps
    // must not create it (it needs OGRE's scene manager "default").
    type.unlink = [](std::string identifier) {
        if (auto* manager = SplineManager::peekInstance()) manager->unlink(identifier);
    };
    type.unlinkAll = []() {
        if (auto* manager = SplineManager::peekInstance()) manager->unlinkAll();
    };
    type.linkedIdentifiers = []() {
        auto* manager = SplineManager::peekInstance();
        return manager ? manager->linkedIdentifiers() : std::vector<std::string>();
    };
    type.get = [](std::string identifier) -> Handle<qv::core::AbstractReferenceCounted> {
        return SplineManager::getInstance()->get(identifier);
    };
    return type;
}

}  // namespace qv::resource
