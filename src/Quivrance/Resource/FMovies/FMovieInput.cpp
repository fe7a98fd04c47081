/*
 * Each function checks for a null view first, so a movie without a view ignores input, reports 0
 * cursors and hits nothing. Mouse and key kinds are mapped one to one onto the player's event
 * types, and the events go to the view's HandleEvent.
 */
#include "Quivrance/Resource/FMovies/FMovieInput.h"

#include "Gmv/Player/GMvInputEvent.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Script/GMvKeyboardState.h"

namespace qv::resource {

void deliverMouseEvent(GMvMovieRoot* view, const FMovieMouseEvent& event) {
    if (!view) return;
    // Any kind other than Move and ButtonDown is sent as MouseUp.
    const UInt32 type = event.kind == FMovieMouseEvent::Move         ? GMvEvent::MouseMove
                        : event.kind == FMovieMouseEvent::ButtonDown ? GMvEvent::MouseDown
                                                                     : GMvEvent::MouseUp;
    view->HandleEvent(GMvEvent::Mouse(type, event.x, event.y, event.button, event.mouse));
}

// No character is typed: the character codes stay 0.
void deliverKeyEvent(GMvMovieRoot* view, const FMovieKeyEvent& event) {
    if (!view) return;
    // Any kind other than KeyDown is sent as KeyUp, and the int key code is converted to UInt32,
    // so a negative code arrives as a large unsigned value.
    const UInt32 type = event.kind == FMovieKeyEvent::KeyDown ? GMvEvent::KeyDown : GMvEvent::KeyUp;
    view->HandleEvent(GMvEvent::Key(type, UInt32(event.keyCode)));
}

// A movie with no view reports 0, below the player's range of 1 to 4.
unsigned mouseCursorCount(GMvMovieRoot* view) { return view ? view->GetMouseCount() : 0; }

void setMouseCursorCount(GMvMovieRoot* view, unsigned count) {
    if (view) view->SetMouseCount(count);
}

bool hitTestShapes(GMvMovieRoot* view, float x, float y) {
    return view && view->HitTest(x, y, GMvMovieRoot::HitTest_Shapes);
}

}  // namespace qv::resource
