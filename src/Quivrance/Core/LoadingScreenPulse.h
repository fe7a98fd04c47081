#pragma once
#include <chrono>

namespace qv::core {

// The loading screen decodes its video on a thread of its own, but only the
// main thread draws (it owns OGRE's GL context), and long work on the main
// thread (the game reset, package links) would leave the screen on a still
// frame. Such work calls keepLoadingScreenMoving between its steps: while a
// loading screen is installed, the screen's newest frame is drawn, at most
// once per pulse period. The intro is drawn the same way while the start-up
// goes on beside it; a loading screen, when one plays, goes first.
using LoadingScreenPresenter = void (*)();

// Installed by a loading screen while it plays (null: none).
void setLoadingScreenPresenter(LoadingScreenPresenter presenter);
// Installed by the intro while it plays (null: none). It draws the intro's
// pending frame, if any, at every call: the intro thread waits for it.
void setIntroPresenter(LoadingScreenPresenter presenter);

// Calls the loading screen's presenter when one is installed and the period
// has passed since the last call (otherwise costs a clock reading at most),
// else the intro's presenter when one is installed.
void keepLoadingScreenMoving();
// The intro's presenter alone (none while a loading screen plays), for
// places that may also be reached inside a game frame (resource loading),
// where a loading screen must not draw; the intro plays before the first
// frame.
void keepIntroMoving();

constexpr std::chrono::milliseconds loadingScreenPulsePeriod{33};

}  // namespace qv::core
