// The game window resized as a user would: through the X server, then told
// to OGRE as the window's event loop does. Compiled outside the unity batches:
// Xlib's macros (None, Status, Bool) would reach the files after it.
#include "fmovies/FMoviesTestEnvironment.h"

#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreRoot.h>
#include <X11/Xlib.h>

namespace fmoviestest {

void resizeGameWindow(unsigned width, unsigned height) {
    ensureEngine();
    auto* window = static_cast<Ogre::RenderWindow*>(Ogre::Root::getSingleton().getRenderTarget("Quivrance/Game"));
    Display* display = nullptr;
    Window native = 0;
    window->getCustomAttribute("XDISPLAY", &display);
    window->getCustomAttribute("WINDOW", &native);
    XResizeWindow(display, native, width, height);
    XSync(display, False);
    window->windowMovedOrResized();
}

}  // namespace fmoviestest
