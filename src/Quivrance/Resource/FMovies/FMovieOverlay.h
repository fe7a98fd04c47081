#pragma once
// A movie shown as an overlay on the game window: made by the movie manager
// from an overlay template, advanced and drawn by it in z-order (lowest
// first), inside a viewport given as fractions of the window.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Resource/FMovies/FMovie.h"
#include "Quivrance/Resource/FMovies/FMovieOverlayTemplate.h"

namespace qv::resource {

class FMovieOverlay : public FMovie {
public:
    // Full-window (0, 0, 1, 1), z-order 0, no view yet: the manager gives it
    // its view and viewport.
    explicit FMovieOverlay(qv::core::Handle<FMovieOverlayTemplate> overlayTemplate);
    // Images show their own pixels again, the movie's Lua threads are
    // unregistered and the manager forgets the overlay.
    ~FMovieOverlay() override;

    // x and y give the bottom-left corner, y from the bottom of the window;
    // everything is clamped to the window.
    void changeViewport(float x, float y, float width, float height);
    void setZOrder(int zOrder) { mZOrder = zOrder; }
    int getZOrder() const { return mZOrder; }

    // The viewport as fractions of the window, x and y from the top-left.
    float x() const { return mX; }
    float y() const { return mY; }
    float width() const { return mWidth; }
    float height() const { return mHeight; }
    void setFractions(float x, float y, float width, float height);
    // The view's viewport for a window of that size: the fractions times the
    // size (truncated), the rest of the view's viewport kept.
    void fitToWindow(int windowWidth, int windowHeight, float aspectRatio);

    const qv::core::Handle<FMovieOverlayTemplate>& overlayTemplate() const { return mTemplate; }
    // The manager's part of the making: the view (a reference is taken).
    void attachView(GMvMovieRoot* view) { setView(view); }

    // The Lua class `FMovieOverlay` (changeViewport, setZOrder, getZOrder),
    // whose handles also reach the methods of `FMovie`.
    static void registerLuaClass();

private:
    float mX = 0, mY = 0, mWidth = 1, mHeight = 1;
    int mZOrder = 0;
    qv::core::Handle<FMovieOverlayTemplate> mTemplate;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::FMovieOverlay, "class qv::resource::FMovieOverlay")
