#pragma once
// The visuals test world (GL window "Quivrance/Game", scene manager
// "default", the demo character) plus an editor link on a free loopback
// port with the editor's two connections, and the Lua classes of the
// editor manager and the gizmos.

#include <OgreColourValue.h>
#include <OgrePrerequisites.h>
#include <OgreVector.h>

#include <string>
#include <vector>

namespace qv::game {
class IDEManager;
}

namespace editortest {

qv::game::IDEManager& editor();

// Moves queued texts between the link and the editor's sockets.
void pumpLink();
// The next message the game sent to the editor ("" after two seconds).
std::string nextMessageToEditor();
// Writes one NUL-terminated message from the editor to the game.
void sendFromEditor(const std::string& text);

// Runs chunk in the main Lua state: its first result as text, or
// "error: <message>".
std::string lua(const std::string& chunk);

// A flat square mesh of side 2 in the XY plane, facing +Z (made once).
const std::string& squareMesh();

struct ManualVertex {
    Ogre::Vector3 position;
    Ogre::ColourValue colour;
};
// The vertices of one section of a manual object, read back from its buffer.
std::vector<ManualVertex> sectionVertices(Ogre::ManualObject* object, unsigned section);

}  // namespace editortest
