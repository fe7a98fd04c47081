#pragma once
// The one road by which the engine's movies receive input and answer hit
// tests: mouse and key events given in the movie's viewport pixels, the
// number of mouse cursors, and the test of a point against the movie's
// shapes.
//
// Until the movie root takes input events of its own, a mouse event moves
// the root's mouse position and button state (what scripts read as _xmouse
// and the button state) and a key event changes the root's keyboard state
// (Key.isDown); buttons do not run their actions from it yet, and the cursor
// count stays at one. The hit test is the movie's own shape test, through
// the level-0 movie.

#include "Gmv/Kernel/GTypes.h"

class GMvMovieRoot;

namespace qv::resource {

struct FMovieMouseEvent {
    enum Kind { Move = 1, ButtonDown = 2, ButtonUp = 3 };
    Kind kind = Move;
    float x = 0, y = 0;  // viewport pixels, from the viewport's top-left corner
    unsigned button = 0;  // 0 for a move
    unsigned mouse = 0;
};

struct FMovieKeyEvent {
    enum Kind { KeyDown = 5, KeyUp = 6 };
    Kind kind = KeyDown;
    int keyCode = 0;  // the movie player's key codes
};

void deliverMouseEvent(GMvMovieRoot* view, const FMovieMouseEvent& event);
void deliverKeyEvent(GMvMovieRoot* view, const FMovieKeyEvent& event);
unsigned mouseCursorCount(GMvMovieRoot* view);
void setMouseCursorCount(GMvMovieRoot* view, unsigned count);
// Whether a point in viewport pixels hits one of the movie's shapes.
bool hitTestShapes(GMvMovieRoot* view, float x, float y);

}  // namespace qv::resource
