#include "Quivrance/Resource/Splines/SplineManager.h"

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Loader/SceneAttributes.h"
#include "Quivrance/Loader/SceneValues.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/DescriptionSource.h"

#include <Ogre.h>
#include <tinyxml.h>

namespace qv::resource {

using qv::core::Handle;

namespace {

Ogre::SceneManager* defaultSceneManager() {
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    return root && root->hasSceneManager("default") ? root->getSceneManager("default") : nullptr;
}

// Control points: the first "vertex" of the first "spline" and every sibling
// element after it, whatever its name. Each coordinate is the leading decimal
// number of its text. A point without all of x, y and z, or with a
// coordinate OGRE cannot hold (beyond a float, which would turn the curve and
// its debug drawing into infinities), is skipped with a data error.
void readControlPoints(const std::string& where, const std::string& xml, Spline& spline) {
    TiXmlDocument document;
    qv::core::parseXml(document, xml, where);
    // TinyXML keeps what it read before the error: those points stay.
    if (document.Error())
        qv::core::reportDataError(where, qv::core::xmlErrorText(document) + "; the spline keeps the points before it");
    TiXmlElement* root = document.FirstChildElement("spline");
    TiXmlElement* element = root ? root->FirstChildElement("vertex") : nullptr;
    for (int index = 0; element; element = element->NextSiblingElement(), ++index) {
        const std::string what = "control point " + std::to_string(index);
        const char* x = element->Attribute("x");
        const char* y = element->Attribute("y");
        const char* z = element->Attribute("z");
        if (!x || !y || !z) {
            qv::core::reportDataError(where, what + " lacks x, y or z; it is skipped");
            continue;
        }
        const double px = qv::loader::parseLeadingReal(x), py = qv::loader::parseLeadingReal(y),
                     pz = qv::loader::parseLeadingReal(z);
        const std::string problem = qv::loader::componentsProblem({px, py, pz});
        if (!problem.empty()) {
            qv::core::reportDataError(where, what + " " + problem + "; it is skipped");
            continue;
        }
        spline.addPoint(Ogre::Vector3(float(px), float(py), float(pz)));
    }
}

}  // namespace

SplineManager::SplineManager() : LinkedResourceManager(Figures{"Splines"}), mSceneManager(defaultSceneManager()) {}

Handle<Spline> SplineManager::createResource(const std::string& identifier) {
    Handle<qv::core::Stream> stream = ArchiveManager::fopen(identifier);
    Handle<Spline> spline(new Spline());
    table().enter(identifier, spline);
    if (ArchiveManager::formatOf(Spline::kTypeId) == FORMAT_XML) readControlPoints(descriptionSource("spline", identifier, *stream), stream->readAll(), *spline);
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
        const std::vector<Ogre::Vector3>& points = entry.second->controlPoints();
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
