#include "Quivrance/Game/WindowMessages.h"

#include <X11/Xlib.h>

#include <OGRE/Bites/OgreWindowEventUtilities.h>
#include <OGRE/OgreRenderWindow.h>

namespace qv::game {

namespace {

bool takeCloseRequest(Ogre::RenderWindow* window) {
    Display* display = nullptr;
    ::Window xid = 0;
    window->getCustomAttribute("XDISPLAY", &display);
    window->getCustomAttribute("WINDOW", &xid);
    if (!display || !xid)
        return false;
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", True);
    bool requested = false;
    XEvent event;
    while (XCheckTypedWindowEvent(display, xid, ClientMessage, &event)) {
        if (event.xclient.format == 32 && deleteWindow != None &&
            static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
            requested = true;
    }
    return requested;
}

}  // namespace

void pumpWindowMessages(Ogre::RenderWindow* window, OgreBites::WindowEventListener& listener) {
    if (window && !window->isClosed() && takeCloseRequest(window)) {
        if (listener.windowClosing(window))
            listener.windowClosed(window);
    }
    OgreBites::WindowEventUtilities::messagePump();
}

}  // namespace qv::game
