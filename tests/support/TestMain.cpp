// The main of every test program. Each program sets up the devices it needs
// itself, so that it passes when run by hand or by CTest from any folder,
// with or without a display:
// - sound goes to OpenAL Soft's null output (no test plays to a real card);
// - a program built with QV_TEST_NEEDS_DISPLAY (qv_gtest's DISPLAY option)
//   that finds no X display starts a private Xvfb and uses it; when that
//   cannot start either, every test is skipped with the reason.
// A display named by whoever runs the program (CI runs under Xvfb) is kept.

#include <gtest/gtest.h>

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

class NoDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        GTEST_SKIP() << "this program draws with OpenGL and needs an X display: DISPLAY names none that answers, "
                        "and Xvfb (package xvfb) could not be started";
    }
};

// Lives until the process ends; only the process that started it stops it.
std::unique_ptr<qvtest::OwnDisplay> privateDisplay;

void prepareDisplay() {
    // Mesa's software rasteriser: the same pictures on every machine.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (displayReachable()) return;
    privateDisplay = std::make_unique<qvtest::OwnDisplay>();
    if (privateDisplay->name().empty()) {
        ::testing::AddGlobalTestEnvironment(new NoDisplay);
        return;
    }
    setenv("DISPLAY", privateDisplay->name().c_str(), 1);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    qvtest::useNullSoundOutput();
    ::testing::InitGoogleTest(&argc, argv);
#ifdef QV_TEST_NEEDS_DISPLAY
    // Listing the tests (CTest does it before running them) needs no display.
    if (!::testing::GTEST_FLAG(list_tests)) prepareDisplay();
#endif
    const int result = RUN_ALL_TESTS();
#ifdef QV_TEST_NEEDS_DISPLAY
    privateDisplay.reset();
#endif
    return result;
}
