#pragma once

namespace Ogre {
class RenderWindow;
}

namespace qv::game {

// What the game window tells its owner: moved, resized, asked to close
// (closing goes on only when every answer allows it), closed, and a change
// of focus or visibility. The slots default to doing nothing and to allowing
// the close.
class WindowEventListener {
public:
    virtual ~WindowEventListener() = default;
    virtual void windowMoved(Ogre::RenderWindow*) {}
    virtual void windowResized(Ogre::RenderWindow*) {}
    virtual bool windowClosing(Ogre::RenderWindow*) { return true; }
    virtual void windowClosed(Ogre::RenderWindow*) {}
    virtual void windowFocusChange(Ogre::RenderWindow*) {}
};

// Pumps the X events of the game window (OGRE's GL window) into the
// listener, on OGRE's own connection:
// - the window manager's close request: windowClosing, then windowClosed
//   when closing is allowed (the window stays; the game ends at its next
//   frame);
// - a window destroyed from outside: windowClosed, and the window stops
//   being drawn;
// - a move or resize: OGRE re-reads the window's metrics, then windowMoved
//   and/or windowResized for what changed;
// - focus in or out: windowFocusChange;
// - mapped, unmapped, obscured or shown again: the window is made active
//   and visible or not, then windowFocusChange.
// Events of other windows and other kinds stay queued for their readers.
void pumpWindowMessages(Ogre::RenderWindow* window, WindowEventListener& listener);

}  // namespace qv::game
