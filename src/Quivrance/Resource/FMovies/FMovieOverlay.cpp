/*
 * Keeps an overlay's viewport as fractions of the window, measured from the top-left, and turns
 * them into the movie view's pixel viewport. changeViewport uses the view's current buffer size,
 * while fitToWindow also replaces that size with the window's.
 */
#include "Quivrance/Resource/FMovies/FMovieOverlay.h"

#include "Gmv/Player/GMvMovieRoot.h"
#include "Quivrance/Resource/FMovies/FMoviesManager.h"

#include <algorithm>

namespace qv::resource {

namespace {
float clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }
int scaled(float fraction, int size) { return int(fraction * float(size)); }
}  // namespace

FMovieOverlay::FMovieOverlay(qv::core::Handle<FMovieOverlayTemplate> overlayTemplate)
    : mTemplate(std::move(overlayTemplate)) {}

FMovieOverlay::~FMovieOverlay() {
    releaseVideos();
    if (FMoviesManager* manager = FMoviesManager::peekInstance()) {
        // Only an overlay with a view can hold registrations, since Lua threads are registered per
        // view.
        if (view()) manager->unregisterFMovieThreads(view());
        manager->forgetOverlay(this);
    }
    mTemplate.release();
}

void FMovieOverlay::setFractions(float x, float y, float width, float height) {
    mX = x;
    mY = y;
    mWidth = width;
    mHeight = height;
}

void FMovieOverlay::changeViewport(float x, float y, float width, float height) {
    // Converts y from bottom-origin to top-origin before clamping. For example, y 0.1 with height
    // 0.3 gives a top of 0.6.
    setFractions(clamp01(x), clamp01(1.0f - y - height), clamp01(width), clamp01(height));
    if (!view()) return;
    GViewport viewport = view()->GetViewport();
    // Values are truncated: a fraction of 0.5 on a 1281-pixel buffer gives 640.
    viewport.Left = scaled(mX, viewport.BufferWidth);
    viewport.Top = scaled(mY, viewport.BufferHeight);
    viewport.Width = scaled(mWidth, viewport.BufferWidth);
    viewport.Height = scaled(mHeight, viewport.BufferHeight);
    view()->SetViewport(viewport);
}

void FMovieOverlay::fitToWindow(int windowWidth, int windowHeight, float aspectRatio) {
    if (!view()) return;
    GViewport viewport = view()->GetViewport();
    // Stores the window size first, so later changeViewport calls scale against it.
    viewport.BufferWidth = windowWidth;
    viewport.BufferHeight = windowHeight;
    viewport.Left = scaled(mX, windowWidth);
    viewport.Top = scaled(mY, windowHeight);
    viewport.Width = scaled(mWidth, windowWidth);
    viewport.Height = scaled(mHeight, windowHeight);
    viewport.AspectRatio = aspectRatio;
    view()->SetViewport(viewport);
}

}  // namespace qv::resource
