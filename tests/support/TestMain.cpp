// The main of every test program. Each program sets up the devices it needs
// itself, so that it passes when run by hand or by CTest from any folder,
// with or without a display:
// - sound goes to OpenAL Soft's null output (no test plays to a real card);
// - QV_SOURCE_DIR names the source folder (fixtures of the demo game), as
//   CTest sets it, also when the program is run by hand;
// - a program built with QV_TEST_NEEDS_DISPLAY (qv_gtest's DISPLAY option)
//   that finds no X display starts a private Xvfb and uses it; when that
//   cannot start either, no test runs and the program says why, in the
//   form CTest counts as skipped.
// A display named by whoever runs the program (CI runs under Xvfb) is kept.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/NullSoundOutput.h"

#ifdef QV_TEST_NEEDS_DISPLAY
#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "tests/support/OwnDisplay.h"
#endif

namespace {

#ifdef QV_TEST_NEEDS_DISPLAY
bool displayReachable() {
    if (!std::getenv("DISPLAY")) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

// Lives until the process ends; only the process that started it stops it.
std::unique_ptr<qvtest::OwnDisplay> privateDisplay;

// False when no display answers and none could be started.
bool prepareDisplay() {
    // Mesa's software rasteriser: the same pictures on every machine.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (displayReachable()) return true;
    privateDisplay = std::make_unique<qvtest::OwnDisplay>();
    if (privateDisplay->name().empty()) return false;
    setenv("DISPLAY", privateDisplay->name().c_str(), 1);
    return true;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    qvtest::useNullSoundOutput();
    setenv("QV_SOURCE_DIR", QV_SOURCE_DIR, 0);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef QV_TEST_NEEDS_DISPLAY
    // Listing the tests (CTest does it before running them) needs no display.
    if (!::testing::GTEST_FLAG(list_tests) && !prepareDisplay()) {
        // The tests' environments would fail on their first window: nothing
        // runs, and the line tells CTest and the reader why.
        std::printf("[  SKIPPED ] every test of this program: it draws with OpenGL and needs an X display, "
                    "DISPLAY names none that answers, and Xvfb (package xvfb) could not be started\n");
        return 0;
    }
#endif
    const int result = RUN_ALL_TESTS();
#ifdef QV_TEST_NEEDS_DISPLAY
    privateDisplay.reset();
#endif
    return result;
}
