#pragma once
// The editor's handles on the object being edited: a translation gizmo
// (coloured bars along the axes) and a rotation gizmo (coloured rings about
// them). Each owns a manual object in a scene node of its own, in scene
// manager "default"; scripts hang that node under any scene node.

#include <OgreCommon.h>
#include <OgrePrerequisites.h>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"

#include <string>

namespace qv::game {

class AbstractGizmo : public core::ReferenceCounted<AbstractGizmo> {
public:
    // Detaches first, then hangs the gizmo's node under parent, scaled
    // uniformly by size; the node follows the parent's orientation unless
    // worldAligned is true.
    virtual void attach(Ogre::SceneNode* parent, float size, bool worldAligned);
    // Unhooks the node from its parent; nothing when detached.
    virtual void detach();

    Ogre::SceneNode* parentNode() const { return mParent; }
    Ogre::SceneNode* sceneNode() const { return mNode; }
    Ogre::ManualObject* manualObject() const { return mObject; }

    // The Lua class `AbstractGizmo` (a handle class).
    static void registerLuaClass();

protected:
    // Creates the manual object; the derived class adds its geometry, then
    // calls finish.
    explicit AbstractGizmo(const std::string& objectName);
    // Bounds and render queue, then the node. Called by the derived constructors.
    void finish(const std::string& nodeName);

    Ogre::SceneNode* mParent = nullptr;
    Ogre::SceneNode* mNode = nullptr;
    Ogre::ManualObject* mObject = nullptr;
};

class TranslationGizmo : public AbstractGizmo {
public:
    TranslationGizmo();
};

class RotationGizmo : public AbstractGizmo {
public:
    RotationGizmo();
};

// A copy of "BaseWhiteNoLighting" with depth checking off (and, in the
// second form, the given culling), made once under name: an existing
// material is left as it is.
void ensureOverlayMaterial(const std::string& name);
void ensureOverlayMaterial(const std::string& name, Ogre::CullingMode culling);

}  // namespace qv::game

QV_LUA_TYPENAME(qv::game::AbstractGizmo, "class qv::game::AbstractGizmo")
