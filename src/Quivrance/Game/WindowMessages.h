#pragma once

namespace Ogre {
class RenderWindow;
}
namespace OgreBites {
class WindowEventListener;
}

namespace qv::game {

// Pumps the window messages of the game window. OGRE's own pump does not
// recognise the window manager's close request on this platform's GL window
// (it compares against an atom the window does not report), so the close
// request is taken here first and handed to the listener as OGRE would:
// windowClosing, then windowClosed when closing is allowed.
void pumpWindowMessages(Ogre::RenderWindow* window, OgreBites::WindowEventListener& listener);

}  // namespace qv::game
