#include "Quivrance/Loader/AnimatedCameraLoader.h"

#include "OgreChanges/ResourceGroups.h"
#include "Platform/Files/DataSizeBounds.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Loader/Checks/OpenedFileKind.h"
#include "Quivrance/Loader/DotSceneLoader.h"
#include "Quivrance/Loader/SceneAttributes.h"
#include "Quivrance/Loader/SceneLog.h"
#include "Quivrance/Loader/SceneValues.h"

#include <Ogre.h>
#include <new>
#include <tinyxml.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qv::loader {

namespace {

const char* const kPrefix = "[AnimatedCameraLoader] ";

void log(const std::string& message) { logSceneMessage(kPrefix + message); }

}  // namespace

AnimatedCameraLoader::AnimatedCameraLoader(Ogre::SceneManager* sceneManager) : mSceneManager(sceneManager) {}

AnimatedCameraLoader::~AnimatedCameraLoader() = default;

std::vector<Ogre::AnimationState*> AnimatedCameraLoader::load(const std::string& groupName, Ogre::Camera* ogreCamera,
                                                              const Ogre::AnimableValuePtr& fovValue,
                                                              const std::string& fileName) {
    openDocument(fileName, groupName);
    mCameraName = ogreCamera->getName();
    mFileName = fileName;
    if (!mDocument) return {};
    const TiXmlElement* root = mDocument->RootElement();
    if (!root) return {};
    return readCameraDocument(root, ogreCamera, fovValue);
}

void AnimatedCameraLoader::openDocument(const std::string& fileName, const std::string& groupName) {
    mDocument.reset();
    mDocumentRead = false;
    std::string text;
    try {
        Ogre::DataStreamPtr stream = [&] {
            const ReadingAs camera(OpenedFileKind::OwnCheck);
            return qv::ogre::openResource(sceneBaseName(fileName), groupName, true);
        }();
        // Exported beside the scenes, and held to a scene's bound, before
        // any of it is read, whatever its name.
        const std::string past = qv::platform::sizePastBoundText(stream->size(), qv::platform::DataKind::Scene);
        if (!past.empty()) {
            stream->close();
            qv::core::reportDataError(fileName, past + "; the camera is not loaded");
            return;
        }
        text = stream->getAsString();
        stream->close();
    } catch (const std::bad_alloc&) {
        // Said as the file, as a scene is: the file is sound, the game short
        // of memory for it.
        log("Error creating TiXmlDocument");
        qv::core::reportDataError(fileName,
                                  qv::platform::memoryRanOutText("reading it into memory") + "; the camera is not loaded");
        return;
    } catch (...) {
        log("Error creating TiXmlDocument");
        return;
    }
    auto document = std::make_unique<TiXmlDocument>();
    try {
        qv::core::parseXml(*document, text, fileName);
    } catch (const qv::platform::DataFileRefused& refused) {
        // Memory running out is said as the size bound is: the file is
        // sound, the game short of memory for it.
        log(std::string("Error: ") + refused.what());
        qv::core::reportDataError(fileName, refused.reason() + "; the camera is not loaded");
        return;
    } catch (const std::runtime_error& error) {
        log(std::string("Error: ") + error.what());
        return;
    }
    mDocument = std::move(document);
    if (mDocument->Error()) {
        // What the parser built before the error is still read.
        log("The TiXmlDocument reported an error");
        return;
    }
    mDocumentRead = true;
}

std::vector<Ogre::AnimationState*> AnimatedCameraLoader::readCameraDocument(const TiXmlElement* root,
                                                                            Ogre::Camera* ogreCamera,
                                                                            const Ogre::AnimableValuePtr& fovValue) {
    (void)readAttribute(root, "name", "");
    // Targets, node animations and value checks go through the .scene
    // reader's rules and messages; -1: flags of entities it will never create.
    DotSceneLoader sceneReader(-1);
    sceneReader.setSceneManager(mSceneManager);
    sceneReader.setFileName(mFileName);
    const std::string what = "camera '" + mCameraName + "'";
    if (const TiXmlElement* camera = root->FirstChildElement("camera")) {
        (void)readAttribute(camera, "id", "");
        // Radians here, unlike the degrees of .scene cameras.
        const double fov = readRealAttribute(camera, "fov", Ogre::Math::HALF_PI);
        if (sceneReader.accepted(what + " fov", realProblem(fov, 1e-6, Ogre::Math::PI - 1e-6)))
            ogreCamera->setFOVy(Ogre::Radian(Ogre::Real(fov)));
        const double aspectRatio = readRealAttribute(camera, "aspectRatio", 1);
        if (sceneReader.accepted(what + " aspectRatio", positiveProblem(aspectRatio)))
            ogreCamera->setAspectRatio(Ogre::Real(aspectRatio));
        const std::string projection = readAttribute(camera, "projectionType", "perspective");
        if (projection == "perspective") {
            ogreCamera->setProjectionType(Ogre::PT_PERSPECTIVE);
        } else if (projection == "orthographic") {
            ogreCamera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
        }
        if (const TiXmlElement* clipping = camera->FirstChildElement("clipping")) {
            const double nearClip = readRealAttribute(clipping, "near", 0);
            // OGRE refuses a near distance that is not positive.
            if (nearClip > 0) {
                if (sceneReader.accepted(what + " clipping near", positiveProblem(nearClip)))
                    ogreCamera->setNearClipDistance(Ogre::Real(nearClip));
            } else {
                log("Camera '" + mCameraName + "': near clip distance must be positive, kept " +
                    Ogre::StringConverter::toString(ogreCamera->getNearClipDistance()));
            }
            // 0 is a far clip at infinity; any other must lie beyond the near one.
            const double farClip = readRealAttribute(clipping, "far", 0);
            if (farClip == 0 ||
                sceneReader.accepted(what + " clipping far", realProblem(farClip, ogreCamera->getNearClipDistance(),
                                                                          kMaxSceneMagnitude)))
                ogreCamera->setFarClipDistance(Ogre::Real(farClip));
        }
    }

    std::vector<Ogre::AnimationState*> result;
    Ogre::SceneNode* node = ogreCamera->getParentSceneNode();
    if (!node) {
        log("Camera '" + mCameraName + "' has no scene node: placement and node animations skipped");
    } else {
        Ogre::Vector3 position;
        Ogre::Quaternion rotation;
        if (const TiXmlElement* e = root->FirstChildElement("position")) {
            ogreCamera->setPosition(Ogre::Vector3::ZERO);
            if (sceneReader.readCheckedVector(e, what + " position", position)) node->setPosition(position);
        }
        if (const TiXmlElement* e = root->FirstChildElement("rotation")) {
            ogreCamera->setOrientation(Ogre::Quaternion::IDENTITY);
            if (sceneReader.readCheckedRotation(e, what + " rotation", rotation)) node->setOrientation(rotation);
        }
        if (const TiXmlElement* look = root->FirstChildElement("lookTarget")) {
            sceneReader.readLookTarget(node, look);
        }
        if (const TiXmlElement* track = root->FirstChildElement("trackTarget")) {
            sceneReader.readTrackTarget(node, track);
        }
        if (const TiXmlElement* animations = root->FirstChildElement("animations")) {
            result = sceneReader.readNodeAnimations(animations, mSceneManager, node, mCameraName);
            DotSceneLoader::resetAnimatedNodeInitialState(node);
        }
    }
    if (const TiXmlElement* fovNode = root->FirstChildElement("node")) {
        if (const TiXmlElement* animations = fovNode->FirstChildElement("animations")) {
            std::vector<Ogre::AnimationState*> states = readFovAnimations(animations, fovValue, sceneReader);
            result.insert(result.end(), states.begin(), states.end());
        }
    }
    if (const TiXmlElement* takesNode = root->FirstChildElement("qvxRTCTakes")) {
        if (const TiXmlElement* animations = takesNode->FirstChildElement("animations")) readTakes(animations);
    }
    return result;
}

std::vector<Ogre::AnimationState*> AnimatedCameraLoader::readFovAnimations(const TiXmlElement* animationsElement,
                                                                           const Ogre::AnimableValuePtr& fovValue,
                                                                           DotSceneLoader& sceneReader) {
    std::vector<Ogre::AnimationState*> result;
    const std::string name = mCameraName + "FOV";
    for (const TiXmlElement* element = animationsElement->FirstChildElement("animation"); element;
         element = element->NextSiblingElement("animation")) {
        // A second element (or a second load of the same file) reuses the
        // animation and adds its own track to it.
        Ogre::Animation* animation = nullptr;
        if (mSceneManager->hasAnimation(name)) {
            animation = mSceneManager->getAnimation(name);
        } else {
            double length = readRealAttribute(element, "length", 0);
            if (!sceneReader.accepted("animation '" + name + "' length", realProblem(length, 0, kMaxSceneMagnitude)))
                length = 0;
            animation = mSceneManager->createAnimation(name, Ogre::Real(length));
            animation->setInterpolationMode(readAttribute(element, "interpolationMode", "") == "spline"
                                                ? Ogre::Animation::IM_SPLINE
                                                : Ogre::Animation::IM_LINEAR);
            animation->setRotationInterpolationMode(
                readAttribute(element, "rotationInterpolationMode", "") == "spherical" ? Ogre::Animation::RIM_SPHERICAL
                                                                                       : Ogre::Animation::RIM_LINEAR);
        }
        // Counted among numeric tracks: a reused animation has no node tracks,
        // and a handle taken from them would collide with the first track.
        const auto handle = static_cast<unsigned short>(animation->getNumNumericTracks() + 1);
        Ogre::NumericAnimationTrack* track = animation->createNumericTrack(handle, fovValue);
        for (const TiXmlElement* key = element->FirstChildElement("keyframe"); key;
             key = key->NextSiblingElement("keyframe")) {
            const double time = readRealAttribute(key, "time", 0);
            const std::string what = "animation '" + name + "' keyframe at " + readAttribute(key, "time", "0");
            // Past its last key OGRE heads for the first as if it came one
            // length later: a key before 0 carries the field of view on
            // beyond the keys' own, below 0 or past pi, where the camera's
            // box turns inside out.
            if (!sceneReader.accepted(what, realProblem(time, 0, kMaxSceneMagnitude))) continue;
            // The value is a field of view in radians; a keyframe without one
            // keeps the 0 of the format, which the camera itself never takes.
            Ogre::Real fov = 0;
            if (const TiXmlElement* translation = key->FirstChildElement("translation")) {
                const double value = readRealAttribute(translation, "x", 0);
                if (!sceneReader.accepted(what + " field of view", realProblem(value, 1e-6, Ogre::Math::PI - 1e-6)))
                    continue;
                fov = Ogre::Real(value);
            }
            Ogre::NumericKeyFrame* frame = track->createNumericKeyFrame(Ogre::Real(time));
            frame->setValue(Ogre::AnyNumeric(fov));
        }
        result.push_back(sceneReader.readAnimationState(element, mSceneManager, animation));
    }
    return result;
}

void AnimatedCameraLoader::readTakes(const TiXmlElement* animationsElement) {
    const TiXmlElement* animation = animationsElement->FirstChildElement("animation");
    if (!animation) return;
    (void)readAttribute(animation, "name", "");
    float previous = 0.0f;
    float start = 0.0f;
    for (const TiXmlElement* element = animation->FirstChildElement("keyframe"); element;
         element = element->NextSiblingElement()) {
        const TiXmlElement* marker = element->FirstChildElement("qvxRTCTakeMarker");
        // A keyframe without a marker says nothing about takes: skip it.
        if (!marker) continue;
        const auto time = float(readRealAttribute(element, "time", -1));
        const auto value = float(readRealAttribute(marker, "take", -1));
        if (value == 1.0f) {
            if (value > previous) start = time;
        } else if (value == 0.0f) {
            if (value < previous) takes.emplace_back(double(start), double(time));
        } else {
            break;
        }
        previous = value;
    }
}

}  // namespace qv::loader

// The files after this one in a unity batch keep the warning.
#pragma GCC diagnostic pop
