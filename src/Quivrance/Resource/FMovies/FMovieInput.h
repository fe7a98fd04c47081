#pragma once
// The one road by which the engine's movies receive input and answer hit
// tests: mouse and key events given in the movie's viewport pixels, the
// number of mouse cursors, and the test of a point against the movie's
// shapes.
//
// Events go into the movie root's input queue, which its next advance
// drains (mouse states, buttons, focus, Key and Mouse listeners); the root
// keeps 1 to 4 mouse cursors. The hit test is the movie's own shape test,
// through the level-0 movie.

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
// Whether a point in viewport pixels hits one of the shapes of the movie's
// levels, the top level first.
bool hitTestShapes(GMvMovieRoot* view, float x, float y);

}  // namespace qv::resource
