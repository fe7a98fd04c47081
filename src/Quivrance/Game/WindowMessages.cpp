#include "Quivrance/Game/WindowMessages.h"

#include <X11/Xlib.h>

#include <OGRE/Bites/OgreWindowEventUtilities.h>
#include <OGRE/OgreRenderWindow.h>

namespace qv::game {

namespace {

struct GameWindowIds {
    Display* display = nullptr;
    ::Window xid = 0;
};

GameWindowIds idsOf(Ogre::RenderWindow* window) {
    GameWindowIds ids;
    if (window && !window->isClosed()) {
        window->getCustomAttribute("XDISPLAY", &ids.display);
        window->getCustomAttribute("WINDOW", &ids.xid);
    }
    return ids;
}

// Interning asks the server, a round trip that would cost more than the rest
// of the pump: the atom is asked for once per display.
Atom deleteWindowAtom(Display* display) {
    static Display* cachedDisplay = nullptr;
    static Atom cachedAtom = None;
    if (display != cachedDisplay || cachedAtom == None) {
        cachedAtom = XInternAtom(display, "WM_DELETE_WINDOW", True);
        cachedDisplay = display;
    }
    return cachedAtom;
}

bool takeCloseRequest(const GameWindowIds& ids) {
    const Atom deleteWindow = deleteWindowAtom(ids.display);
    bool requested = false;
    XEvent event;
    while (XCheckTypedWindowEvent(ids.display, ids.xid, ClientMessage, &event)) {
        if (event.xclient.format == 32 && deleteWindow != None &&
            static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
            requested = true;
    }
    return requested;
}

}  // namespace

void pumpWindowMessages(Ogre::RenderWindow* window, OgreBites::WindowEventListener& listener) {
    const GameWindowIds ids = idsOf(window);
    if (ids.display && ids.xid) {
        // Most frames nothing has arrived: one look at the queue (which also
        // sends what is waiting to go) spares every pass below.
        if (XEventsQueued(ids.display, QueuedAfterFlush) == 0)
            return;
        if (takeCloseRequest(ids) && listener.windowClosing(window))
            listener.windowClosed(window);
    }
    OgreBites::WindowEventUtilities::messagePump();
}

}  // namespace qv::game
