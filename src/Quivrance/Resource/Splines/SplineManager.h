#pragma once
// Links splines (resource type 13 "Spline") by identifier from their XML
// descriptions and can draw every linked spline's control polygon for
// debugging.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Resource/LinkedResourceManager.h"
#include "Quivrance/Resource/Splines/Spline.h"

#include <string>
#include <vector>

namespace Ogre {
class ManualObject;
class SceneManager;
class SceneNode;
}  // namespace Ogre

namespace qv::resource {

class SplineManager : public LinkedResourceManager<SplineManager, Spline> {
public:
    SplineManager();

    // The linked spline, read from its description on the first request.
    qv::core::Handle<Spline> loadSpline(const std::string& identifier) { return getOrLink(identifier); }
    qv::core::Handle<Spline> get(const std::string& identifier) { return getOrLink(identifier); }
    void unlinkAll() { unlinkUnreferenced(); }

    // Shows (as white line strips under "__Spline_Node") or hides the
    // control polygons of the splines linked when it is shown.
    void setDebugVisible(bool visible);
    const std::vector<Ogre::ManualObject*>& debugObjects() const { return mDebugObjects; }

    // The class tables "SplineManager" and "Spline".
    static void registerLuaClass();
    static ResourceType resourceType() { return registryOperations(TypeIds::Spline); }

private:
    qv::core::Handle<Spline> createResource(const std::string& identifier) override;

    Ogre::SceneManager* mSceneManager = nullptr;
    Ogre::SceneNode* mDebugNode = nullptr;
    std::vector<Ogre::ManualObject*> mDebugObjects;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::SplineManager, "class qv::resource::SplineManager")
