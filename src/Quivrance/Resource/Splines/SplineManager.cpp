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

SplineManager::SplineManager() : LinkedResourceManager(Figures{"Splines"}), mSceneManager(defaultSceneManager()) {}

Handle<Spline> SplineManager::createResource(const std::string& identifier) {
    Handle<qv::core::Stream> stream = ArchiveManager::fopen(identifier);
    Handle<Spline> spline(new Spline());
    table().enter(identifier, spline);
    if (ArchiveManager::formatOf(Spline::kTypeId) == FORMAT_XML) readControlPoints(identifier, stream->readAll(), *spline);
    return spline;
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
    for (const auto& entry : table().entries()) {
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

}  // namespace qv::resource
