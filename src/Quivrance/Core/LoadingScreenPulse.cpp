/*
 * Keeps the presenters that a loading screen and the intro install and picks which one a pulse
 * calls: the loading screen's at most once per period, otherwise the intro's on every call.
 */
#include "Quivrance/Core/LoadingScreenPulse.h"

#include <atomic>

namespace qv::core {

namespace {

std::atomic<LoadingScreenPresenter> installedPresenter{nullptr};
std::atomic<LoadingScreenPresenter> installedIntroPresenter{nullptr};
// Main thread only, like the work that pulses.
std::chrono::steady_clock::time_point lastPulse;

}  // namespace

void setLoadingScreenPresenter(LoadingScreenPresenter presenter) {
    installedPresenter = presenter;
    // Restarting the clock here makes the first pulse after a loading screen starts wait a full
    // period.
    lastPulse = std::chrono::steady_clock::now();
}

void setIntroPresenter(LoadingScreenPresenter presenter) { installedIntroPresenter = presenter; }

void keepIntroMoving() {
    // A loading screen started meanwhile has the window.
    if (installedPresenter) return;
    if (const LoadingScreenPresenter intro = installedIntroPresenter) intro();
}

void keepLoadingScreenMoving() {
    const LoadingScreenPresenter presenter = installedPresenter;
    if (!presenter) {
        keepIntroMoving();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPulse < loadingScreenPulsePeriod) return;
    lastPulse = now;
    presenter();
}

}  // namespace qv::core
