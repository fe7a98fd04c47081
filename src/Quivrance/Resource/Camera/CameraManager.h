#pragma once
// Owns the engine's cameras: the default camera of the game window, the camera
// templates of cut-scenes and the record of the current camera, and applies
// one field-of-view rule (an anamorphose mode and an aspect ratio) to all.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Resource/Camera/Camera.h"

#include <OgrePrerequisites.h>

#include <string>
#include <unordered_map>

namespace qv::resource {

class CameraManager : public qv::core::Manager<CameraManager> {
public:
    static constexpr const char* kDefaultKey = "default";
    static constexpr const char* kCurrentKey = "__qv__current__camera";
    // 4/3 as a 32-bit float, the reference screen of every field of view.
    static constexpr double kReferenceAspect = double(4.0f / 3.0f);

    enum AnamorphoseMode { MODE_TBC = 0, MODE_LRE = 1 };

    CameraManager();
    ~CameraManager() override;

    qv::core::Handle<Camera> getDefaultCamera();
    // The camera of an animated-camera file (the identifier is the file's
    // name), linked on first request. A file that is missing or not XML
    // throws and links nothing.
    qv::core::Handle<Camera> loadAnimatedCamera(const std::string& identifier, Ogre::SceneManager* sceneManager = nullptr);
    void setCurrentCamera(const qv::core::Handle<Camera>& camera);
    // An empty handle before any camera was made current.
    qv::core::Handle<Camera> getCurrentCamera() const;

    void unlink(const std::string& identifier);
    void unlinkAllCameras();
    void unlinkAll();
    bool release() override;
    void notify(qv::core::Statistics& statistics) override;

    int anamorphoseMode() const { return mAnamorphoseMode; }
    double aspectRatio() const { return mAspectRatio; }
    void setAnamorphoseMode(int mode);
    void setAspectRatio(double ratio);
    void setCameraFOVy(Ogre::Camera* camera, double fovy);
    double getCameraFOVy(const Ogre::Camera* camera) const;
    void convertFovForMode(Ogre::Camera* camera, int targetMode);

    void showOverlayCamera(const qv::core::Handle<Camera>& camera);
    void hideOverlayCamera();

    bool isLinked(const std::string& identifier) const { return mCameras.count(identifier) != 0; }

    static void registerLuaClass();

private:
    template <class F> void forEachCamera(F f);

    std::unordered_map<std::string, qv::core::Handle<Camera>> mCameras;
    Ogre::SceneManager* mSceneManager = nullptr;
    int mAnamorphoseMode = MODE_LRE;
    double mAspectRatio = kReferenceAspect;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::CameraManager, "class qv::resource::CameraManager")
