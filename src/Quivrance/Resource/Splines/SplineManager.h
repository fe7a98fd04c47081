#pragma once
// Links splines (resource type 13 "Spline") by identifier from their XML
// descriptions and can draw every linked spline's control polygon for
// debugging.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"
#include "Quivrance/Resource/Resource.h"
#include "Quivrance/Resource/Splines/Spline.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Ogre {
class ManualObject;
class SceneManager;
class SceneNode;
}  // namespace Ogre

namespace qv::resource {

class SplineManager : public qv::core::Manager<SplineManager> {
public:
    SplineManager();

    // The linked spline, read from its description on the first request.
    qv::core::Handle<Spline> loadSpline(const std::string& identifier);
    qv::core::Handle<Spline> get(const std::string& identifier) { return loadSpline(identifier); }
    // Refused silently while anything but the table holds the spline.
    void unlink(const std::string& identifier);
    void unlinkAll();
    std::vector<std::string> linkedIdentifiers() const;
    bool isLinked(const std::string& identifier) const { return mSplines.count(identifier) != 0; }

    // Shows (as white line strips under "__Spline_Node") or hides the
    // control polygons of the splines linked when it is shown.
    void setDebugVisible(bool visible);
    const std::vector<Ogre::ManualObject*>& debugObjects() const { return mDebugObjects; }

    void notify(qv::core::Statistics& statistics) override;
    bool release() override;

    // The class tables "SplineManager" and "Spline".
    static void registerLuaClass();
    static ResourceType resourceType();

private:
    std::unordered_map<std::string, qv::core::Handle<Spline>> mSplines;
    Ogre::SceneManager* mSceneManager = nullptr;
    Ogre::SceneNode* mDebugNode = nullptr;
    std::vector<Ogre::ManualObject*> mDebugObjects;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::SplineManager, "class qv::resource::SplineManager")
