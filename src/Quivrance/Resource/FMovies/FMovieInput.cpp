#include "Quivrance/Resource/FMovies/FMovieInput.h"

#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GMvKeyboardState.h"

namespace qv::resource {

namespace {
// A point of the viewport (pixels) in the movie's stage (twips).
GPointF toStage(GMvMovieRoot* view, float x, float y) {
    return view->GetViewTransform().ViewportToTwips(x, y);
}
}  // namespace

void deliverMouseEvent(GMvMovieRoot* view, const FMovieMouseEvent& event) {
    if (!view || event.mouse >= mouseCursorCount(view)) return;
    view->SetMousePosition(event.mouse, toStage(view, event.x, event.y));
    const UInt32 buttons = view->GetMouseButtonState(event.mouse);
    const UInt32 bit = event.button < 32 ? (1u << event.button) : 0;
    if (event.kind == FMovieMouseEvent::ButtonDown)
        view->SetMouseButtonState(event.mouse, buttons | bit);
    else if (event.kind == FMovieMouseEvent::ButtonUp)
        view->SetMouseButtonState(event.mouse, buttons & ~bit);
}

void deliverKeyEvent(GMvMovieRoot* view, const FMovieKeyEvent& event) {
    GMvKeyboardState* keys = view ? view->GetKeyboardState() : nullptr;
    if (!keys) return;
    if (event.kind == FMovieKeyEvent::KeyDown)
        keys->SetKeyDown(event.keyCode);
    else
        keys->SetKeyUp(event.keyCode);
}

unsigned mouseCursorCount(GMvMovieRoot* view) { return view ? 1 : 0; }

void setMouseCursorCount(GMvMovieRoot*, unsigned) {}

bool hitTestShapes(GMvMovieRoot* view, float x, float y) {
    GMvSprite* level0 = view ? view->GetLevel0Movie() : nullptr;
    if (!level0) return false;
    const GPointF local = level0->GetMatrix().GetInverse().Transform(toStage(view, x, y));
    return level0->PointTestLocal(local, GMvCharacter::PointTest_Shape);
}

}  // namespace qv::resource
