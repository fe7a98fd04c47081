/*
 * Reads the game window's X events straight off OGRE's display connection and turns them into
 * calls on a WindowEventListener. Close requests arrive as client messages and are taken first;
 * the window's structure, visibility and focus events follow in queue order. The display and
 * window id are read anew at each call, so a closed window, or one without those attributes, makes
 * the pump do nothing.
 */
#include "Quivrance/Game/WindowMessages.h"

#include <X11/Xlib.h>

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
    // One display and its atom are cached. A call with another display asks the server again and
    // replaces the cache, and a None result is asked for again next time.
    static Display* cachedDisplay = nullptr;
    static Atom cachedAtom = None;
    if (display != cachedDisplay || cachedAtom == None) {
        // With only_if_exists set to True, the server answers None when no client has created the
        // atom yet.
        cachedAtom = XInternAtom(display, "WM_DELETE_WINDOW", True);
        cachedDisplay = display;
    }
    return cachedAtom;
}

bool takeCloseRequest(const GameWindowIds& ids) {
    const Atom deleteWindow = deleteWindowAtom(ids.display);
    bool requested = false;
    XEvent event;
    // Every client message for the window is drained, not only close requests; the flag is set
    // when any of them carries WM_DELETE_WINDOW with 32-bit data.
    while (XCheckTypedWindowEvent(ids.display, ids.xid, ClientMessage, &event)) {
        if (event.xclient.format == 32 && deleteWindow != None &&
            static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
            requested = true;
    }
    return requested;
}

struct Metrics {
    unsigned int width = 0, height = 0, depth = 0;
    int left = 0, top = 0;
};

Metrics metricsOf(Ogre::RenderWindow* window) {
    Metrics m;
    window->getMetrics(m.width, m.height, m.depth, m.left, m.top);
    return m;
}

void showAs(Ogre::RenderWindow* window, bool shown, WindowEventListener& listener) {
    window->setActive(shown);
    window->setVisible(shown);
    listener.windowFocusChange(window);
}

void dispatch(const XEvent& event, Ogre::RenderWindow* window, WindowEventListener& listener) {
    switch (event.type) {
    case ConfigureNotify: {
        // Metrics are compared around windowMovedOrResized so that only a change OGRE takes up is
        // reported; a ConfigureNotify that only restacks the window calls neither slot.
        const Metrics before = metricsOf(window);
        window->windowMovedOrResized();
        const Metrics after = metricsOf(window);
        if (after.left != before.left || after.top != before.top)
            listener.windowMoved(window);
        if (after.width != before.width || after.height != before.height)
            listener.windowResized(window);
        break;
    }
    case DestroyNotify:
        // Gone without the window manager's request: nothing may draw
        // into it any more.
        window->setActive(false);
        listener.windowClosed(window);
        break;
    case FocusIn:
    case FocusOut:
        listener.windowFocusChange(window);
        break;
    case MapNotify:
        window->setActive(true);
        listener.windowFocusChange(window);
        break;
    case UnmapNotify:
        showAs(window, false, listener);
        break;
    case VisibilityNotify:
        // A partly obscured window still counts as shown; only a fully obscured one is hidden and
        // made inactive.
        showAs(window, event.xvisibility.state != VisibilityFullyObscured, listener);
        break;
    default:
        break;
    }
}

}  // namespace

void pumpWindowMessages(Ogre::RenderWindow* window, WindowEventListener& listener) {
    const GameWindowIds ids = idsOf(window);
    if (!ids.display || !ids.xid)
        return;
    // Most frames nothing has arrived: one look at the queue (which also
    // sends what is waiting to go) spares every pass below.
    if (XEventsQueued(ids.display, QueuedAfterFlush) == 0)
        return;
    // When the listener refuses the close, the remaining events are still pumped this frame.
    if (takeCloseRequest(ids) && listener.windowClosing(window)) {
        listener.windowClosed(window);
        return;
    }
    XEvent event;
    // The loop stops as soon as the window reports itself closed, and the remaining events stay
    // queued.
    while (!window->isClosed() &&
           XCheckWindowEvent(ids.display, ids.xid, StructureNotifyMask | VisibilityChangeMask | FocusChangeMask,
                             &event))
        dispatch(event, window, listener);
}

}  // namespace qv::game
