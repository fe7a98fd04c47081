#pragma once
// What the external editor's scripts need inside the game to edit a scene:
// a console channel to the editor, the list of linked resources, a screen
// cursor, a free tool camera, picking of visuals under the mouse, placement
// of visuals by name, the gizmos and the unloading of every resource.

#include <OgrePrerequisites.h>
#include <OgreVector.h>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Game/EditorPicking.h"

#include <string>
#include <vector>

namespace qv::core {
class MessageQueue;
}

namespace qv::game {

class AbstractGizmo;

class IDEManager : public core::Manager<IDEManager> {
public:
    enum class GizmoKind { Rotation, Translation };

    // Opens the channel queues (creating the editor link when it is not up).
    IDEManager();
    // At shut-down: the gizmos go while their scene does.
    bool release() override;

    // Queues text on the outgoing "CONSOLE" channel.
    void sendMessage(const std::string& text);
    // The process-wide gizmo of that kind; both are made at the first call.
    core::Handle<AbstractGizmo> getGizmo(GizmoKind kind);
    // The screen-space cursor, made at the first call.
    Ogre::ManualObject* getCursor();
    // The nearest entity under the tool camera's viewport point (x, y) when
    // it belongs to a visual; null without tool camera or visual.
    Ogre::Entity* pick(float x, float y);
    // The nearest hit point of any entity under (x, y); zero when none.
    Ogre::Vector3 getRevolveAroundPoint(float x, float y);
    // Places the visual whose entity is called name; nothing when there is none.
    void setVisualTransformationByName(const std::string& name, const Ogre::Vector3& position,
                                       const Ogre::Vector3& axis, double angle);
    // The entity called name when it belongs to a visual, else null.
    Ogre::Entity* pickByName(const std::string& name);
    // The game window's size in pixels (0 without the window).
    unsigned getWidth() const;
    unsigned getHeight() const;
    // Switches the game window's first viewport to the tool camera and back;
    // the tool camera when on, null when off.
    Ogre::Camera* enableToolCamera(bool on);
    // Queues every linked identifier, joined with ";", on "IDENTIFIERS".
    void getLinkedIdentifiers();
    // Unlinks every resource through its manager, then collects Lua garbage.
    void unloadAllResources();

    // The identifiers getLinkedIdentifiers would queue.
    static std::string linkedIdentifiersText();
    // The hits of the last pick, nearest first.
    static const std::vector<EditorHit>& lastHits();
    // The Lua class `IDEManager`.
    static void registerLuaClass();

private:
    // Fills the hit list; false without tool camera.
    bool pickAt(float x, float y);

    core::MessageQueue* consoleIn;  // the editor may send; the game never reads it
    core::MessageQueue* consoleOut;
    core::MessageQueue* identifiersOut;
    Ogre::SceneManager* scene;
};

// True when the movable object carries a visual (engine type number 3).
bool belongsToVisual(const Ogre::MovableObject* object);

}  // namespace qv::game

QV_LUA_TYPENAME(qv::game::IDEManager, "class qv::game::IDEManager")
