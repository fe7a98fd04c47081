/* Loaded into a launcher under test (LD_PRELOAD): the first GL context made
   current ends on SIGSEGV, as Mesa's software renderer does where its
   memory ran out. */
#define _GNU_SOURCE
#include <GL/glx.h>
#include <signal.h>

Bool glXMakeCurrent(Display* display, GLXDrawable drawable, GLXContext context) {
    (void)display;
    (void)drawable;
    (void)context;
    raise(SIGSEGV);
    return False;
}
